/*
 * Keeps one LDtk document open at a time in GlobalLevel and takes it through opening, switching
 * levels, saving and closing. Opening a path while the open document has unsaved changes parks
 * that path in pendingPath and raises the close prompt; close_and_continue opens the parked path
 * once the prompt is answered. A save can be handed to BeforeSave commands or to a deferred write.
 * In that case closeWaits holds the close, and LevelClosePrompt_Render checks each frame until the
 * commands and the pending save have all ended. savedMtime records the file time after each read
 * and each successful write.
 */
#include "editor/level/level_project.h"

#include <imgui.h>

#include <filesystem>

#include "editor/drive/test_drive.h"
#include "editor/level/level_canvas.h"
#include "editor/level/level_canvas_chunks.h"
#include "editor/level/level_canvas_cull.h"
#include "editor/level/level_commands.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_levels_panel.h"
#include "editor/level/level_new_layer.h"
#include "editor/level/level_project_page.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_save_notice.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_labels.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/level/level_watch.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_doc_backup.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

// Stays nullptr until installed; level_read_project calls it only when it is set, once for each
// external enum source reported as changed.
void (*LevelEditor_EnumSync)(std::string_view path, bool sync) = nullptr;

namespace {

// ImGui uses the text after "###" as the popup's ID, so OpenPopup and BeginPopupModal match on
// that ID while the text before it is shown as the title.
constexpr const char* CLOSE_PROMPT = "Unsaved Level###LevelClosePrompt";

// Set by level_read_project and by each successful LevelEditor_SaveNow, and returned by
// LevelEditor_SavedMtime.
int64_t savedMtime = 0;
// "Save" of the close prompt started a save that waits for the project's
// commands: the close follows that save.
bool closeWaits = false;

// Closes the project and opens the path the prompt was asked for.
void close_and_continue(EditorState* state) {
  // A moved-from string has an unspecified value, so it is cleared explicitly. An empty parked
  // path (Discard with nothing pending) only closes the document.
  const std::string next = std::move(GlobalLevel.pendingPath);
  GlobalLevel.pendingPath.clear();
  level_close_doc();
  if (!next.empty()) LevelEditor_Open(state, next);
}

// True when any customCommands entry whose "when" is the string "BeforeSave" has a command that is
// not only whitespace. For example, a command of " \t\n" trims to empty and is skipped.
bool has_before_save(const Ldtk_Doc* doc) {
  for (const LdtkJson* entry : LdtkJson_Arr(doc->root, "customCommands")) {
    const LdtkJson* when = LdtkJson_Get(entry, "when");
    if (!when || when->kind != LdtkJson_Kind::String || when->text != "BeforeSave") continue;
    std::string_view command = ldtk_text(entry, "command");
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t' || command.front() == '\n' ||
                                command.front() == '\r'))
      command.remove_prefix(1);
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t' || command.back() == '\n' ||
                                command.back() == '\r'))
      command.remove_suffix(1);
    if (!command.empty()) return true;
  }
  return false;
}

}  // namespace

bool LevelEditor_Open(EditorState* state, std::string_view path) {
  Level_State& lv = GlobalLevel;
  // Asking again for the project that is already open only brings the Level tab forward and
  // reports success.
  if (lv.doc && lv.path == path) {
    rootTabs.levelActive = true;
    return true;
  }
  LevelSave_Finish(state);  // a save asked for is made before another project is read
  // The switch is deferred: false tells the caller nothing opened yet, and the prompt later opens
  // pendingPath.
  if (lv.doc && lv.doc->modified) {
    lv.closePrompt = true;
    lv.pendingPath = std::string(path);
    rootTabs.levelActive = true;
    return false;
  }
  return level_read_project(state, path);
}

// The old document is closed only after the new one has parsed, so a missing or unreadable file
// leaves the open project untouched.
bool level_read_project(EditorState* state, std::string_view path) {
  Level_State& lv = GlobalLevel;
  const std::string full = Path_Join(state->projectDir, path);
  std::string bytes;
  Ldtk_Doc* doc = nullptr;
  if (File_ReadAll(full, &bytes)) doc = Ldtk_Doc_LoadFromMemory(bytes, full, std::pmr::new_delete_resource());
  if (!doc) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not open %.*s as an LDtk project", int(path.size()), path.data());
    return false;
  }
  level_close_doc();
  // Rule results stay deferred in memory; LevelEditor_SaveNow calls Ldtk_Doc_FinishRules so the
  // written file holds every rule-made tile.
  Ldtk_Doc_DeferRules(doc, LEVEL_RULES_DEFER_CELLS);
  lv.doc = doc;
  lv.path = std::string(path);
  level_clear_selection();
  lv.level = lv.layer = lv.world = 0;
  level_pick_default_layer();
  lv.fitPending = true;
  rootTabs.levelActive = true;
  savedMtime = File_ModTime(full);
  Editor_Log(state, Editor_LogLevel::Info, "Editing level %.*s", int(path.size()), path.data());
  // A missing enum file is only logged as a warning. A changed file is synced only when the hook
  // is installed.
  for (const Ldtk_EnumSource& source : Ldtk_Doc_ExternalEnumSources(doc)) {
    if (source.missing) Editor_Log(state, Editor_LogLevel::Warn, "External enum file not found: %s", source.path.c_str());
    else if (source.changed && LevelEditor_EnumSync) LevelEditor_EnumSync(source.path, true);
  }
  // AfterLoad runs last, once the new document, its path and its file time are all in place.
  LevelCommands_Run(state, "AfterLoad", false);
  return true;
}

void LevelEditor_OpenAt(EditorState* state, std::string_view path, std::string_view levelIdentifier) {
  // When Open is held back by the close prompt, this returns at once, and the later open from the
  // prompt does not jump to the level.
  if (!LevelEditor_Open(state, path)) return;
  Level_State& lv = GlobalLevel;
  for (size_t i = 0; i < lv.doc->levels.size(); ++i) {
    if (ldtk_text(lv.doc->levels[i].level, "identifier") != levelIdentifier) continue;
    // Resetting to -1 gets past the level == lv.level guard in LevelEditor_SetLevel, so the
    // selection and layer are reset even when the match is level 0. An identifier that matches
    // nothing leaves the level the project opened on.
    lv.level = -1;
    LevelEditor_SetLevel(int64_t(i));
    lv.fitPending = true;
    return;
  }
}

// Textures are dropped and any waiting save is forgotten before the document is destroyed.
// pendingPath is left for close_and_continue to use.
void level_close_doc() {
  Level_State& lv = GlobalLevel;
  level_drop_textures();
  LevelSave_Forget();
  if (lv.doc) Ldtk_Doc_Destroy(lv.doc);
  lv.doc = nullptr;
  level_cull_reset();
  level_chunks_reset();
  level_labels_forget();
  lv.path.clear();
  level_clear_selection();
  lv.stroke = false;
  lv.rectActive = false;
  lv.movingLevel = false;
  lv.closePrompt = false;
  lv.notice.clear();  // a refusal about this project says nothing about the next
  level_pick_end();
  newLayer = Level_New_Layer{};  // a dialog asked for belongs to this project
}

void LevelEditor_SetLevel(int64_t level) {
  Level_State& lv = GlobalLevel;
  // Nothing happens without a document, for an out-of-range index, or for the active level, so the
  // selection survives re-selecting the same level.
  if (!lv.doc || level < 0 || level >= int64_t(lv.doc->levels.size()) || level == lv.level) return;
  int64_t uid = -1;
  // The uid of the layer definition active before the switch is taken first. For example, uid 7 at
  // index 2 in the old level and at index 0 in the new one makes lv.layer 0. Without a match, the
  // default layer is picked.
  if (const Ldtk_LayerDefCache* def = level_active_layer()) uid = def->uid;
  lv.level = level;
  lv.world = lv.doc->levels[size_t(level)].world;
  level_clear_selection();
  lv.layer = 0;
  const Ldtk_DocLevel& record = lv.doc->levels[size_t(level)];
  for (size_t i = 0; i < record.layers.size(); ++i) {
    const Ldtk_LayerDefCache* def = level_layer_def(int64_t(i));
    if (def && def->uid == uid) {
      lv.layer = int64_t(i);
      level_sync_palette();
      return;
    }
  }
  level_pick_default_layer();
}

// True means the save was started or scheduled, not that it was written; only the direct path
// reports the write's own result.
bool LevelEditor_Save(EditorState* state) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return false;
  if (LevelCommands_Busy()) {
    Level_Notice(state, Editor_LogLevel::Warn, "A custom command is running: save again when it ends");
    return false;
  }
  if (has_before_save(doc)) {
    LevelCommands_Run(state, "BeforeSave", true);
    return true;
  }
  // A large document shows that it is being saved before the write holds
  // the editor: the write follows at the next frame.
  if (LevelSave_Defer(state)) return true;
  return LevelEditor_SaveNow(state);
}

bool LevelEditor_SaveNow(EditorState* state) {
  Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  if (!doc) return false;
  // Forgetting first stops a deferred save from writing a second time after this one.
  LevelSave_Forget();  // this write is the one a waiting save would make
  Ldtk_Doc_FinishRules(doc);  // the file gets every rule-made tile
  // A failed backup is only a warning and the write still goes ahead. An empty folder with an
  // empty error logs nothing.
  if (ldtk_bool(doc->root, "backupOnSave", false)) {
    std::string error;
    const std::string folder = Ldtk_Doc_Backup(doc, false, &error);
    if (!folder.empty()) Editor_Log(state, Editor_LogLevel::Info, "Backup: %s", folder.c_str());
    else if (!error.empty()) Editor_Log(state, Editor_LogLevel::Warn, "Backup: %s", error.c_str());
  }
  std::string error;
  if (!Ldtk_Doc_Save(doc, "", &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not save %s", lv.path.c_str());
    if (!error.empty()) Editor_Log(state, Editor_LogLevel::Error, "%s", error.c_str());
    return false;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Saved level %s", lv.path.c_str());
  // The file time is updated only after a successful write, so the watch can tell the editor's own
  // write from an outside change.
  savedMtime = File_ModTime(std::string(doc->path));
  const Ldtk_ExportResult exports = Ldtk_Doc_RunExports(doc);
  if (exports.count > 0) Editor_Log(state, Editor_LogLevel::Info, "Exported %d file(s)", int(exports.count));
  // Export errors are logged as warnings and do not change the true result of the save.
  for (const std::string& message : exports.errors)
    Editor_Log(state, Editor_LogLevel::Warn, "Export: %s", message.c_str());
  LevelCommands_Run(state, "AfterSave", false);
  // The file list and asset thumbnails are marked stale, since the write and the exports may have
  // changed files on disk.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  return true;
}

int64_t LevelEditor_SavedMtime() { return savedMtime; }

// Falls back to the given path when no document is open or the relative path fails. Backslashes
// always become slashes, so with no document "a\\b.png" gives "a/b.png".
std::string level_doc_rel(std::string_view path) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  std::string result(path);
  if (doc) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::path(Path_Join(GlobalEditor.projectDir, path));
    const std::filesystem::path rel = std::filesystem::relative(full, std::filesystem::path(std::string(doc->dir)), error);
    if (!error && !rel.empty()) result = rel.generic_string();
  }
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

void level_after_defs() {
  Level_State& lv = GlobalLevel;
  // Does nothing without a document or when it has no levels.
  if (!lv.doc || lv.doc->levels.empty()) return;
  level_follow_layer_uid();
  level_clear_selection();
  level_sync_palette();
}

bool LevelClosePrompt_Save(EditorState* state) {
  if (!LevelEditor_Save(state)) return false;  // the prompt stays; the log says why
  // A save held by commands or by the notice has not been written yet. Closing now would lose it,
  // so the close is left to LevelClosePrompt_Render.
  if (LevelCommands_SavePending() || LevelSave_Pending()) {
    closeWaits = true;  // the close follows the save the commands or the notice hold back
    return true;
  }
  close_and_continue(state);
  return true;
}

void LevelClosePrompt_Discard(EditorState* state) { close_and_continue(state); }

void LevelClosePrompt_Cancel() {
  // Clearing the parked path means a later close opens nothing in its place.
  GlobalLevel.pendingPath.clear();
  closeWaits = false;
}

bool LevelClosePrompt_Waiting() { return closeWaits; }

void LevelClosePrompt_Render(EditorState* state) {
  Level_State& lv = GlobalLevel;
  if (closeWaits) {
    // Nothing shows while the commands run (their windows do) or the save
    // shows its notice; then the close goes on, or the prompt asks again
    // when the save failed.
    if (LevelCommands_SavePending() || LevelCommands_Busy() || LevelSave_Pending()) return;
    closeWaits = false;
    // A document still modified after the wait means the save failed or new edits came in, so the
    // user is asked again.
    if (lv.doc && lv.doc->modified) lv.closePrompt = true;
    else close_and_continue(state);
  }
  // closePrompt is a one-shot request, turned into a single OpenPopup call.
  if (lv.closePrompt) {
    lv.closePrompt = false;
    ImGui::OpenPopup(CLOSE_PROMPT);
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(CLOSE_PROMPT, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text("%s has unsaved changes.", lv.path.c_str());
  ImGui::Dummy(ImVec2(0, 6));
  bool done = false;
  if (UI_PrimaryButton("Save", "level.close.save")) {
    done = LevelClosePrompt_Save(state);
  }
  level_tip("Save the changes, then close", "saving");
  ImGui::SameLine();
  if (UI_Button("Don't Save", "level.close.discard")) {
    LevelClosePrompt_Discard(state);
    done = true;
  }
  level_tip("Close and lose the changes", "saving");
  ImGui::SameLine();
  // Escape also cancels; passing false ignores key repeat, so holding the key triggers the cancel
  // only once.
  if (UI_Button("Cancel", "level.close.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    LevelClosePrompt_Cancel();
    done = true;
  }
  level_tip("Keep editing", "saving");
  if (done) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void LevelEditor_Shutdown() {
  LevelWatch_Shutdown();
  level_filters_clear();
  LevelCommands_Shutdown();
  LevelRules_Shutdown();
  LevelProject_Shutdown();
  LevelCanvas_Shutdown();
  // The document is closed after the subsystems shut down, and the unload hooks run after that.
  level_close_doc();
  level_run_unloads();
  Level_State& lv = GlobalLevel;
  lv.tileSel.clear();
  lv.pendingPath.clear();
  lv.clipboard = Ldtk_Clipboard{};
  closeWaits = false;
}
