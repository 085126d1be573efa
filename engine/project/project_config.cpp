/*
 * Converts between the project document text and the ProjectConfig record. Project_ParseConfig
 * resets the record, parses the text into a tree held by a local arena, and hands each top-level
 * section to a reader that copies values out and skips members of the wrong kind, so the defaults
 * remain. Project_SerializeToJSON walks the sections in one fixed order through writers that
 * append to a single Json_Writer buffer. Each written object keeps its own `first` flag for
 * separators, and multi-line objects raise the writer's depth around their members.
 */
#include "engine/project/project_config.h"

#include <cmath>
#include <cstdio>
#include <memory_resource>

#include "engine/base/json_writer.h"
#include "engine/base/log.h"
#include "engine/base/numbers.h"
#include "engine/base/json.h"
#include "engine/base/version.h"
#include "engine/osx/files.h"

// Lists the members of both enums for the reflection macros; texture_imports_read parses the file
// words for them with Enum_ParseOr in snake case.
TOVEK_ENUM(Texture_Filter, TOVEK_MEMBER(Texture_Filter, Point), TOVEK_MEMBER(Texture_Filter, Bilinear),
           TOVEK_MEMBER(Texture_Filter, Trilinear))
TOVEK_ENUM(Texture_Wrap, TOVEK_MEMBER(Texture_Wrap, Repeat), TOVEK_MEMBER(Texture_Wrap, Clamp))

namespace {

// --- Reading ---------------------------------------------------------------

bool config_get_string(const JsonValue* object, std::string_view key, std::string* out) {
  const JsonValue* v = Json_Get(object, key);
  // A missing or non-string member leaves *out untouched, so the field keeps the value it already
  // had.
  if (!v || v->kind != JsonKind::String) return false;
  *out = std::string(v->String());
  return true;
}

// A string member, else the empty string.
std::string string_or_empty(const JsonValue* object, std::string_view key) {
  // Unlike config_get_string, the result replaces the field, so a missing key sets the field to
  // the empty string whatever its default was.
  std::string out;
  config_get_string(object, key, &out);
  return out;
}

void config_get_bool(const JsonValue* object, std::string_view key, bool* out) { Json_GetBool(object, key, out); }

// sj_int is given the field's current value as its fallback, so the default stays when the key is
// absent.
void config_get_int(const JsonValue* object, std::string_view key, int64_t* out) { *out = sj_int(object, key, *out); }

// A finite number as a float; infinities and NaN leave the field alone, since
// they cannot be written back as JSON.
bool float_of(const JsonValue* v, float* out) {
  if (!v || !v->IsNumber() || !std::isfinite(v->number)) return false;
  *out = Float_Narrow(v->number);
  return true;
}

void config_get_float(const JsonValue* object, std::string_view key, float* out) {
  float_of(Json_Get(object, key), out);
}

void str_list(const JsonValue* object, std::string_view key, std::vector<std::string>* out) {
  const JsonValue* array = sj_arr(object, key);
  if (!array) return;
  for (const JsonValue& v : *array) {
    // Non-strings and empty strings are skipped; the items are appended to whatever `out` already
    // holds.
    if (v.kind == JsonKind::String && v.count > 0) out->emplace_back(v.String());
  }
}

void texture_imports_read(const JsonValue* table, std::vector<Texture_Import_Entry>* out) {
  if (!table || table->kind != JsonKind::Object) return;
  // Each member's key is the image path and its value the options; members whose value is not an
  // object are skipped.
  for (uint32_t i = 0; i < table->count; ++i) {
    const JsonMember& m = table->Members()[i];
    if (m.value.kind != JsonKind::Object) continue;
    Texture_Import_Entry entry;
    entry.path = std::string(m.key);
    // A missing or unknown word falls back to Point or Repeat, so such an entry counts as default
    // and is left out on the next save.
    entry.filter = Enum_ParseOr(sj_string(&m.value, "filter", ""), Texture_Filter::Point, Enum_Case::Snake);
    entry.wrap = Enum_ParseOr(sj_string(&m.value, "wrap", ""), Texture_Wrap::Repeat, Enum_Case::Snake);
    entry.mipmaps = sj_bool(&m.value, "mipmaps", false);
    out->push_back(std::move(entry));
  }
}

void presets_parse(const JsonValue* array, std::vector<Export_Preset>* out) {
  if (!array || array->kind != JsonKind::Array) return;
  for (const JsonValue& element : *array) {
    if (element.kind != JsonKind::Object) continue;
    Export_Preset preset;
    std::string_view target = sj_string(&element, "target", "");
    // A preset without a recognised target is dropped as a whole.
    if (target.empty() || !Export_TargetFromName(target, &preset.target)) continue;
    preset.name = string_or_empty(&element, "name");
    // With no name the preset takes its target's file name.
    if (preset.name.empty()) preset.name = Export_TargetName(preset.target);
    preset.executable = string_or_empty(&element, "executable");
    preset.output_dir = string_or_empty(&element, "output_dir");
    preset.version = string_or_empty(&element, "version");
    preset.icon = string_or_empty(&element, "icon");
    preset.window_title = string_or_empty(&element, "window_title");
    float size = 0;
    // Any finite number is accepted and converted with saturation into the int64 field; a missing
    // or non-finite size keeps the preset's default.
    if (float_of(Json_Get(&element, "window_width"), &size)) preset.window_width = Float_ToInt64Saturated(size);
    size = 0;
    if (float_of(Json_Get(&element, "window_height"), &size)) preset.window_height = Float_ToInt64Saturated(size);
    preset.debug = sj_bool(&element, "debug", false);
    const JsonValue* fullscreen = Json_Get(&element, "fullscreen");
    // Three states: 0 is unset and not written back, 1 is true, 2 is false.
    if (fullscreen && fullscreen->kind == JsonKind::Bool) preset.fullscreen = fullscreen->boolean ? 1 : 2;
    str_list(&element, "include", &preset.include);
    str_list(&element, "exclude", &preset.exclude);
    out->push_back(std::move(preset));
  }
}

void read_window(const JsonValue* window, ProjectConfig* c) {
  if (!window || window->kind != JsonKind::Object) return;
  // Each key that is missing or of the wrong kind keeps the field's current value.
  config_get_string(window, "title", &c->title);
  config_get_int(window, "width", &c->width);
  config_get_int(window, "height", &c->height);
  config_get_float(window, "virtual_width", &c->virtual_width);
  config_get_float(window, "virtual_height", &c->virtual_height);
  config_get_int(window, "target_fps", &c->target_fps);
}

void read_video(const JsonValue* video, ProjectConfig* c) {
  if (!video || video->kind != JsonKind::Object) return;
  config_get_bool(video, "fullscreen", &c->fullscreen);
  config_get_bool(video, "sharp_scaling", &c->sharp_scaling);
  config_get_bool(video, "integer_scaling", &c->integer_scaling);
  config_get_bool(video, "pixel_snap", &c->pixel_snap);
  config_get_bool(video, "smooth_camera", &c->smooth_camera);
  config_get_bool(video, "vsync", &c->vsync);
  config_get_bool(video, "resizable", &c->resizable);
  config_get_bool(video, "msaa", &c->msaa);
  config_get_bool(video, "high_dpi", &c->high_dpi);
}

void read_audio(const JsonValue* audio, ProjectConfig* c) {
  if (!audio || audio->kind != JsonKind::Object) return;
  config_get_float(audio, "master_volume", &c->master_volume);
  config_get_float(audio, "music_volume", &c->music_volume);
  config_get_float(audio, "sfx_volume", &c->sfx_volume);
  // The bus list is not interpreted here; it is kept as compact JSON text and appended unchanged
  // by write_audio.
  if (const JsonValue* buses = Json_Get(audio, "buses")) c->buses = Json_Compact(buses);
}

void read_input(const JsonValue* input, ProjectConfig* c) {
  const JsonValue* actions = sj_arr(input, "actions");
  if (!actions) return;
  for (const JsonValue& element : *actions) {
    if (element.kind != JsonKind::Object) continue;
    std::string_view name = sj_string(&element, "name", "");
    // Actions without a name are skipped; an action is kept even when none of its bindings name a
    // known input.
    if (name.empty()) continue;
    Input_Action_Config action;
    action.name = std::string(name);
    if (const JsonValue* bindings = sj_arr(&element, "bindings")) {
      for (const JsonValue& b : *bindings) {
        Project_Binding binding;
        if (b.kind == JsonKind::Object && Project_BindingFromJSON(&b, &binding)) action.bindings.push_back(binding);
      }
    }
    c->actions.push_back(std::move(action));
  }
}

void read_export(const JsonValue* e, Export_Settings* s) {
  if (!e || e->kind != JsonKind::Object) return;
  s->executable = string_or_empty(e, "executable");
  s->output_dir = string_or_empty(e, "output_dir");
  s->bundle_id = string_or_empty(e, "bundle_id");
  s->macos_sign = string_or_empty(e, "macos_sign");
  s->macos_notary_profile = string_or_empty(e, "macos_notary_profile");
  config_get_bool(e, "compress", &s->compress);
  config_get_bool(e, "include_font", &s->include_font);
  // Presets are appended to the list already held in the settings.
  presets_parse(Json_Get(e, "presets"), &s->presets);
  if (const JsonValue* targets = sj_arr(e, "targets")) {
    // The mask is cleared only when the array is present, so an absent key keeps the default
    // targets, while an empty array selects none; unknown names are ignored.
    s->targets = 0;
    for (const JsonValue& t : *targets) {
      Export_Target target;
      if (t.kind == JsonKind::String && Export_TargetFromName(t.String(), &target)) s->targets |= Export_TargetBit(target);
    }
  }
}

void read_physics(const JsonValue* physics, ProjectConfig* c) {
  if (!physics || physics->kind != JsonKind::Object) return;
  const JsonValue* gravity = sj_arr(physics, "gravity");
  // Gravity needs at least two items; each component that is not a finite number keeps its value
  // on its own.
  if (gravity && gravity->count >= 2) {
    float_of(&gravity->Items()[0], &c->gravity.x);
    float_of(&gravity->Items()[1], &c->gravity.y);
  }
  config_get_bool(physics, "debug_draw", &c->debug_draw);
  if (const JsonValue* layers = sj_arr(physics, "layers")) {
    // Items past PROJECT_LAYER_COUNT are ignored, and empty or non-string items leave their slot
    // empty, so every name stays at its array index.
    for (uint32_t i = 0; i < layers->count && i < PROJECT_LAYER_COUNT; ++i) {
      const JsonValue& v = layers->Items()[i];
      if (v.kind == JsonKind::String && v.count > 0) c->layers[i] = std::string(v.String());
    }
  }
}

void read_globals(const JsonValue* globals, ProjectConfig* c) {
  if (!globals || globals->kind != JsonKind::Array) return;
  for (const JsonValue& g : *globals) {
    std::string_view name = sj_string(&g, "name", "");
    std::string_view script = sj_string(&g, "script", "");
    // A global needs both a name and a script; otherwise it is skipped.
    if (name.empty() || script.empty()) continue;
    c->globals.push_back(Global_Script{std::string(name), std::string(script)});
  }
}

// --- Writing ---------------------------------------------------------------

// Reals with two decimals; a non-finite one is written as 0 so that the
// document stays readable.
void fixed2(Json_Writer* w, float value) {
  // Two decimals round the value, so a volume of 0.333 is written as "0.33" and reads back as 0.33
  // after a save.
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.2f", (double)value);
  w->builder.append(buffer, (size_t)n);
}

void integer(Json_Writer* w, int64_t value) { w->builder.append(std::to_string(value)); }
void boolean(Json_Writer* w, bool value) { w->builder.append(value ? "true" : "false"); }

void string_array(Json_Writer* w, const std::vector<std::string>& items) {
  w->builder.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) w->builder.append(", ");
    Json_String(w, items[i]);
  }
  w->builder.push_back(']');
}

// A one-line member written only when the text is not empty.
void optional_string(Json_Writer* w, std::string_view name, const std::string& value, bool* first) {
  if (value.empty()) return;
  Json_InlineKey(w, name, first);
  Json_String(w, value);
}

void write_preset(Json_Writer* w, const Export_Preset& p) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "name", &first);
  Json_String(w, p.name);
  Json_InlineKey(w, "target", &first);
  Json_String(w, Export_TargetName(p.target));
  optional_string(w, "executable", p.executable, &first);
  optional_string(w, "output_dir", p.output_dir, &first);
  optional_string(w, "version", p.version, &first);
  optional_string(w, "icon", p.icon, &first);
  optional_string(w, "window_title", p.window_title, &first);
  // The size is written only when both dimensions are positive; a single positive one is dropped.
  if (p.window_width > 0 && p.window_height > 0) {
    Json_InlineKey(w, "window_width", &first);
    integer(w, p.window_width);
    Json_InlineKey(w, "window_height", &first);
    integer(w, p.window_height);
  }
  if (p.fullscreen != 0) {
    Json_InlineKey(w, "fullscreen", &first);
    // Maps the stored 1 to true and 2 to false.
    boolean(w, p.fullscreen == 1);
  }
  if (!p.include.empty()) {
    Json_InlineKey(w, "include", &first);
    string_array(w, p.include);
  }
  if (!p.exclude.empty()) {
    Json_InlineKey(w, "exclude", &first);
    string_array(w, p.exclude);
  }
  if (p.debug) {
    Json_InlineKey(w, "debug", &first);
    boolean(w, true);
  }
  w->builder.push_back('}');
}

void write_binding(Json_Writer* w, const Project_Binding& b) {
  bool first = true;
  w->builder.push_back('{');
  // The device word itself is the key, giving for example {"axis": "left_x", "positive": true,
  // "deadzone": 0.25}, the same shape Project_BindingFromJSON reads.
  Json_InlineKey(w, b.device, &first);
  Json_String(w, b.name);
  if (b.device == "axis") {
    Json_InlineKey(w, "positive", &first);
    boolean(w, b.positive);
    Json_InlineKey(w, "deadzone", &first);
    fixed2(w, b.deadzone);
  }
  w->builder.push_back('}');
}

void write_action(Json_Writer* w, const Input_Action_Config& a) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "name", &first);
  Json_String(w, a.name);
  Json_InlineKey(w, "bindings", &first);
  w->builder.push_back('[');
  for (size_t i = 0; i < a.bindings.size(); ++i) {
    if (i) w->builder.append(", ");
    write_binding(w, a.bindings[i]);
  }
  w->builder.append("]}");
}

void write_window(Json_Writer* w, const ProjectConfig* c) {
  bool first = true;
  w->builder.push_back('{');
  // Members of this object are written with Json_Key at the raised depth; the depth is lowered
  // before Json_NewLine so the closing brace lines up with the outer level.
  ++w->depth;
  Json_Key(w, "title", &first);
  Json_String(w, c->title);
  Json_Key(w, "width", &first);
  integer(w, c->width);
  Json_Key(w, "height", &first);
  integer(w, c->height);
  Json_Key(w, "virtual_width", &first);
  fixed2(w, c->virtual_width);
  Json_Key(w, "virtual_height", &first);
  fixed2(w, c->virtual_height);
  Json_Key(w, "target_fps", &first);
  integer(w, c->target_fps);
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

void write_video(Json_Writer* w, const ProjectConfig* c) {
  // This array sets the order of the members in the file; reading goes by key, so the order
  // differs from read_video without effect.
  const std::pair<std::string_view, bool> video[] = {
      {"fullscreen", c->fullscreen},       {"vsync", c->vsync},
      {"resizable", c->resizable},         {"msaa", c->msaa},
      {"high_dpi", c->high_dpi},           {"sharp_scaling", c->sharp_scaling},
      {"integer_scaling", c->integer_scaling}, {"pixel_snap", c->pixel_snap},
      {"smooth_camera", c->smooth_camera},
  };
  bool first = true;
  w->builder.push_back('{');
  for (const auto& [name, value] : video) {
    Json_InlineKey(w, name, &first);
    boolean(w, value);
  }
  w->builder.push_back('}');
}

void write_audio(Json_Writer* w, const ProjectConfig* c) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "master_volume", &first);
  fixed2(w, c->master_volume);
  Json_InlineKey(w, "music_volume", &first);
  fixed2(w, c->music_volume);
  Json_InlineKey(w, "sfx_volume", &first);
  fixed2(w, c->sfx_volume);
  if (!c->buses.empty()) {
    Json_InlineKey(w, "buses", &first);
    w->builder.append(c->buses);
  }
  w->builder.push_back('}');
}

void write_physics(Json_Writer* w, const ProjectConfig* c) {
  bool first = true;
  w->builder.push_back('{');
  ++w->depth;
  Json_Key(w, "gravity", &first);
  w->builder.push_back('[');
  fixed2(w, c->gravity.x);
  w->builder.append(", ");
  fixed2(w, c->gravity.y);
  w->builder.push_back(']');
  Json_Key(w, "debug_draw", &first);
  boolean(w, c->debug_draw);
  // Trailing empty layers are trimmed: with only layers 0 and 3 named, four entries are written, 1
  // and 2 as "", and read_physics puts the names back at the same indices.
  int lastLayer = -1;
  for (int i = 0; i < PROJECT_LAYER_COUNT; ++i) {
    if (!c->layers[(size_t)i].empty()) lastLayer = i;
  }
  if (lastLayer >= 0) {
    Json_Key(w, "layers", &first);
    w->builder.push_back('[');
    for (int i = 0; i <= lastLayer; ++i) {
      if (i) w->builder.append(", ");
      Json_String(w, c->layers[(size_t)i]);
    }
    w->builder.push_back(']');
  }
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

void write_export(Json_Writer* w, const Export_Settings& e) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "executable", &first);
  Json_String(w, e.executable);
  Json_InlineKey(w, "output_dir", &first);
  Json_String(w, e.output_dir);
  Json_InlineKey(w, "targets", &first);
  w->builder.push_back('[');
  bool firstTarget = true;
  // Targets are written in enum order, whatever order the file listed them in.
  for (int i = 0; i < EXPORT_TARGET_COUNT; ++i) {
    if (!(e.targets & Export_TargetBit((Export_Target)i))) continue;
    if (!firstTarget) w->builder.append(", ");
    firstTarget = false;
    Json_String(w, Export_TargetName((Export_Target)i));
  }
  w->builder.push_back(']');
  Json_InlineKey(w, "compress", &first);
  boolean(w, e.compress);
  Json_InlineKey(w, "include_font", &first);
  boolean(w, e.include_font);
  optional_string(w, "bundle_id", e.bundle_id, &first);
  optional_string(w, "macos_sign", e.macos_sign, &first);
  optional_string(w, "macos_notary_profile", e.macos_notary_profile, &first);
  if (!e.presets.empty()) {
    Json_InlineKey(w, "presets", &first);
    Json_LineArray(w, e.presets, write_preset);
  }
  w->builder.push_back('}');
}

// The rows that differ from the defaults, one per line.
void write_texture_imports(Json_Writer* w, const std::vector<Texture_Import_Entry>& rows) {
  bool first = true;
  w->builder.push_back('{');
  ++w->depth;
  for (const Texture_Import_Entry& t : rows) {
    // Default rows are skipped; the caller writes this object only when at least one row is not
    // default, so it never comes out empty.
    if (Texture_Import_IsDefault(t)) continue;
    Json_Key(w, t.path, &first);
    bool member = true;
    w->builder.push_back('{');
    Json_InlineKey(w, "filter", &member);
    Json_String(w, Texture_FilterName(t.filter));
    Json_InlineKey(w, "wrap", &member);
    Json_String(w, t.wrap == Texture_Wrap::Clamp ? "clamp" : "repeat");
    Json_InlineKey(w, "mipmaps", &member);
    boolean(w, t.mipmaps);
    w->builder.push_back('}');
  }
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

void write_global(Json_Writer* w, const Global_Script& global) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "name", &first);
  Json_String(w, global.name);
  Json_InlineKey(w, "script", &first);
  Json_String(w, global.script);
  w->builder.push_back('}');
}

}  // namespace

const char* Texture_FilterName(Texture_Filter f) {
  switch (f) {
    case Texture_Filter::Bilinear: return "bilinear";
    case Texture_Filter::Trilinear: return "trilinear";
    // The default branch also covers Point and any value outside the enum.
    default: return "point";
  }
}

bool Texture_Import_IsDefault(const Texture_Import_Entry& e) {
  // Matches the fallbacks of texture_imports_read, so an entry with missing options is treated as
  // default.
  return e.filter == Texture_Filter::Point && e.wrap == Texture_Wrap::Repeat && !e.mipmaps;
}

bool Project_BindingFromJSON(const JsonValue* object, Project_Binding* out) {
  static constexpr std::string_view DEVICES[] = {"key", "mouse", "button", "axis"};
  // Devices are tried in this fixed order and the first one with a non-empty name wins: {"key":
  // "space", "axis": "left_x"} gives a key binding.
  for (std::string_view device : DEVICES) {
    std::string_view name = sj_string(object, device, "");
    if (name.empty()) continue;
    Project_Binding b;
    b.device = std::string(device);
    b.name = std::string(name);
    if (device == "axis") {
      b.positive = sj_bool(object, "positive", false);
      float deadzone = 0.25f;
      // A missing or non-finite dead zone leaves the binding's default of 0.25.
      if (float_of(Json_Get(object, "deadzone"), &deadzone)) b.deadzone = deadzone;
    }
    *out = std::move(b);
    return true;
  }
  return false;
}

void Project_BindingWriteJSON(std::string* out, const Project_Binding& b) {
  // A fresh writer, so only this binding's text is appended to `out`.
  Json_Writer w;
  write_binding(&w, b);
  out->append(w.builder);
}

bool Project_ParseConfig(std::string_view text, ProjectConfig* config) {
  *config = ProjectConfig{};
  // The parsed tree lives in this arena and is freed on return, which is why every reader copies
  // values into std::string.
  std::pmr::monotonic_buffer_resource memory;
  JsonError error;
  const JsonValue* root = Json_Parse(text, &memory, &error);
  if (!root) {
    Log_Error("[ProjectParser] JSON parse error: %s", error.message.c_str());
    return false;
  }
  if (root->kind != JsonKind::Object) {
    Log_Error("[ProjectParser] Expected root JSON object");
    return false;
  }
  ProjectConfig* c = config;
  config_get_string(root, "name", &c->name);
  config_get_string(root, "version", &c->version);
  c->engine_version = string_or_empty(root, "engine_version");
  config_get_string(root, "initial_scene", &c->initial_scene);
  c->icon = string_or_empty(root, "icon");
  c->language = string_or_empty(root, "language");
  texture_imports_read(Json_Get(root, "texture_import"), &c->texture_import);
  read_window(Json_Get(root, "window"), c);
  read_video(Json_Get(root, "video"), c);
  read_audio(Json_Get(root, "audio"), c);
  const JsonValue* access = Json_Get(root, "accessibility");
  // An empty accessibility object is not stored, so it is not written back either.
  if (access && access->kind == JsonKind::Object && access->count > 0) c->accessibility = Json_Compact(access);
  read_input(Json_Get(root, "input"), c);
  read_export(Json_Get(root, "export"), &c->exportSettings);
  read_physics(Json_Get(root, "physics"), c);
  read_globals(Json_Get(root, "globals"), c);
  if (const JsonValue* scenes = sj_arr(root, "scenes")) {
    for (const JsonValue& s : *scenes) {
      if (s.kind == JsonKind::String) c->scenes.emplace_back(s.String());
    }
  }
  return true;
}

std::string Project_SerializeToJSON(const ProjectConfig* c) {
  if (!c) return "{}";
  Json_Writer writer;
  Json_Writer* w = &writer;
  w->builder.reserve(2048);
  bool first = true;
  w->builder.push_back('{');
  ++w->depth;
  auto top_string = [&](std::string_view name, std::string_view value) {
    Json_Key(w, name, &first);
    Json_String(w, value);
  };
  top_string("name", c->name);
  top_string("version", c->version);
  // The running engine's version is always written; the engine_version read from the file is not
  // used here.
  top_string("engine_version", TOVEK_VERSION);
  top_string("initial_scene", c->initial_scene);
  // Icon and language are left out when empty; reading them back gives the empty string through
  // string_or_empty.
  if (!c->icon.empty()) top_string("icon", c->icon);
  if (!c->language.empty()) top_string("language", c->language);
  Json_Key(w, "window", &first);
  write_window(w, c);
  Json_Key(w, "video", &first);
  write_video(w, c);
  Json_Key(w, "audio", &first);
  write_audio(w, c);
  if (!c->accessibility.empty()) {
    Json_Key(w, "accessibility", &first);
    w->builder.append(c->accessibility);
  }
  Json_Key(w, "physics", &first);
  write_physics(w, c);
  // The input section is written only when there are actions, as an object holding the single
  // "actions" array.
  if (!c->actions.empty()) {
    Json_Key(w, "input", &first);
    w->builder.append("{\"actions\": ");
    Json_LineArray(w, c->actions, write_action);
    w->builder.push_back('}');
  }
  Json_Key(w, "export", &first);
  write_export(w, c->exportSettings);
  bool anyImport = false;
  // The texture_import key is written only when some row differs from the defaults.
  for (const Texture_Import_Entry& t : c->texture_import) anyImport |= !Texture_Import_IsDefault(t);
  if (anyImport) {
    Json_Key(w, "texture_import", &first);
    write_texture_imports(w, c->texture_import);
  }
  if (!c->globals.empty()) {
    Json_Key(w, "globals", &first);
    Json_LineArray(w, c->globals, write_global);
  }
  // The scene list always spans lines, even when empty.
  Json_Key(w, "scenes", &first);
  // An empty list is written as a bracket, a line break and a closing bracket, not as "[]".
  if (c->scenes.empty()) {
    w->builder.push_back('[');
    Json_NewLine(w);
    w->builder.push_back(']');
  } else {
    Json_LineArray(w, c->scenes, [](Json_Writer* out, const std::string& scene) { Json_String(out, scene); });
  }
  --w->depth;
  Json_NewLine(w);
  w->builder.append("}\n");
  // The buffer is moved out rather than copied.
  return std::move(w->builder);
}

bool Project_SaveConfigToFile(const std::string& folder, const ProjectConfig* config) {
  if (!config) return false;
  std::string path = Path_Join(folder, "project.json");
  std::string error;
  // The write is atomic: on failure the previous project.json stays as it was and the error is
  // logged.
  if (!File_WriteAtomic(path, Project_SerializeToJSON(config), &error)) {
    Log_Error("[ProjectLoader] Could not save %s: %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// A null pointer gives a record of defaults.
ProjectConfig ProjectConfig_Clone(const ProjectConfig* config) { return config ? *config : ProjectConfig{}; }

void ProjectConfig_Destroy(ProjectConfig* config) {
  // Assigning a fresh record releases the owned strings and vectors and leaves the defaults in
  // place.
  if (config) *config = ProjectConfig{};
}
