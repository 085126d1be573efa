#include "editor/assets/asset_import.h"

#include <raylib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory_resource>
#include <system_error>

#include "editor/shell/editor_state.h"
#include "editor/services/frame_upkeep.h"
#include "editor/services/native_dialog.h"
#include "engine/base/json.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/project/tovek_package.h"
#include "engine/sprites/aseprite_file.h"

namespace fs = std::filesystem;

namespace {

// Folders more than this many levels below a chosen folder are not imported.
constexpr int MAX_FOLDER_DEPTH = 8;

std::vector<Import_Report_Entry> report;
bool reportOpen = false;

void report_add(std::string_view source, std::string_view target, Import_Status status, std::string_view message) {
  report.push_back({std::string(source), std::string(target), status, std::string(message)});
}

std::string last_element(std::string_view path) {
  const std::string_view base = Path_Base(path);
  return base.empty() ? std::string(".") : std::string(base);
}

bool fail(EditorState* state, const std::string& source, const std::string& message, std::string* out) {
  report_add(source, "", Import_Status::Failed, message);
  Editor_Log(state, Editor_LogLevel::Error, "Import %s: %s", last_element(source).c_str(), message.c_str());
  out->clear();
  return false;
}

// A project-relative path that names no file: "<stem>_<n><ext>" from n = 2.
std::string free_name(const EditorState* state, const std::string& path) {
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
  const fs::path rel = fs::path(Path_Clean(source)).lexically_relative(Path_Clean(state->projectDir));
  const std::string text = rel.generic_string();
  if (text.empty() || text == ".." || text.starts_with("../") || text.starts_with("/")) return false;
  *relative = text;
  return true;
}

bool starts(std::string_view data, std::string_view head) { return data.starts_with(head); }

// Why the bytes are not what the kind says; empty when they fit.
std::string validate(Asset_Kind kind, const std::string& name, const std::string& data) {
  switch (kind) {
    case Asset_Kind::Scene:
    case Asset_Kind::Component:
    case Asset_Kind::Level: {
      std::pmr::monotonic_buffer_resource memory;
      JsonError error;
      const JsonValue* root = Json_Parse(data, &memory, &error);
      if (!root) return "invalid JSON (" + error.message + ")";
      if (root->kind != JsonKind::Object) return "invalid JSON (not an object)";
      if (kind == Asset_Kind::Scene && !sj_obj_has(root, "root")) return "not a scene file (no \"root\")";
      if (kind == Asset_Kind::Component && !sj_obj_has(root, "type")) return "not a component file (no \"type\")";
      if (kind == Asset_Kind::Level && !sj_obj_has(root, "defs")) return "not an LDtk project (no \"defs\")";
      return {};
    }
    case Asset_Kind::Script:
    case Asset_Kind::Shader:
      return data.find('\0') == std::string::npos ? std::string() : "not a text file";
    case Asset_Kind::Texture: {
      const std::string ext = Text_Lower(Asset_Extension(name));
      const Image image = LoadImageFromMemory(ext.c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<int>(data.size()));
      const bool ok = image.data != nullptr;
      UnloadImage(image);
      return ok ? std::string() : "not a readable image (corrupt, or a format the engine can't load)";
    }
    case Asset_Kind::Audio: {
      const std::string ext = Text_Lower(Asset_Extension(name));
      if (ext == ".wav")
        return data.size() >= 12 && starts(data, "RIFF") && data.compare(8, 4, "WAVE") == 0 ? std::string()
                                                                                            : "not a WAV file";
      if (ext == ".ogg") return starts(data, "OggS") ? std::string() : "not an Ogg Vorbis file";
      if (ext == ".mp3") {
        const bool sync = data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
                          static_cast<unsigned char>(data[1]) >= 0xE0;
        return starts(data, "ID3") || sync ? std::string() : "not an MP3 file";
      }
      return {};
    }
    case Asset_Kind::Sprite: {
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

bool import_file(EditorState* state, const std::string& source, const std::string& target, std::string* out) {
  const std::string name = last_element(source);
  const Asset_Kind kind = Asset_KindOf(name);
  const std::string_view folder = Asset_ImportFolder(kind);
  if (folder.empty()) {
    const size_t dot = name.rfind('.');
    return fail(state, source, "unsupported file type (" + (dot == std::string::npos ? name : name.substr(dot)) + ")",
                out);
  }
  if (!Path_Exists(source)) return fail(state, source, "file not found", out);
  if (std::string relative; inside_project(state, source, &relative)) {
    report_add(source, relative, Import_Status::Skipped, "already in the project");
    *out = relative;
    return true;
  }
  std::string data;
  if (!File_ReadAll(source, &data)) return fail(state, source, std::string("could not read (") + strerror(errno) + ")", out);
  if (data.empty()) return fail(state, source, "the file is empty", out);
  if (const std::string reason = validate(kind, name, data); !reason.empty()) return fail(state, source, reason, out);
  std::string dest = Path_Join(Path_Join(folder, target), name);
  if (Path_Exists(Path_Join(state->projectDir, dest))) {
    std::string existing;
    if (File_ReadAll(Path_Join(state->projectDir, dest), &existing) && existing == data) {
      report_add(source, dest, Import_Status::Skipped, "already in the project");
      *out = dest;
      return true;
    }
    dest = free_name(state, dest);
  }
  const std::string full = Path_Join(state->projectDir, dest);
  std::error_code ec;
  fs::create_directories(Path_Dir(full), ec);
  if (std::string error; !File_WriteAtomic(full, data, &error))
    return fail(state, source, "could not write " + dest + " (" + error + ")", out);
  if (Asset_KindOf(dest) == Asset_Kind::Scene) {
    state->project.scenes.push_back(dest);
    Project_SaveConfigToFile(state->projectDir, &state->project);
  }
  const std::string written(Path_Base(dest));
  report_add(source, dest, Import_Status::Imported,
             written == name ? std::string() : "renamed to " + written + " (a different " + name + " exists)");
  Editor_Log(state, Editor_LogLevel::Info, "Imported %s -> %s", name.c_str(), dest.c_str());
  *out = dest;
  return true;
}

void import_folder(EditorState* state, const std::string& folder, const std::string& target,
                   std::vector<std::string>* results, int depth) {
  if (depth > MAX_FOLDER_DEPTH) return;
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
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

std::string_view Asset_Extension(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') return {};
    if (path[i] == '.') return path.substr(i);
  }
  return {};
}

Asset_Kind Asset_KindOf(std::string_view path) {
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
  return {};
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
  return "Failed";
}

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
  Lua_MarkProjectTypesDirty();
  report.clear();
  std::vector<std::string> results;
  for (const std::string& given : paths) {
    std::error_code ec;
    std::string path = fs::absolute(given, ec).string();
    if (ec) path = given;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (fs::is_directory(path, ec)) {
      import_folder(state, path, last_element(path), &results, 0);
    } else if (std::string out; import_file(state, path, "", &out)) {
      results.push_back(out);
    }
  }
  int imported = 0, skipped = 0, failed = 0;
  for (const Import_Report_Entry& e : report)
    (e.status == Import_Status::Imported ? imported : e.status == Import_Status::Skipped ? skipped : failed) += 1;
  const std::string tail = skipped >= 1 ? ", " + std::to_string(skipped) + " already in the project" : "";
  if (failed >= 1) {
    Editor_Log(state, Editor_LogLevel::Warn, "Imported %d asset(s), %d failed%s - see Import Results", imported,
               failed, tail.c_str());
    reportOpen = true;
  } else if (imported >= 1) {
    Editor_Log(state, Editor_LogLevel::Info, "Imported %d asset(s)%s", imported, tail.c_str());
  } else if (skipped >= 1) {
    std::string joined;
    for (const std::string& r : results) joined += (joined.empty() ? "" : ", ") + r;
    Editor_Log(state, Editor_LogLevel::Info, "Already in the project: %s", joined.c_str());
  }
  importHighlight.paths = results;
  if (!results.empty()) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    importHighlight.until = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() + 2'000'000'000;
    importHighlight.scroll = true;
  }
  return results;
}
