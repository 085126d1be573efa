#pragma once
// The Enums tab: local enums grouped by tag, enums imported from project
// files with their sync, the selected enum's form, and the tab's dialogs.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ldtk_doc/ldtk_enum_sources.h"

struct Ldtk_Doc;
struct LdtkJson;

struct Level_Enums_State {
  int64_t selectedUid = 0;
  std::string clipboard;  // a copied enum, minified JSON
  std::string newValue;
  bool deleteRequest = false;
  int64_t enumUid = 0;
  bool removeValueRequest = false;
  std::string removeValueName;  // its own copy of the value's id
  bool syncRequest = false;
  std::string syncPath;
  std::map<std::string, std::string> syncChoices;  // "enum.value" -> new value, empty: removed
  Ldtk_EnumDiff syncDiff;  // computed when the dialog opens
  // The source files and their state, read again only after the project
  // changed or a sync ran.
  std::vector<Ldtk_EnumSource> sources;
  const Ldtk_Doc* sourcesDoc = nullptr;
  int64_t sourcesChanges = -1;
};
extern Level_Enums_State le;

void LevelDefs_EnumsPage();
// Imports the enums of a file (relative to the project file's folder) or
// syncs the ones that came from it; quiet silences "already up to date".
void LevelEnums_Sync(std::string_view path, bool quiet);
// After a project opened: syncs, quietly, every changed source whose file
// lies inside the game project's folder; the others wait for their button.
void LevelEnums_SyncChanged();
void enum_form(LdtkJson* enumDef);
bool enum_row(LdtkJson* enumDef, bool external);
void delete_enum(int64_t uid);
void delete_value(int64_t uid, std::string_view id);
