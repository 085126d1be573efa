#pragma once
// The Level tab's watch on the files of the open LDtk project: tileset
// images, level backgrounds and external enum files changed on disk are
// taken in, and a project file changed by another program brings up the
// "Project Changed" prompt (Reload or Keep mine). Files are looked at by
// their modification times, at most once a second.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

struct EditorState;
struct Ldtk_Doc;

struct Level_Watch_State {
  double lastCheck = 0;           // the clock at the last look
  int64_t projectMtime = 0;       // the .ldtk file's time as last seen (ns)
  const Ldtk_Doc* watchedDoc = nullptr;  // the document projectMtime belongs to
  int64_t savedMtime = 0;         // the editor's own last write, as last seen
  std::map<std::string, int64_t, std::less<>> fileTimes;  // by path from the .ldtk folder
  bool reloadPrompt = false;      // open the prompt at the next frame
  // Tileset images seen changed while another was reloaded: taken at the
  // next look.
  std::set<std::string, std::less<>> imagesDue;
};

extern Level_Watch_State lwatch;
// The clock the watch reads, in seconds (the window's clock by default);
// tests put their own.
extern double (*levelWatchClock)();

// One frame of the watch: the prompt, and a look at the files when a second
// has passed since the last one. Only while a project is open.
void LevelWatch_Render(EditorState* state);
// Whether the file at the .ldtk folder joined with `path` has another time
// than the one recorded for it; the first sight of a file records it only,
// and a file that was missing when last looked at changes by appearing.
bool level_watch_check(std::string_view path);
// "Reload" of the prompt: the project is read again from its file and
// replaces the open one; a file that does not read changes nothing.
bool level_watch_reload(EditorState* state);
// Forgets every recorded time and request (at exit).
void LevelWatch_Shutdown();
