#pragma once
// Exporting a project folder to a package as the editor does it: images
// whose import settings ask for re-encoding replace their files, images
// marked for the atlas are packed into atlas pages with their index, and the
// folder's files go in beside them.

#include <string>
#include <string_view>

#include "engine/project/tovek_package.h"

struct Project_ExportResult {
  bool ok = false;
  int64_t reencoded = 0;  // images re-encoded by their import settings
  int64_t packed = 0;     // images packed into the atlas
  int64_t pages = 0;      // atlas pages written
};

// Whether a project-relative path is the editor's alone and never goes into
// a package: the project's editor plugins ("plugins/"), and the editor's
// hidden files and folders (".tovek/", ".luarc.json", the editor settings).
bool Project_IsEditorOnly(std::string_view path);

// Writes the package of `projectDir` to `outPath`, deflating the entries that
// get smaller when `compress` is set. Editor-only files stay out. `filter`
// (optional) refuses project-relative paths for every step; `extraFiles`
// (optional) holds files the caller puts in first (for example a preset's
// "project.json"); they win over the folder's and the generated ones. Logs
// "%d texture(s) packed into %d atlas page(s)" when an image was packed.
Project_ExportResult Project_ExportPackage(const std::string& projectDir, const std::string& outPath,
                                           TovekPackage_Filter filter = nullptr, void* filterData = nullptr,
                                           const TovekPackage_ExtraFiles* extraFiles = nullptr, bool compress = true);
