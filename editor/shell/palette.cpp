/*
 * Holds the palette's global state `pal` and the pieces its popup draws on. The openers set the
 * mode and the query and reset the selection. Palette_ShowList first refills pal.locations, then
 * opens the locations mode. fuzzy_score and Palette_CommandScore rank the candidates.
 * palette_project_files walks the project into pal.files, and palette_open_file sends a chosen
 * path to a handler by its asset kind through the actionSeams hooks.
 */
#include "editor/shell/palette.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "editor/assets/asset_import.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "lib/text/paths.h"

Palette_State pal;

void Palette_Open(Palette_Mode mode, std::string_view query) {
  pal.open = true;
  pal.focusRequest = true;
  pal.mode = mode;
  // The query is clipped to the 255 bytes the buffer can hold before its terminator. A 300-byte
  // query copies 255 bytes and sets pal.query[255] to zero.
  const size_t n = std::min(query.size(), sizeof pal.query - 1);
  // The size check skips memcpy for an empty view, whose data pointer may be null.
  if (n > 0) std::memcpy(pal.query, query.data(), n);
  pal.query[n] = '\0';
  pal.selected = 0;
}

void Palette_OpenCommands(EditorState*) { Palette_Open(Palette_Mode::Commands); }
void Palette_OpenFiles(EditorState*) { Palette_Open(Palette_Mode::Files); }

void palette_clear_locations() { pal.locations.clear(); }

void Palette_ShowList(std::string title, const std::vector<Palette_Location>& items) {
  // Cleared first, so the new items replace the old list instead of adding to it.
  palette_clear_locations();
  pal.locations.insert(pal.locations.end(), items.begin(), items.end());
  pal.title = std::move(title);
  Palette_Open(Palette_Mode::Locations);
}

namespace {

// ASCII case folding only: other bytes compare as they are.
constexpr unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
constexpr bool separator(unsigned char c) { return c == ' ' || c == '.' || c == '/' || c == ':' || c == '_'; }

}  // namespace

// Matches the query's bytes in order as a subsequence of the candidate. For example, "File: Open"
// with the query "fo": F matches at the start for 7 points, then O at index 6 adds 1, plus 6
// because a blank precedes it, giving 14. The candidate's 10 bytes cost 10/4 = 2, so the result is
// 140 - 2 = 138.
int fuzzy_score(std::string_view candidate, std::string_view query) {
  // An empty query scores 0 for every candidate, so it does not reorder them.
  if (query.empty()) return 0;
  if (candidate.empty()) return -1;
  const auto* c = reinterpret_cast<const unsigned char*>(candidate.data());
  const auto* q = reinterpret_cast<const unsigned char*>(query.data());
  const size_t n = candidate.size(), qn = query.size();
  size_t matched = 0;
  int score = 0;
  size_t last = SIZE_MAX;
  // The first candidate byte is checked only against the first query byte here. The loop starts at
  // index 1, so a first byte that does not match is never used again.
  if (fold(c[0]) == fold(q[0])) {
    score = 7;
    matched = 1;
    last = 0;
  }
  unsigned char want = matched < qn ? fold(q[matched]) : 0;
  for (size_t i = 1; i < n && matched < qn; ++i) {
    if (fold(c[i]) != want) continue;
    score += 1;
    if (last == i - 1) score += 4;
    if (separator(c[i - 1])) score += 6;
    last = i;
    if (++matched < qn) want = fold(q[matched]);
  }
  if (matched < qn) return -1;
  // Multiplying by 10 makes one scored point outweigh up to 40 bytes of length, so the length
  // penalty mostly decides between candidates with equal match scores.
  return score * 10 - int(n / 4);
}

int Palette_CommandScore(std::string_view id, std::string_view candidate, std::string_view query) {
  if (!query.empty()) return fuzzy_score(candidate, query);
  // The first recent command scores 1000, the next 999, and so on, which puts recent commands
  // above all others (0) when the query is empty.
  for (size_t p = 0; p < recentActions.size(); ++p)
    if (recentActions[p] == id) return 1000 - int(p);
  return 0;
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view LISTED_SUFFIXES[] = {".lua", ".json", ".ldtk", ".png", ".jpg",
                                                ".wav", ".ogg",  ".mp3",  ".tovek", ".qiv"};
constexpr int PALETTE_WALK_DEPTH = 7;

void walk(const fs::path& folder, const std::string& prefix, int depth, std::vector<std::string>* out) {
  // The root is read at depth 0, so folders down to depth 6 are listed and deeper ones are not.
  if (depth >= PALETTE_WALK_DEPTH) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened adds nothing, and no error is reported.
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error while advancing ends this folder's listing; the entries already gathered stay.
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    const std::string rel = prefix.empty() ? name : prefix + "/" + name;
    std::error_code sc;
    // symlink_status does not follow links, so a link to a folder is not descended into. A link
    // whose name has a listed suffix is still listed, as a file would be.
    if (it->symlink_status(sc).type() == fs::file_type::directory) {
      walk(it->path(), rel, depth + 1, out);
      continue;
    }
    // Suffixes compare case-insensitively; the break makes sure a name is added only once.
    for (std::string_view suffix : LISTED_SUFFIXES) {
      if (Text_EndsWithFold(name, suffix)) {
        out->push_back(rel);
        break;
      }
    }
  }
}

}  // namespace

void palette_project_files(const std::string& projectDir) {
  pal.files.clear();
  walk(projectDir, "", 0, &pal.files);
  // std::string ordering sorts the relative paths by bytes.
  if (pal.files.size() >= 2) std::sort(pal.files.begin(), pal.files.end());
}

void palette_open_file(EditorState* state, const std::string& path) {
  // A hook in actionSeams that is not set makes the choice of that kind do nothing.
  switch (Asset_KindOf(path)) {
    case Asset_Kind::Scene: Editor_OpenScene(state, path); return;
    case Asset_Kind::Component:
      if (actionSeams.openComponent) actionSeams.openComponent(state, path);
      return;
    case Asset_Kind::Script:
    case Asset_Kind::Shader:
      if (actionSeams.openScript) actionSeams.openScript(state, path);
      return;
    case Asset_Kind::Level:
      if (actionSeams.addLevel) actionSeams.addLevel(state, path, state->viewTarget);
      return;
    default:
      // The asset browser hook receives the path joined onto the project folder, not the relative
      // path.
      if (actionSeams.selectAsset) actionSeams.selectAsset(state, Path_Join(state->projectDir, path));
      return;
  }
}

// For example, with projectDir "/p/game/", the path "/p/game/scripts/a.lua" gives "scripts/a.lua";
// "/other/x.lua" gives "x.lua".
std::string code_display_path(std::string_view projectDir, std::string_view path) {
  std::string_view dir = projectDir;
  if (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  // The size check makes sure there is a separator byte after the prefix for substr to skip.
  if (!dir.empty() && path.size() > dir.size() && path.substr(0, dir.size()) == dir)
    return std::string(path.substr(dir.size() + 1));
  if (path.empty()) return ".";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
