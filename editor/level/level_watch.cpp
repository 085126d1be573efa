#include "editor/level/level_watch.h"

#include <imgui.h>
#include <raylib.h>

#include <map>

#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

Level_Watch_State lwatch;
double (*levelWatchClock)() = [] { return GetTime(); };

namespace {

constexpr const char* RELOAD_POPUP = "Project Changed###LevelReload";

// The last path component; "." for an empty path.
std::string watch_file_name(std::string_view path) {
  if (path.empty()) return ".";
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void watch_prompt(EditorState* state) {
  Level_State& lv = GlobalLevel;
  if (lwatch.reloadPrompt) {
    ImGui::OpenPopup(RELOAD_POPUP);
    lwatch.reloadPrompt = false;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(RELOAD_POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  UI_DimText(Text_Format("%s was changed by another program.", watch_file_name(lv.path).c_str()));
  if (lv.doc && lv.doc->modified) UI_DimText("Reloading loses your unsaved changes.");
  bool close = false;
  if (UI_PrimaryButton("Reload", "reload.ok")) {
    level_watch_reload(state);
    close = true;
  }
  ImGui::SameLine();
  if (UI_Button("Keep mine", "reload.keep") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  level_tip("Keep editing; saving overwrites the other program's version", "saving");
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Whether a file changed since the last look, asked once per file and look:
// a file used twice (a tileset's image that is also a level's background)
// reports its change to both uses.
struct Watch_Look {
  std::map<std::string, bool, std::less<>> seen;
  bool changed(std::string_view path) {
    const auto it = seen.find(path);
    if (it != seen.end()) return it->second;
    const bool result = level_watch_check(path);
    seen.emplace(std::string(path), result);
    return result;
  }
};

// The files of the project, looked at in a fixed order.
void look(EditorState* state) {
  Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  Watch_Look files;
  // Images whose change was seen while another tileset was reloaded.
  for (const std::string& path : lwatch.imagesDue) files.seen[path] = true;
  lwatch.imagesDue.clear();
  bool reloaded = false;
  for (const Ldtk_TilesetCache& tileset : doc->tilesets) {
    if (tileset.relPath.empty() || !files.changed(tileset.relPath)) continue;
    const std::string relPath(tileset.relPath);
    if (reloaded) {
      lwatch.imagesDue.insert(relPath);  // one tileset per look
      continue;
    }
    Image image = LoadImage(Path_Join(doc->dir, relPath).c_str());
    if (image.data == nullptr) continue;
    const int64_t uid = tileset.uid;
    Ldtk_Doc_SetTilesetImage(doc, uid, "", image);
    UnloadImage(image);
    level_reload_texture(uid);
    Editor_Log(state, Editor_LogLevel::Info, "Reloaded the tileset image %s", relPath.c_str());
    reloaded = true;
  }
  for (const Ldtk_DocLevel& level : doc->levels) {
    const std::string_view bg = ldtk_text(level.level, "bgRelPath");
    if (bg.empty() || !files.changed(bg)) continue;
    level_reload_bg_texture(bg);
    Editor_Log(state, Editor_LogLevel::Info, "Reloaded the background image %.*s", int(bg.size()), bg.data());
  }
  const int64_t mtime = File_ModTime(std::string(doc->path));
  if (mtime != 0 && mtime > lwatch.projectMtime && !lwatch.reloadPrompt) {
    lwatch.projectMtime = mtime;
    lwatch.reloadPrompt = true;
  }
  for (const Ldtk_EnumSource& source : Ldtk_Doc_ExternalEnumSources(doc)) {
    // Every source's time is followed, so that a later edit is seen as one.
    const bool changed = files.changed(source.path);
    if (source.missing || !source.changed || !changed) continue;
    if (LevelEditor_EnumSync) LevelEditor_EnumSync(source.path, true);
  }
}

}  // namespace

bool level_watch_check(std::string_view path) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return false;
  // A missing file is recorded with the time 0, so that its appearance is
  // a change.
  const int64_t now = File_ModTime(Path_Join(doc->dir, path));
  const auto it = lwatch.fileTimes.find(path);
  if (it == lwatch.fileTimes.end()) {
    lwatch.fileTimes.emplace(std::string(path), now);
    return false;
  }
  if (now == 0) {
    it->second = 0;
    return false;
  }
  if (it->second == now) return false;
  it->second = now;
  return true;
}

bool level_watch_reload(EditorState* state) {
  Level_State& lv = GlobalLevel;
  if (!lv.doc) return false;
  // The modified flag goes with the old document only when a new one
  // replaces it: a file that no longer reads keeps the unsaved changes
  // marked as such.
  const std::string path = lv.path;
  return level_read_project(state, path);
}

void LevelWatch_Render(EditorState* state) {
  Level_State& lv = GlobalLevel;
  if (!lv.doc) return;
  if (lv.doc != lwatch.watchedDoc) {
    if (const int64_t mtime = File_ModTime(std::string(lv.doc->path))) lwatch.projectMtime = mtime;
    lwatch.watchedDoc = lv.doc;
    lwatch.savedMtime = LevelEditor_SavedMtime();
  }
  if (LevelEditor_SavedMtime() != lwatch.savedMtime) {
    // The editor's own write is no change by another program.
    lwatch.savedMtime = LevelEditor_SavedMtime();
    if (lwatch.savedMtime != 0) lwatch.projectMtime = lwatch.savedMtime;
  }
  watch_prompt(state);
  if (!lv.doc) return;
  const double now = levelWatchClock();
  if (now - lwatch.lastCheck < 1.0) return;
  lwatch.lastCheck = now;
  look(state);
}

void LevelWatch_Shutdown() { lwatch = Level_Watch_State{}; }
