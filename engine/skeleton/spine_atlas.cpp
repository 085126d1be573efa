/*
 * Parses a Spine text atlas line by line into pages and named regions, then loads each page image
 * through the game's resource manager. A non-empty line that opens a block (the first line, or one
 * after an empty line) names a page; a line without a colon that follows another non-empty line
 * names a region on the latest page, and the key:value lines after it set that region's area. Page
 * and region names are views into the atlas text, so the text must outlive the atlas.
 * Skel_LoadAtlasPages sizes its texture list from the pages already read, so it runs after
 * Skel_ReadAtlas.
 */
#include "engine/skeleton/spine_atlas.h"

#include <cstdlib>
#include <string>

#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"
#include "engine/skeleton/skeleton_data.h"

namespace {

// Up to four comma-separated decimal numbers; missing or unreadable ones are 0.
std::array<float, 4> numbers(std::string_view value) {
  std::array<float, 4> out{0, 0, 0, 0};
  // The loop stops after four fields or when nothing is left, so "2, 3" gives {2, 3, 0, 0} and a
  // trailing comma adds no field.
  for (int i = 0; i < 4 && !value.empty(); ++i) {
    size_t comma = value.find(',');
    // The field is copied into a std::string because strtof needs a terminated string.
    std::string field(Text_Trim(value.substr(0, comma)));
    char* end = nullptr;
    float number = std::strtof(field.c_str(), &end);
    out[i] = end == field.c_str() ? 0 : number;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

const Skel_AtlasRegion* Skel_Atlas::Usable(std::string_view name) const {
  auto found = regions.find(name);
  if (found == regions.end()) return nullptr;
  int64_t page = found->second.page;
  // A region listed before any page has page -1 and is refused here, as is any page index past the
  // pages read.
  return page >= 0 && static_cast<size_t>(page) < pages.size() ? &found->second : nullptr;
}

std::array<std::pmr::string, 2> Skeleton_AtlasPathFor(std::string_view path, std::pmr::memory_resource* memory) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // Only a dot inside the last path component counts, so "chars/hero.json" gives
  // "chars/hero.atlas" and "chars/hero.atlas.txt", while "my.dir/hero" keeps its whole path.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) path = path.substr(0, dot);
  std::pmr::string first(path, memory), second(path, memory);
  first += ".atlas";
  second += ".atlas.txt";
  return {std::move(first), std::move(second)};
}

void Skel_ReadAtlas(std::string_view text, Skel_Atlas* atlas) {
  int64_t page = -1;
  bool afterLine = false;                // the previous line was not empty
  Skel_AtlasRegion* current = nullptr;  // the region whose properties follow
  // Running to pos == size reads a last line that has no newline; setting pos past the end then
  // stops the loop. Empty text yields one empty line.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
    line = Text_Trim(line);
    // An empty line ends the current region and makes the next name line a new page.
    if (line.empty()) {
      current = nullptr;
      afterLine = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      // Page properties (no current region) change nothing.
      if (current) {
        std::string_view key = Text_Trim(line.substr(0, colon));
        std::string_view value = Text_Trim(line.substr(colon + 1));
        if (key == "xy") {
          auto n = numbers(value);
          current->x = n[0], current->y = n[1];
        } else if (key == "size") {
          auto n = numbers(value);
          current->width = n[0], current->height = n[1];
        } else if (key == "bounds") {
          auto n = numbers(value);
          current->x = n[0], current->y = n[1], current->width = n[2], current->height = n[3];
        } else if (key == "rotate") {
          // Only "true" and "90" mark a region as rotated; any other value clears the flag.
          current->rotated = value == "true" || value == "90";
        }
      }
    } else if (afterLine) {
      // A repeated region name replaces the earlier entry with fresh zeroed values; the pointer
      // stays valid across later insertions because unordered_map keeps references to its elements
      // when it rehashes.
      current = &(atlas->regions[line] = Skel_AtlasRegion{page, 0, 0, 0, 0, false});
    } else {
      atlas->pages.push_back(line);
      page = static_cast<int64_t>(atlas->pages.size()) - 1;
      current = nullptr;
    }
    afterLine = true;
  }
  // Rotated regions give their upright size: the page area is turned.
  for (auto& [name, record] : atlas->regions) {
    // The swap happens after every line is read, so it holds whether "rotate" came before or after
    // "size" or "bounds".
    if (record.rotated) std::swap(record.width, record.height);
  }
}

SharedTexture* Skel_LoadPage(Game* game, std::string_view folder, std::string_view name, Skeleton_Data* data) {
  if (!game || !game->resourceManager.loadTexture) return nullptr;
  std::string path = Project_ResolveAssetPath(&game->gameContext, Path_Join(folder, name));
  SharedTexture* texture = nullptr;
  // A false return and a null texture both count as a failed load, and nothing is added to the
  // skeleton's textures.
  if (!game->resourceManager.loadTexture(&game->resourceManager, path, &texture) || !texture) return nullptr;
  data->textures.push_back(texture);
  return texture;
}

void Skel_LoadAtlasPages(Skel_Atlas* atlas, Game* game, std::string_view folder, Skeleton_Data* data) {
  // One null entry per page is set before loading, so texture indices match page indices even when
  // a page fails.
  atlas->textures.assign(atlas->pages.size(), nullptr);
  for (size_t i = 0; i < atlas->pages.size(); ++i) atlas->textures[i] = Skel_LoadPage(game, folder, atlas->pages[i], data);
}
