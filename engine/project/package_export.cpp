/*
 * Builds a game package from a project folder. It wraps the caller's optional filter so
 * editor-only paths are always refused, and passes that single filter to every step. The steps are
 * re-encoding images by their import settings, building atlas pages, and finally packing the
 * folder together with all the generated and supplied files. The counts from each step are
 * gathered in the result.
 */
#include "engine/project/package_export.h"

#include "engine/base/log.h"
#include "engine/resources/asset_import.h"
#include "engine/resources/atlas_build.h"

namespace {

// The caller's filter, after the editor-only files are refused.
struct Export_GameFiles {
  TovekPackage_Filter filter = nullptr;
  void* data = nullptr;
};

// Editor-only paths are refused before the caller's filter is asked; a null caller filter accepts
// everything else.
bool game_file(std::string_view path, void* data) {
  if (Project_IsEditorOnly(path)) return false;
  const auto* outer = static_cast<const Export_GameFiles*>(data);
  return !outer->filter || outer->filter(path, outer->data);
}

}  // namespace

bool Project_IsEditorOnly(std::string_view path) {
  // Only the first path segment counts, or the whole path when it has no '/'. For example,
  // "plugins/x.lua" gives "plugins", which is refused, and ".luarc.json" starts with '.', so it is
  // refused too.
  const std::string_view first = path.substr(0, path.find('/'));
  return first == "plugins" || first.starts_with('.');
}

Project_ExportResult Project_ExportPackage(const std::string& projectDir, const std::string& outPath,
                                           TovekPackage_Filter outerFilter, void* outerData,
                                           const TovekPackage_ExtraFiles* extraFiles, bool compress) {
  Export_GameFiles gameFiles{outerFilter, outerData};
  const TovekPackage_Filter filter = game_file;
  void* filterData = &gameFiles;
  Project_ExportResult result;
  TovekPackage_ExtraFiles files;
  // The caller's files are copied, so their set is not changed by the generated entries added
  // below.
  if (extraFiles) files = *extraFiles;
  result.reencoded = Asset_ExportOverrides(projectDir, &files, filter, filterData);
  TovekPackage_ExtraFiles atlas;
  result.pages = Atlas_Build(projectDir, &atlas, filter, filterData, &result.packed);
  if (result.packed > 0)
    Log_Info("%lld texture(s) packed into %lld atlas page(s)", (long long)result.packed, (long long)result.pages);
  for (auto& [path, bytes] : atlas) files.emplace(path, std::move(bytes));  // the caller's files win
  // The same wrapped filter used by the re-encoding and atlas steps decides which folder files go
  // in.
  result.ok = TovekPackage_CreateFromDirectory(projectDir, outPath, compress, filter, filterData, &files);
  return result;
}
