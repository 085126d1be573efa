#pragma once
// Packing a project's images into the export texture atlas: the images whose
// import settings ask for it go onto 2048 x 2048 pages (one set per texture
// filter) with their borders extruded by two pixels, written as PNG files
// with an index ("atlas/atlas.json") that Atlas_Parse reads back at run time.

#include <cstdint>
#include <string>

#include "engine/project/tovek_package.h"

inline constexpr int ATLAS_PAGE_SIZE = 2048;
inline constexpr int ATLAS_PADDING = 2;  // pixels of extruded border on each side

// Adds "atlas/page_%d.png" for every page and "atlas/atlas.json" to `out`;
// `include` (optional) may refuse images by project-relative path. Gives the
// number of pages and stores the number of packed images in `packed`.
int64_t Atlas_Build(const std::string& projectDir, TovekPackage_ExtraFiles* out, TovekPackage_Filter include,
                    void* includeData, int64_t* packed);
