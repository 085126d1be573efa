#pragma once
// The fixed texts, names and file lists of a standalone export's layouts:
// output-folder and game names, the Linux start script and desktop entry, the
// plain icon, the files that travel with a runner, the macOS property list
// and icon file, and the Web page. Pure functions of their inputs; the editor
// writes the results where each target wants them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/export_presets.h"

struct ProjectConfig;

// An output-folder name: blanks around trimmed, every code point other than
// an ASCII letter, a digit, "-" or "." replaced by one "_"; "export" when
// nothing is left.
std::string export_safe_name(std::string_view name);
// The project's name without blanks, "(", ")" and "."; "Game" when nothing is
// left.
std::string export_default_name(const ProjectConfig& project);
// Why a game name cannot name the files of an export ("" when it can): it is
// empty, holds "/" or "\", is "." or holds "..", or holds a control character.
// The name becomes folder names that are removed and written again, so one
// that leaves the output folder is refused.
std::string Export_GameNameError(std::string_view game);

// The preset's package filter: "project.json" always goes in; an exclude
// pattern that matches leaves the path out; without include patterns the path
// goes in, else only when an include pattern matches.
bool Export_Filter(std::string_view path, const Export_Preset& preset);

// The effective configuration: a copy of the project in which the preset's
// version, window title, icon (when not empty), window size (both above 0)
// and fullscreen setting (when given) replace the project's.
ProjectConfig Export_EffectiveConfig(const ProjectConfig& project, const Export_Preset& preset);
// The title a game shows: the window title, else the project name, else the
// game name.
std::string Export_GameTitle(const ProjectConfig& config, std::string_view game);

// The AppDir's start script: three lines that run usr/bin/<game> beside it
// with every argument.
std::string Export_AppRun(std::string_view game);
// The AppDir's desktop entry (eight lines).
std::string Export_DesktopEntry(const ProjectConfig& config, std::string_view game);
// A 256 by 256 PNG in the colour 40, 44, 52: the icon of a game without one.
std::vector<uint8_t> Export_PlainIcon();
// A 512 by 512 PNG with an alpha channel: the icon an export gives a project
// without one.
std::vector<uint8_t> Export_DefaultIcon();

// The files beside a runner that travel with it: the regular files of its
// folder whose names begin neither with "." nor with "runner", as full paths
// in the order the listing gives; empty when the folder cannot be read.
std::vector<std::string> runner_libraries(const std::string& runner);

// --- macOS ------------------------------------------------------------------

// The bundle identifier: the project's export "bundle_id" unchanged when set;
// else "com.tovek." and the game name lower-cased with everything but a-z,
// 0-9 and "-" dropped ("game" when nothing is left).
std::string Export_BundleId(const ProjectConfig& config, std::string_view game);
// "&", "<" and ">" as entities, the ampersand first.
std::string xml_escape(std::string_view text);
// The bundle's Info.plist; "CFBundleIconFile" only when `hasIcon`.
std::string Export_InfoPlist(const ProjectConfig& config, std::string_view game, bool hasIcon);
// The eleven entry types of an icon file and their pixel sizes, in order.
struct Icns_Entry {
  const char* type;
  int64_t size;
};
extern const Icns_Entry ICNS_ENTRIES[11];
// The icon file of an image: "icns", its length, then one PNG entry per row
// of ICNS_ENTRIES. Empty when the image cannot be loaded or a size cannot be
// encoded.
std::string Export_IcnsBytes(const std::string& imagePath);
// Writes Export_IcnsBytes of the source to `dest`; false (nothing written)
// when there is no icon or the write fails.
bool Export_WriteIcns(const std::string& imagePath, const std::string& dest);

// --- Web --------------------------------------------------------------------

// The web runner's page for a game: its first "<title>Game</title>" carries
// `title` (with "<" as "&lt;"), and with an icon the first
// `<meta charset="utf-8">` is followed by a line with the favicon link.
std::string web_page(std::string_view page, std::string_view title, bool hasIcon);
