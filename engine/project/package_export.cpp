#include "engine/project/package_export.h"

#include "engine/base/log.h"
#include "engine/resources/asset_import.h"
#include "engine/resources/atlas_build.h"

Project_ExportResult Project_ExportPackage(const std::string& projectDir, const std::string& outPath,
                                           TovekPackage_Filter filter, void* filterData,
                                           const TovekPackage_ExtraFiles* extraFiles, bool compress) {
  Project_ExportResult result;
  TovekPackage_ExtraFiles files;
  if (extraFiles) files = *extraFiles;
  result.reencoded = Asset_ExportOverrides(projectDir, &files, filter, filterData);
  TovekPackage_ExtraFiles atlas;
  result.pages = Atlas_Build(projectDir, &atlas, filter, filterData, &result.packed);
  if (result.packed > 0)
    Log_Info("%lld texture(s) packed into %lld atlas page(s)", (long long)result.packed, (long long)result.pages);
  for (auto& [path, bytes] : atlas) files.emplace(path, std::move(bytes));  // the caller's files win
  result.ok = TovekPackage_CreateFromDirectory(projectDir, outPath, compress, filter, filterData, &files);
  return result;
}
