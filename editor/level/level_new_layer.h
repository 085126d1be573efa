#pragma once
// The New Layer dialog: type, identifier, grid size, tileset and, for an
// auto layer, the IntGrid layer its rules read. The Layers panel's and the
// Layers page's buttons open it (Level_OpenNewLayer); the Level tab frame
// draws it while a project is open.

#include <array>
#include <cstdint>

struct EditorState;

struct Level_New_Layer {
  bool dialogOpen = false;
  int64_t type = 0;  // 0 IntGrid, 1 Entities, 2 Tiles, 3 AutoLayer
  std::array<char, 64> name{};
  int32_t cellSize = 16;
  int64_t tileset = 0;  // 0 none, n the n-th tileset
  int64_t sourceUid = -1;
};

extern Level_New_Layer newLayer;

// Resets the record (IntGrid, "IntGrid", the project's grid size) and asks
// for the dialog.
void Level_OpenNewLayer();
// Adds the layer the record describes; gives its uid (-1 without a project).
int64_t Level_CreateNewLayer();
void Level_NewLayerDialog(EditorState* state);
