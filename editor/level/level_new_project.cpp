/*
 * Creates a new project file from an embedded JSON template and drives the modal that asks for its
 * path. LevelNew_Render consumes the newPrompt flag to open the modal and normalises the typed
 * text with LevelNew_RelPath every frame. On Create or Enter it calls LevelNew_Create. That
 * function fills two fresh iids into the template, loads the text as a document, adds one level
 * and two layer definitions, and saves. It then frees the document and opens the saved file
 * through LevelEditor_Open.
 */
#include "editor/level/level_new_project.h"

#include <imgui.h>

#include <filesystem>
#include <memory_resource>

#include "editor/drive/test_drive.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

// The text after ### is the popup ID shared by OpenPopup and BeginPopupModal.
constexpr const char* NEW_PROJECT_PROMPT = "New LDtk Project###LevelNewPrompt";

// The "iid" and "dummyWorldIid" values are empty here and filled by replace_first; the other
// fields are the new project's defaults, such as defaultGridSize, which the New Layer dialog
// reads.
constexpr std::string_view PROJECT_TEMPLATE = R"({
	"__header__": { "fileType": "LDtk Project JSON", "app": "LDtk", "doc": "", "schema": "", "appAuthor": "Tovek", "appVersion": "1.5.3", "url": "" },
	"iid": "",
	"jsonVersion": "1.5.3",
	"appBuildId": 473702,
	"nextUid": 1,
	"identifierStyle": "Capitalize",
	"toc": [],
	"worldLayout": "Free",
	"worldGridWidth": 256,
	"worldGridHeight": 256,
	"defaultLevelWidth": 256,
	"defaultLevelHeight": 256,
	"defaultPivotX": 0,
	"defaultPivotY": 0,
	"defaultGridSize": 16,
	"defaultEntityWidth": 16,
	"defaultEntityHeight": 16,
	"bgColor": "#40465B",
	"defaultLevelBgColor": "#696A79",
	"minifyJson": false,
	"externalLevels": false,
	"exportTiled": false,
	"simplifiedExport": false,
	"imageExportMode": "None",
	"exportLevelBg": true,
	"pngFilePattern": null,
	"backupOnSave": false,
	"backupLimit": 10,
	"backupRelPath": null,
	"levelNamePattern": "Level_%idx",
	"tutorialDesc": null,
	"customCommands": [],
	"flags": [],
	"defs": { "layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": [] },
	"levels": [],
	"worlds": [],
	"dummyWorldIid": ""
}
)";

// Matches the exact form "key": "" with one space after the colon, as the template writes it, and
// replaces only the first match; an absent key, or one that already has a value, leaves the text
// unchanged. The leading quote keeps "iid" from matching the end of "dummyWorldIid".
void replace_first(std::string* text, std::string_view key, std::string_view value) {
  const std::string pattern = "\"" + std::string(key) + "\": \"\"";
  const size_t at = text->find(pattern);
  if (at == std::string::npos) return;
  text->replace(at, pattern.size(), "\"" + std::string(key) + "\": \"" + std::string(value) + "\"");
}

// The four whitespace characters JSON allows, reused for trimming the typed path.
bool is_template_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string LevelNew_Template(std::string_view iid, std::string_view worldIid) {
  // Each call copies the constant, so the template itself keeps its empty ids.
  std::string text(PROJECT_TEMPLATE);
  replace_first(&text, "iid", iid);
  replace_first(&text, "dummyWorldIid", worldIid);
  return text;
}

// Trims both ends and adds the extension: "  maps/a " gives "maps/a.ldtk", "maps/a.ldtk" is kept,
// and empty or all-blank text gives ".ldtk", which callers treat as no name. The test is
// case-sensitive, so "A.LDTK" gives "A.LDTK.ldtk".
std::string LevelNew_RelPath(std::string_view text) {
  while (!text.empty() && is_template_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_template_space(text.back())) text.remove_suffix(1);
  std::string rel(text);
  if (!(rel.size() >= 5 && rel.ends_with(".ldtk"))) rel += ".ldtk";
  return rel;
}

bool LevelNew_Create(EditorState* state, std::string_view relPath) {
  // ".ldtk" is what LevelNew_RelPath returns for empty text, so both mean no name was given.
  if (relPath == ".ldtk" || relPath.empty()) return false;
  const std::string full = Path_Join(state->projectDir, relPath);
  // An existing file is never overwritten; false is returned without a log entry.
  if (Path_Exists(full)) return false;
  std::error_code error;
  // Missing parent folders are created; the error code is not checked here, and the save below
  // reports its own failure.
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), error);
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  std::pmr::monotonic_buffer_resource idTexts;  // the ids' texts, freed on return
  // Copied into std::string so the ids stay valid once idTexts frees its buffer at return.
  const std::string iid(Ldtk_Doc_Iid(&idTexts));
  const std::string worldIid(Ldtk_Doc_Iid(&idTexts));
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(LevelNew_Template(iid, worldIid), full, heap);
  if (!doc) return false;
  // The document gets a single level before any layers are added.
  Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
  // Each new layer goes on top: the entities are added last so that they
  // show above the tiles of the collision layer.
  const int64_t collisions = Ldtk_Doc_AddLayerDef(doc, int(LdtkLayerType::IntGrid), "Collisions", -1);
  // The Collisions layer gets one value, "walls", so it can be painted at once.
  Ldtk_Doc_AddIntGridValue(doc, collisions, "walls");
  Ldtk_Doc_AddLayerDef(doc, int(LdtkLayerType::Entities), "Entities", -1);
  Ldtk_Doc_Mark(doc);
  const bool saved = Ldtk_Doc_Save(doc, full);
  // The document is destroyed whether or not the save worked; on success the file is loaded anew
  // by LevelEditor_Open below.
  Ldtk_Doc_Destroy(doc);
  if (!saved) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not save %.*s", int(relPath.size()), relPath.data());
    return false;
  }
  // The asset thumbnails and the project file list are flagged stale so the new file shows up in
  // them.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  LevelEditor_Open(state, relPath);
  Editor_Log(state, Editor_LogLevel::Info, "Created %.*s", int(relPath.size()), relPath.data());
  return true;
}

void LevelNew_Render(EditorState* state) {
  Level_State& lv = GlobalLevel;
  bool appearing = false;
  // newPrompt is a one-shot request consumed here; appearing forces keyboard focus on that first
  // frame.
  if (lv.newPrompt) {
    lv.newPrompt = false;
    ImGui::OpenPopup(NEW_PROJECT_PROMPT);
    appearing = true;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(NEW_PROJECT_PROMPT, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  UI_DimText("Project-relative path of the new .ldtk file:");
  // Focus goes to the path field whenever the modal appears, so the user can type at once.
  if (appearing || ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(360);
  // EnterReturnsTrue makes Enter in the field act like the Create button.
  const bool entered = ImGui::InputText("##level_new_path", lv.newPathBuf.data(), lv.newPathBuf.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("level.new.path");
  level_tip("Relative to the game project (.ldtk is added)", "overview");
  // Recomputed every frame so the "exists" warning follows the typed text.
  const std::string rel = LevelNew_RelPath(lv.newPathBuf.data());
  const bool exists = Path_Exists(Path_Join(state->projectDir, rel));
  if (exists) UI_DimText("A file with this name exists.");
  bool close = false;
  // Create and Enter are ignored while the file exists or no name was given; the modal then stays
  // open.
  if ((UI_PrimaryButton("Create", "level.new.create") || entered) && !exists && rel != ".ldtk") {
    LevelNew_Create(state, rel);
    close = true;
  }
  level_tip("Create the file and open it", "overview");
  ImGui::SameLine();
  // Escape counts as Cancel; repeat is off so a held key acts once.
  if (UI_Button("Cancel", "level.new.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  level_tip("Close without creating a file", "overview");
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
