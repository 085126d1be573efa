#pragma once
// The project file "project.json": the record of a project's settings, read
// leniently from JSON5 and written in one fixed, line-stable layout.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/project/export_presets.h"
#include "engine/base/json.h"
#include "engine/base/reflect.h"

inline constexpr int PROJECT_LAYER_COUNT = 16;

enum class Texture_Filter : int64_t { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class Texture_Wrap : int64_t { Repeat = 0, Clamp = 1 };
TOVEK_DECLARE_TYPE(Texture_Filter);
TOVEK_DECLARE_TYPE(Texture_Wrap);

// Sampling options of one image of the project (Point, Repeat and no
// mipmaps make a default row).
struct Texture_Import_Entry {
  std::string path;  // project-relative
  Texture_Filter filter = Texture_Filter::Point;
  Texture_Wrap wrap = Texture_Wrap::Repeat;
  bool mipmaps = false;
};
bool Texture_Import_IsDefault(const Texture_Import_Entry& entry);
// The file word of a filter: "point", "bilinear" or "trilinear".
const char* Texture_FilterName(Texture_Filter filter);

// A project-wide script: its table is bound to the Lua global `name`.
struct Global_Script {
  std::string name;
  std::string script;  // project-relative path of the Lua file
};

// One input of an action as the project file names it: the kind of input
// ("key", "mouse", "button" or "axis") and the input's name; an axis also has
// its direction and dead zone. The input system turns names into codes.
struct Project_Binding {
  std::string device;
  std::string name;
  bool positive = false;
  float deadzone = 0.25f;
};

struct Input_Action_Config {
  std::string name;
  std::vector<Project_Binding> bindings;
};

struct ProjectConfig {
  std::string name = "Untitled Project";
  std::string version = "1.0.0";
  std::string engine_version;  // as read; the writer always writes this engine's
  std::string initial_scene = "main";
  std::string title = "Tovek";
  int64_t width = 1280;
  int64_t height = 720;
  float virtual_width = 1280.0f;
  float virtual_height = 720.0f;
  int64_t target_fps = 60;
  Vector2 gravity{0, 980};
  bool debug_draw = true;
  std::array<std::string, PROJECT_LAYER_COUNT> layers;
  std::vector<std::string> scenes;
  std::string icon;
  std::string language;
  bool fullscreen = false;
  bool sharp_scaling = false;
  bool integer_scaling = false;
  bool pixel_snap = false;
  bool smooth_camera = false;
  bool vsync = true;
  bool resizable = true;
  bool msaa = false;
  bool high_dpi = false;
  float master_volume = 1.0f;
  float music_volume = 1.0f;
  float sfx_volume = 1.0f;
  std::string buses;          // the mixer's bus list as compact JSON text
  std::string accessibility;  // the accessibility object as compact JSON text
  std::vector<Input_Action_Config> actions;
  Export_Settings exportSettings;  // "export"
  std::vector<Texture_Import_Entry> texture_import;
  std::vector<Global_Script> globals;
};

// Reads a whole project document. On failure (logged) the record holds the
// defaults and the result is false.
bool Project_ParseConfig(std::string_view text, ProjectConfig* config);
// The document text; "{}" for a nil record.
std::string Project_SerializeToJSON(const ProjectConfig* config);
// Writes "project.json" in `folder` atomically. A failure is logged and the
// old file stays as it was; a nil record writes nothing.
bool Project_SaveConfigToFile(const std::string& folder, const ProjectConfig* config);
ProjectConfig ProjectConfig_Clone(const ProjectConfig* config);
// Frees what the record owns; the record must not be used afterwards.
void ProjectConfig_Destroy(ProjectConfig* config);

// One binding object of an action ({"key": ...}, {"mouse": ...},
// {"button": ...} or {"axis": ..., "positive": ..., "deadzone": ...}); false
// when it names no input.
bool Project_BindingFromJSON(const JsonValue* object, Project_Binding* out);
// Appends one binding as a one-line JSON object of the same form.
void Project_BindingWriteJSON(std::string* out, const Project_Binding& binding);
