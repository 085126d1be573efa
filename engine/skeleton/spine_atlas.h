#pragma once
// The text atlas of a Spine skeleton: page images cut into named regions.
// The region table lives only while one skeleton loads; the page textures
// that loaded are handed to the skeleton, which releases them.

#include <array>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Game;
struct SharedTexture;
struct Skeleton_Data;

struct Skel_AtlasRegion {
  int64_t page = -1;  // -1: listed before any page
  float x = 0, y = 0, width = 0, height = 0;  // the area covered on the page
  bool rotated = false;                       // stored turned by 90 degrees
};

struct Skel_Atlas {
  std::pmr::unordered_map<std::string_view, Skel_AtlasRegion> regions;
  std::pmr::vector<std::string_view> pages;
  std::pmr::vector<SharedTexture*> textures;  // per page; nullptr when it did not load

  explicit Skel_Atlas(std::pmr::memory_resource* memory) : regions(memory), pages(memory), textures(memory) {}
  // The region of that name when its page exists.
  const Skel_AtlasRegion* Usable(std::string_view name) const;
};

// The two atlas files looked for next to a skeleton: the path without its last
// extension followed by ".atlas", then by ".atlas.txt".
std::array<std::pmr::string, 2> Skeleton_AtlasPathFor(std::string_view path, std::pmr::memory_resource* memory);

// Reads the atlas text into regions and pages (names point into the text).
void Skel_ReadAtlas(std::string_view text, Skel_Atlas* atlas);
// Loads one page image from the atlas folder (resolved as a project asset)
// through the game's resource manager and hands it to the skeleton's textures;
// nullptr when it does not load or there is no game.
SharedTexture* Skel_LoadPage(Game* game, std::string_view folder, std::string_view name, Skeleton_Data* data);
// Loads every page from the atlas folder through the game's resource manager;
// each page that loads is also appended to the skeleton's textures. Without a
// game no page loads.
void Skel_LoadAtlasPages(Skel_Atlas* atlas, Game* game, std::string_view folder, Skeleton_Data* data);
