/*
 * Copies outside files and folders into the project's per-kind folders. Asset_ImportFiles clears
 * the shared report and resolves each path. Folders go through import_folder, which recurses in
 * name order, and files go through import_file. import_file picks the kind, checks the bytes,
 * skips copies that are already present, renames on a clash, pulls in an LDtk project's images and
 * external levels, writes the file and records the outcome. The file-level report, reportOpen and
 * importHighlight hold the latest run's results for the Import Results window, the Assets panel
 * and the test driver's queries.
 */
#include "editor/assets/asset_import.h"

#include <raylib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory_resource>
#include <system_error>

#include "editor/assets/plugin_importers.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/editor_state.h"
#include "editor/services/frame_upkeep.h"
#include "editor/services/native_dialog.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/project/tovek_package.h"
#include "engine/sprites/aseprite_file.h"

namespace fs = std::filesystem;

namespace {

// Folders more than this many levels below a chosen folder are not imported.
constexpr int MAX_FOLDER_DEPTH = 8;

// Holds the latest import run only. Asset_ImportFiles clears it at the start, and
// AssetImport_AddReport also appends to it.
std::vector<Import_Report_Entry> report;
bool reportOpen = false;

void report_add(std::string_view source, std::string_view target, Import_Status status, std::string_view message) {
  report.push_back({std::string(source), std::string(target), status, std::string(message)});
}

// Gives "." when the path has no last element, so messages never show an empty name.
std::string last_element(std::string_view path) {
  const std::string_view base = Path_Base(path);
  return base.empty() ? std::string(".") : std::string(base);
}

// Clears `out` and returns false, so callers add nothing to the result list for a failed file.
bool fail(EditorState* state, const std::string& source, const std::string& message, std::string* out) {
  report_add(source, "", Import_Status::Failed, message);
  Editor_Log(state, Editor_LogLevel::Error, "Import %s: %s", last_element(source).c_str(), message.c_str());
  out->clear();
  return false;
}

// A project-relative path that names no file: "<stem>_<n><ext>" from n = 2.
std::string free_name(const EditorState* state, const std::string& path) {
  // Compound endings are kept whole: "scenes/x.scene.json" gives "scenes/x_2.scene.json", not
  // "x.scene_2.json". A plain file "textures/a.png" gives "textures/a_2.png", then "_3" and so on
  // until a name is free on disk.
  const std::string dir = Path_Dir(path);
  const std::string file(Path_Base(path));
  std::string ext;
  if (file.ends_with(".component.json")) ext = ".component.json";
  else if (file.ends_with(".scene.json")) ext = ".scene.json";
  else if (const size_t dot = file.rfind('.'); dot != std::string::npos) ext = file.substr(dot);
  const std::string stem = file.substr(0, file.size() - ext.size());
  for (int n = 2;; ++n) {
    const std::string candidate = Path_Join(dir, stem + "_" + std::to_string(n) + ext);
    if (!Path_Exists(Path_Join(state->projectDir, candidate))) return candidate;
  }
}

// The path relative to the project folder when it lies inside it.
bool inside_project(const EditorState* state, const std::string& source, std::string* relative) {
  // Both paths are cleaned first so that they compare lexically. A source outside the project
  // comes out as "..", as a path starting with "../", or as empty when no relative path exists,
  // and all of these return false.
  const fs::path rel = fs::path(Path_Clean(source)).lexically_relative(Path_Clean(state->projectDir));
  const std::string text = rel.generic_string();
  if (text.empty() || text == ".." || text.starts_with("../") || text.starts_with("/")) return false;
  *relative = text;
  return true;
}

bool starts(std::string_view data, std::string_view head) { return data.starts_with(head); }

// Decodes the whole image with raylib, which picks its loader by the extension. The extension is
// lowercased so that ".PNG" is read too.
bool decodes_as_image(std::string_view name, const std::string& data) {
  const std::string ext = Text_Lower(Asset_Extension(name));
  const Image image = LoadImageFromMemory(ext.c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                                          static_cast<int>(data.size()));
  const bool ok = image.data != nullptr;
  UnloadImage(image);
  return ok;
}

// Why the bytes are not what the kind says; empty when they fit.
std::string validate(Asset_Kind kind, const std::string& name, const std::string& data) {
  switch (kind) {
    case Asset_Kind::Scene:
    case Asset_Kind::Component:
    case Asset_Kind::Level: {
      std::pmr::monotonic_buffer_resource memory;
      JsonError error;
      const JsonValue* root = Json_Parse(data, &memory, &error);
      // The three JSON kinds must parse as an object that holds their key: "root" for a scene,
      // "type" for a component, "defs" for an LDtk project.
      if (!root) return "invalid JSON (" + error.message + ")";
      if (root->kind != JsonKind::Object) return "invalid JSON (not an object)";
      if (kind == Asset_Kind::Scene && !sj_obj_has(root, "root")) return "not a scene file (no \"root\")";
      if (kind == Asset_Kind::Component && !sj_obj_has(root, "type")) return "not a component file (no \"type\")";
      if (kind == Asset_Kind::Level && !sj_obj_has(root, "defs")) return "not an LDtk project (no \"defs\")";
      return {};
    }
    case Asset_Kind::Script:
    case Asset_Kind::Shader:
      // A NUL byte anywhere makes a script or shader count as binary.
      return data.find('\0') == std::string::npos ? std::string() : "not a text file";
    case Asset_Kind::Texture:
      return decodes_as_image(name, data) ? std::string()
                                          : "not a readable image (corrupt, or a format the engine can't load)";
    case Asset_Kind::Audio: {
      const std::string ext = Text_Lower(Asset_Extension(name));
      if (ext == ".wav")
        return data.size() >= 12 && starts(data, "RIFF") && data.compare(8, 4, "WAVE") == 0 ? std::string()
                                                                                            : "not a WAV file";
      if (ext == ".ogg") return starts(data, "OggS") ? std::string() : "not an Ogg Vorbis file";
      if (ext == ".mp3") {
        // MP3 passes with an ID3 tag or with a first byte of 0xFF followed by a byte with its top
        // three bits set. Audio extensions other than these three are not checked.
        const bool sync = data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
                          static_cast<unsigned char>(data[1]) >= 0xE0;
        return starts(data, "ID3") || sync ? std::string() : "not an MP3 file";
      }
      return {};
    }
    case Asset_Kind::Sprite: {
      // The length check guards the reads of bytes 4 and 5. The header test only screens the file,
      // and Ase_Load must still parse it.
      if (data.size() < 128 || static_cast<unsigned char>(data[4]) != 0xE0 ||
          static_cast<unsigned char>(data[5]) != 0xA5)
        return "not an Aseprite file";
      const Ase_Load_Result loaded = Ase_Load(data);
      return loaded.doc ? std::string() : "can't be read: " + loaded.error;
    }
    case Asset_Kind::Other:
    case Asset_Kind::Package: break;
  }
  return {};
}

// Missing, non-string and empty values are ignored, and a reference is listed once however often
// it appears.
void add_ref(std::vector<std::string>* refs, const JsonValue* value) {
  if (!value || value->kind != JsonKind::String || value->String().empty()) return;
  const std::string ref(value->String());
  if (std::find(refs->begin(), refs->end(), ref) == refs->end()) refs->push_back(ref);
}

using Rewrites = std::vector<std::pair<std::string, std::string>>;

// Each pair runs over the output of the previous pairs, replacing non-overlapping hits from left
// to right, so the order of the pairs matters.
std::string rewrite(std::string text, const Rewrites& rewrites) {
  for (const auto& [from, to] : rewrites) {
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
      out.append(text, at, hit - at).append(to);
    text = out.append(text, at, std::string::npos);
  }
  return text;
}

// Reference pairs are matched in this quoted JSON form, so only whole string values are replaced
// and not substrings of longer paths.
std::string json_quoted(std::string_view path) {
  std::string out;
  Json_String(&out, path);
  return out;
}

// A reference an LDtk project may bring along: relative, and inside the
// folder of the project file once cleaned.
bool ref_inside(const std::string& ref) {
  // Absolute paths and backslashes are rejected before cleaning. After cleaning, "tiles/../a.png"
  // becomes "a.png" and passes, while "../a.png" fails.
  if (ref.starts_with("/") || ref.find('\\') != std::string::npos) return false;
  const std::string clean = Path_Clean(ref);
  return clean != "." && clean != ".." && !clean.starts_with("../");
}

// Copies the images an LDtk project refers to into "textures" and gives its
// text with those references (and the ones of its external level files,
// copied beside it) rewritten to the new places.
std::string import_ldtk_deps(EditorState* state, const std::string& source, const std::string& dest,
                             const std::string& data) {
  const std::string srcDir = Path_Dir(source);
  const std::string destDir = Path_Dir(dest);
  const std::string ldtkName = last_element(source);
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(data, &memory);
  // Text that doesn't parse as a JSON object is imported unchanged. validate has already accepted
  // it by the time this runs.
  if (!root || root->kind != JsonKind::Object) return data;
  std::vector<std::string> refs;
  // Tileset images come from defs.tilesets[].relPath, and level backgrounds from
  // levels[].bgRelPath.
  if (const JsonValue* defs = Json_Get(root, "defs"); defs && defs->kind == JsonKind::Object)
    if (const JsonValue* sets = sj_arr(defs, "tilesets"))
      for (const JsonValue& set : *sets)
        if (set.kind == JsonKind::Object) add_ref(&refs, Json_Get(&set, "relPath"));
  if (const JsonValue* levels = sj_arr(root, "levels"))
    for (const JsonValue& level : *levels)
      if (level.kind == JsonKind::Object) add_ref(&refs, Json_Get(&level, "bgRelPath"));

  Rewrites rewrites;
  for (const std::string& ref : refs) {
    const std::string imgSource = Path_Join(srcDir, ref);
    // Each bad reference gets its own Failed report entry and a warning. The project still imports
    // with that reference left as it was.
    if (!ref_inside(ref)) {
      report_add(imgSource, "", Import_Status::Failed, "image referenced by " + ldtkName + " is outside its folder");
      Editor_Log(state, Editor_LogLevel::Warn, "Import %s: referenced image %s is outside its folder",
                 ldtkName.c_str(), ref.c_str());
      continue;
    }
    std::string image;
    if (!File_IsRegular(imgSource) || !File_ReadAll(imgSource, &image)) {
      report_add(imgSource, "", Import_Status::Failed, "image referenced by " + ldtkName + " not found");
      Editor_Log(state, Editor_LogLevel::Warn, "Import %s: referenced image %s not found", ldtkName.c_str(),
                 ref.c_str());
      continue;
    }
    if (Asset_KindOf(ref) != Asset_Kind::Texture || !decodes_as_image(ref, image)) {
      report_add(imgSource, "", Import_Status::Failed, "image referenced by " + ldtkName + " is not a readable image");
      Editor_Log(state, Editor_LogLevel::Warn, "Import %s: referenced image %s is not a readable image",
                 ldtkName.c_str(), ref.c_str());
      continue;
    }
    // Every image goes flat into "textures" under its base name. An identical file already there
    // is reused, and a different one leads to a free "_n" name.
    std::string imgDest = Path_Join("textures", Path_Base(ref));
    bool present = false;
    if (std::string existing; File_ReadAll(Path_Join(state->projectDir, imgDest), &existing)) {
      present = existing == image;
      if (!present) imgDest = free_name(state, imgDest);
    }
    if (!present) {
      const std::string full = Path_Join(state->projectDir, imgDest);
      std::error_code ec;
      fs::create_directories(Path_Dir(full), ec);
      if (std::string error; !File_WriteAtomic(full, image, &error)) {
        report_add(imgSource, "", Import_Status::Failed, "could not write the tileset image");
        continue;
      }
      report_add(imgSource, imgDest, Import_Status::Imported, "used by " + ldtkName);
    }
    // New references are relative to the folder the LDtk file is written to. Example: dest
    // "levels/world.ldtk" and image "textures/tiles.png" give "../textures/tiles.png".
    const std::string newRef = fs::path(imgDest).lexically_relative(destDir).generic_string();
    if (newRef != ref) rewrites.emplace_back(json_quoted(ref), json_quoted(newRef));
  }

  // "art/world.ldtk" gives "art/world": the external levels are looked for in the folder named
  // like the project without its extension.
  const size_t dot = source.rfind('.');
  const std::string base = source.substr(0, dot);
  std::error_code ec;
  if (fs::is_directory(base, ec)) {
    const std::string destFile(Path_Base(dest));
    // The levels are copied into a folder named after the written file, so a renamed
    // "world_2.ldtk" gets "world_2/".
    const std::string levelsDir =
        Path_Join(state->projectDir, Path_Join(destDir, destFile.substr(0, destFile.rfind('.'))));
    fs::create_directories(levelsDir, ec);
    // Only the ".ldtkl" files directly in that folder are copied, each with the same reference
    // rewrites as the project file.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() || name.size() < 6 || !name.ends_with(".ldtkl")) continue;
      std::string level;
      if (!File_ReadAll(Path_Join(base, name), &level)) {
        report_add(Path_Join(base, name), "", Import_Status::Failed, "could not read the external level");
        continue;
      }
      std::string error;
      if (!File_WriteAtomic(Path_Join(levelsDir, name), rewrite(level, rewrites), &error))
        Editor_Log(state, Editor_LogLevel::Error, "Could not write %s (%s)", name.c_str(), error.c_str());
    }
  }
  return rewrite(data, rewrites);
}

bool import_file(EditorState* state, const std::string& source, const std::string& target, std::string* out) {
  const std::string name = last_element(source);
  const Asset_Kind kind = Asset_KindOf(name);
  const std::string_view folder = Asset_ImportFolder(kind);
  // A kind with no import folder is offered to the plugin importers before being refused, and a
  // plugin that takes the file decides the whole result.
  if (folder.empty() && PluginImporters_Takes(name)) return PluginImporters_Run(state, source, name, out);
  if (folder.empty()) {
    const size_t dot = name.rfind('.');
    return fail(state, source, "unsupported file type (" + (dot == std::string::npos ? name : name.substr(dot)) + ")",
                out);
  }
  if (!Path_Exists(source)) return fail(state, source, "file not found", out);
  // A file already inside the project is not copied. Its project-relative path is returned as the
  // result and reported as Skipped.
  if (std::string relative; inside_project(state, source, &relative)) {
    report_add(source, relative, Import_Status::Skipped, "already in the project");
    *out = relative;
    return true;
  }
  std::string data;
  // errno is read right after the failed read so that the message names its cause.
  if (!File_ReadAll(source, &data)) return fail(state, source, std::string("could not read (") + strerror(errno) + ")", out);
  if (data.empty()) return fail(state, source, "the file is empty", out);
  if (const std::string reason = validate(kind, name, data); !reason.empty()) return fail(state, source, reason, out);
  // `target` mirrors the file's place below an imported folder. For example, art/ui/a.png from
  // folder "art" lands at textures/art/ui/a.png.
  std::string dest = Path_Join(Path_Join(folder, target), name);
  if (Path_Exists(Path_Join(state->projectDir, dest))) {
    std::string existing;
    // Identical bytes at the destination count as already imported. Different bytes send the file
    // to a free "_n" name instead.
    if (File_ReadAll(Path_Join(state->projectDir, dest), &existing) && existing == data) {
      report_add(source, dest, Import_Status::Skipped, "already in the project");
      *out = dest;
      return true;
    }
    dest = free_name(state, dest);
  }
  // This runs after the final destination is known, because the rewritten references and the
  // levels folder both depend on it.
  if (kind == Asset_Kind::Level) data = import_ldtk_deps(state, source, dest, data);
  const std::string full = Path_Join(state->projectDir, dest);
  std::error_code ec;
  fs::create_directories(Path_Dir(full), ec);
  if (std::string error; !File_WriteAtomic(full, data, &error))
    return fail(state, source, "could not write " + dest + " (" + error + ")", out);
  // An imported scene is also added to the project's scene list, and project.json is saved again.
  if (Asset_KindOf(dest) == Asset_Kind::Scene) {
    state->project.scenes.push_back(dest);
    Project_SaveConfigToFile(state->projectDir, &state->project);
  }
  const std::string written(Path_Base(dest));
  report_add(source, dest, Import_Status::Imported,
             written == name ? std::string() : "renamed to " + written + " (a different " + name + " exists)");
  Editor_Log(state, Editor_LogLevel::Info, "Imported %s -> %s", name.c_str(), dest.c_str());
  PluginEvents_EmitTexts(state, "asset_imported", {dest});
  *out = dest;
  return true;
}

void import_folder(EditorState* state, const std::string& folder, const std::string& target,
                   std::vector<std::string>* results, int depth) {
  // The top call has depth 0, and depth is raised before recursing, so folders nested more than
  // MAX_FOLDER_DEPTH below the chosen one are left out.
  if (depth > MAX_FOLDER_DEPTH) return;
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // All entries are gathered before any import, then sorted by name, so the import order doesn't
  // depend on how the file system lists them.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) {
    const std::string message = "could not read the folder";
    report_add(folder, "", Import_Status::Failed, message);
    Editor_Log(state, Editor_LogLevel::Error, "Import %s: %s", last_element(folder).c_str(), message.c_str());
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename().string() < b.path().filename().string();
            });
  ++depth;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // Hidden entries, named with a leading dot, are skipped, both files and folders.
    if (name.starts_with(".")) continue;
    const std::string path = Path_Join(folder, name);
    if (entry.is_directory(ec)) {
      // The external levels of an LDtk project come with the project's import.
      if (!Path_Exists(path + ".ldtk")) import_folder(state, path, Path_Join(target, name), results, depth);
      continue;
    }
    if (std::string out; import_file(state, path, target, &out)) results->push_back(out);
  }
}

}  // namespace

Import_Highlight importHighlight;

// Scans back from the end and stops at the first separator, so "a.b/c" has no extension. The
// result keeps the dot: "x.PNG" gives ".PNG".
std::string_view Asset_Extension(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') return {};
    if (path[i] == '.') return path.substr(i);
  }
  return {};
}

Asset_Kind Asset_KindOf(std::string_view path) {
  // Matching is case-insensitive. Compound endings are tested before the extension tables, so
  // "x.scene.json" is a Scene and never an Other ".json".
  const std::string name = Text_Lower(path);
  auto ends = [&](std::initializer_list<std::string_view> tails) {
    for (std::string_view tail : tails)
      if (name.ends_with(tail)) return true;
    return false;
  };
  if (ends({".scene.json"})) return Asset_Kind::Scene;
  if (ends({".component.json"})) return Asset_Kind::Component;
  if (ends({".lua"})) return Asset_Kind::Script;
  if (ends({".ldtk"})) return Asset_Kind::Level;
  if (Is_PackagePath(name)) return Asset_Kind::Package;
  if (ends({".aseprite", ".ase"})) return Asset_Kind::Sprite;
  if (ends({".fs", ".glsl", ".frag"})) return Asset_Kind::Shader;
  const std::string_view ext = Asset_Extension(name);
  for (std::string_view e : ASSET_IMAGE_EXTENSIONS)
    if (ext == e) return Asset_Kind::Texture;
  for (std::string_view e : ASSET_AUDIO_EXTENSIONS)
    if (ext == e) return Asset_Kind::Audio;
  return Asset_Kind::Other;
}

std::string_view Asset_ImportFolder(Asset_Kind kind) {
  switch (kind) {
    case Asset_Kind::Scene: return "scenes";
    case Asset_Kind::Component: return "components";
    case Asset_Kind::Script: return "scripts";
    case Asset_Kind::Texture: return "textures";
    case Asset_Kind::Audio: return "audio";
    case Asset_Kind::Level: return "levels";
    case Asset_Kind::Shader: return "shaders";
    case Asset_Kind::Sprite: return "sprites";
    case Asset_Kind::Other:
    case Asset_Kind::Package: break;
  }
  // An empty folder means there is no built-in import. import_file treats Other and Package this
  // way.
  return {};
}

void AssetImport_AddReport(std::string_view source, std::string_view target, Import_Status status,
                           std::string_view message) {
  report_add(source, target, status, message);
}

const std::vector<Import_Report_Entry>& AssetImport_Report() { return report; }
bool AssetImport_ResultsOpen() { return reportOpen; }
void AssetImport_CloseResults() { reportOpen = false; }

std::string_view Import_StatusName(Import_Status status) {
  switch (status) {
    case Import_Status::Imported: return "Imported";
    case Import_Status::Skipped: return "Skipped";
    case Import_Status::Failed: return "Failed";
  }
  // Reached only with a value outside the enum, which is then shown as Failed.
  return "Failed";
}

// Handles the test driver's "import.*" queries. The counts and messages reflect the latest run. An
// unknown query returns false and leaves `answer` untouched.
bool AssetImport_DriveQuery(std::string_view query, std::string* answer) {
  auto count = [](Import_Status status) {
    return std::to_string(std::count_if(report.begin(), report.end(),
                                        [&](const Import_Report_Entry& e) { return e.status == status; }));
  };
  if (query == "import.imported") *answer = count(Import_Status::Imported);
  else if (query == "import.skipped") *answer = count(Import_Status::Skipped);
  else if (query == "import.failed") *answer = count(Import_Status::Failed);
  else if (query == "import.report") *answer = reportOpen ? "true" : "false";
  else if (query == "import.dialog") *answer = nativeDialog.job ? "true" : "false";
  else if (query == "import.messages") {
    answer->clear();
    for (const Import_Report_Entry& e : report)
      *answer += last_element(e.source) + ": " + std::string(Import_StatusName(e.status)) + " " + e.target + " " +
                 e.message + "\n";
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> Asset_ImportFiles(EditorState* state, const std::vector<std::string>& paths) {
  // The Lua project types are flagged before any file is written, so every import run triggers a
  // refresh even if nothing is imported.
  Lua_MarkProjectTypesDirty();
  report.clear();
  std::vector<std::string> results;
  for (const std::string& given : paths) {
    std::error_code ec;
    // Relative paths are taken from the working directory. If that fails, the path is used as
    // given.
    std::string path = fs::absolute(given, ec).string();
    if (ec) path = given;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (fs::is_directory(path, ec)) {
      // A chosen folder is imported under its own name: "/home/x/art" fills textures/art/,
      // audio/art/ and so on.
      import_folder(state, path, last_element(path), &results, 0);
    } else if (std::string out; import_file(state, path, "", &out)) {
      results.push_back(out);
    }
  }
  int imported = 0, skipped = 0, failed = 0;
  // The counts come from the report, which includes the LDtk image entries, so they can differ
  // from the size of `results`.
  for (const Import_Report_Entry& e : report)
    (e.status == Import_Status::Imported ? imported : e.status == Import_Status::Skipped ? skipped : failed) += 1;
  const std::string tail = skipped >= 1 ? ", " + std::to_string(skipped) + " already in the project" : "";
  if (failed >= 1) {
    Editor_Log(state, Editor_LogLevel::Warn, "Imported %d asset(s), %d failed%s - see Import Results", imported,
               failed, tail.c_str());
    // The Import Results window opens only when something failed. Successful and skipped-only runs
    // just log a line.
    reportOpen = true;
  } else if (imported >= 1) {
    Editor_Log(state, Editor_LogLevel::Info, "Imported %d asset(s)%s", imported, tail.c_str());
  } else if (skipped >= 1) {
    std::string joined;
    for (const std::string& r : results) joined += (joined.empty() ? "" : ", ") + r;
    Editor_Log(state, Editor_LogLevel::Info, "Already in the project: %s", joined.c_str());
  }
  // The highlight list is always replaced, and an empty run clears it. Example: the "until" time
  // is now in nanoseconds plus 2'000'000'000, which is two seconds; it and the scroll request are
  // set only when files were imported or found.
  importHighlight.paths = results;
  if (!results.empty()) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    importHighlight.until = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() + 2'000'000'000;
    importHighlight.scroll = true;
  }
  return results;
}
