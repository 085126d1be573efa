#pragma once
// Asset kinds by file name, and importing outside files into the open
// project: each file goes into the folder of its kind ("textures",
// "audio", ...), a folder keeps its layout below each kind folder, and a
// file already in the project or already copied is not copied again. Main
// thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the members Texture and Shader are raylib's types too
enum class Asset_Kind : int64_t {
  Other = 0, Scene = 1, Component = 2, Script = 3, Texture = 4,
  Audio = 5, Level = 6, Shader = 7, Package = 8, Sprite = 9
};
#pragma GCC diagnostic pop

// The extensions of the image and sound kinds, lower case with the dot.
inline constexpr std::string_view ASSET_IMAGE_EXTENSIONS[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga"};
inline constexpr std::string_view ASSET_AUDIO_EXTENSIONS[] = {".wav", ".ogg", ".mp3"};

// The text from the last "." of the path's last element to its end; empty
// when that element holds no ".".
std::string_view Asset_Extension(std::string_view path);
// The kind of a file by its lower-cased name.
Asset_Kind Asset_KindOf(std::string_view path);
// The project folder a kind is imported into; empty for Other and Package.
std::string_view Asset_ImportFolder(Asset_Kind kind);

enum class Import_Status : int64_t { Imported = 0, Skipped = 1, Failed = 2 };

// One line of the last import's report.
struct Import_Report_Entry {
  std::string source;  // the file as the import got it (absolute)
  std::string target;  // the project-relative path written or found; empty when failed
  Import_Status status = Import_Status::Imported;
  std::string message;  // why it failed, "already in the project", or a note
};

// Adds a line to the report of the import under way (the plugin importers'
// lines).
void AssetImport_AddReport(std::string_view source, std::string_view target, Import_Status status,
                           std::string_view message);
// The report of the last import, in the order the files were taken.
const std::vector<Import_Report_Entry>& AssetImport_Report();
// Whether the Import Results window is shown: set by an import with a
// failure, cleared only by closing that window.
bool AssetImport_ResultsOpen();
void AssetImport_CloseResults();
// The status's name: "Imported", "Skipped" or "Failed".
std::string_view Import_StatusName(Import_Status status);

// The results of the last import (or an asset revealed from elsewhere),
// drawn highlighted in the Assets panel until `until` (real-time clock, ns).
struct Import_Highlight {
  std::vector<std::string> paths;
  int64_t until = 0;
  bool scroll = false;  // the panel scrolls the first highlighted entry into view
};
extern Import_Highlight importHighlight;

// The test driver's "import." queries: "import.imported", "import.skipped",
// "import.failed" (counts of the last report), "import.report" (the results
// window is shown), "import.dialog" (a system file dialog is open) and
// "import.messages" (one "<file>: <status> <target> <message>" line per
// entry). False for any other name.
bool AssetImport_DriveQuery(std::string_view query, std::string* answer);

// Imports files and folders (absolute or relative to the working directory)
// into the open project, with a console line per imported or failed file and
// one summary line. The project-relative paths of the files that are now in
// the project (imported or found there), in the order they were taken.
std::vector<std::string> Asset_ImportFiles(EditorState* state, const std::vector<std::string>& paths);
