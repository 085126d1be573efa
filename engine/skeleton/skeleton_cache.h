#pragma once
// Loading skeleton files, shared: every user of the same files (skeleton,
// atlas, armature) holds the one loaded model, counted, until the last lets go.

#include <cstdint>
#include <string>
#include <string_view>

struct Game;
struct Skeleton_Data;

// The cache key of a load: file + "|" + atlas + "|" + armature.
std::string Skeleton_LoadKey(std::string_view file, std::string_view atlas, std::string_view armature);

// The loaded model of the files, with one more reference; nullptr after
// reporting "Skeleton file not found: %s" or "Could not read the skeleton %s".
// An empty atlas means the one next to the file. A failed load is reported
// once and then answers nullptr without reading the disk; with hot reload on
// it is tried again, at most once per hot-reload interval, when the file has
// appeared or changed.
Skeleton_Data* Skeleton_LoadFile(Game* game, std::string_view file, std::string_view atlas, std::string_view armature);
// Gives one reference back; the last one destroys the model.
void Skeleton_Release(Game* game, Skeleton_Data* data);
// The number of references the cache holds on a model (0 when unknown).
int64_t Skeleton_CacheRefs(const Skeleton_Data* data);
