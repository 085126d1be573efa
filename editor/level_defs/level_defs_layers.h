#pragma once
// The Layers tab: the list of layer definitions with its menus and clipboard,
// the selected layer's form with its IntGrid values, and the tab's dialogs.

#include <cstdint>
#include <string>
#include <unordered_map>

// The Layers tab's state for the editor's lifetime.
struct Level_Layers_State {
  std::string clipboard;  // a copied layer definition, minified JSON
  bool bakeRequest = false;
  int64_t bakeLayerUid = 0;
  bool moveRequest = false;
  int64_t moveFromUid = 0;
  int64_t moveFilter = 0;
  int64_t moveTarget = 0;
  bool deleteRequest = false;
  int64_t deleteLayerUid = 0;
  std::unordered_map<int64_t, int64_t> iconTilesets;  // layer uid -> tileset uid, -1 for no icons
  bool renameGroupRequest = false;
  int64_t renameGroupLayerUid = 0;
  int64_t renameGroupUid = 0;
  std::string renameGroupName;
  bool removeValueRequest = false;
  int64_t removeValueLayerUid = 0;
  int64_t removeValue = 0;
};
extern Level_Layers_State ll;

void LevelDefs_LayersPage();
void paste_layer(int64_t after);
void delete_layer(int64_t uid);
void remove_value(int64_t layerUid, int64_t value);
// The form of the layer at `index` of the document's cached definitions.
void layer_form(int64_t index);
// The IntGrid values of a layer; true when the form must stop this frame.
bool values_section(int64_t layerUid);
