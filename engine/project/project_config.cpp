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

TOVEK_ENUM(Texture_Filter, TOVEK_MEMBER(Texture_Filter, Point), TOVEK_MEMBER(Texture_Filter, Bilinear),
           TOVEK_MEMBER(Texture_Filter, Trilinear))
TOVEK_ENUM(Texture_Wrap, TOVEK_MEMBER(Texture_Wrap, Repeat), TOVEK_MEMBER(Texture_Wrap, Clamp))

namespace {

// --- Reading ---------------------------------------------------------------

bool get_string(const JsonValue* object, std::string_view key, std::string* out) {
  const JsonValue* v = Json_Get(object, key);
  if (!v || v->kind != JsonKind::String) return false;
  *out = std::string(v->String());
  return true;
}

// A string member, else the empty string.
std::string string_or_empty(const JsonValue* object, std::string_view key) {
  std::string out;
  get_string(object, key, &out);
  return out;
}

void get_bool(const JsonValue* object, std::string_view key, bool* out) { Json_GetBool(object, key, out); }

void get_int(const JsonValue* object, std::string_view key, int64_t* out) { *out = sj_int(object, key, *out); }

// A finite number as a float; infinities and NaN leave the field alone, since
// they cannot be written back as JSON.
bool float_of(const JsonValue* v, float* out) {
  if (!v || !v->IsNumber() || !std::isfinite(v->number)) return false;
  *out = Float_Narrow(v->number);
  return true;
}

void get_float(const JsonValue* object, std::string_view key, float* out) { float_of(Json_Get(object, key), out); }

void str_list(const JsonValue* object, std::string_view key, std::vector<std::string>* out) {
  const JsonValue* array = sj_arr(object, key);
  if (!array) return;
  for (const JsonValue& v : *array) {
    if (v.kind == JsonKind::String && v.count > 0) out->emplace_back(v.String());
  }
}

void texture_imports_read(const JsonValue* table, std::vector<Texture_Import_Entry>* out) {
  if (!table || table->kind != JsonKind::Object) return;
  for (uint32_t i = 0; i < table->count; ++i) {
    const JsonMember& m = table->Members()[i];
    if (m.value.kind != JsonKind::Object) continue;
    Texture_Import_Entry entry;
    entry.path = std::string(m.key);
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
    if (target.empty() || !Export_TargetFromName(target, &preset.target)) continue;
    preset.name = string_or_empty(&element, "name");
    if (preset.name.empty()) preset.name = Export_TargetName(preset.target);
    preset.executable = string_or_empty(&element, "executable");
    preset.output_dir = string_or_empty(&element, "output_dir");
    preset.version = string_or_empty(&element, "version");
    preset.icon = string_or_empty(&element, "icon");
    preset.window_title = string_or_empty(&element, "window_title");
    float size = 0;
    if (float_of(Json_Get(&element, "window_width"), &size)) preset.window_width = Float_ToInt64Saturated(size);
    size = 0;
    if (float_of(Json_Get(&element, "window_height"), &size)) preset.window_height = Float_ToInt64Saturated(size);
    preset.debug = sj_bool(&element, "debug", false);
    const JsonValue* fullscreen = Json_Get(&element, "fullscreen");
    if (fullscreen && fullscreen->kind == JsonKind::Bool) preset.fullscreen = fullscreen->boolean ? 1 : 2;
    str_list(&element, "include", &preset.include);
    str_list(&element, "exclude", &preset.exclude);
    out->push_back(std::move(preset));
  }
}

void read_window(const JsonValue* window, ProjectConfig* c) {
  if (!window || window->kind != JsonKind::Object) return;
  get_string(window, "title", &c->title);
  get_int(window, "width", &c->width);
  get_int(window, "height", &c->height);
  get_float(window, "virtual_width", &c->virtual_width);
  get_float(window, "virtual_height", &c->virtual_height);
  get_int(window, "target_fps", &c->target_fps);
}

void read_video(const JsonValue* video, ProjectConfig* c) {
  if (!video || video->kind != JsonKind::Object) return;
  get_bool(video, "fullscreen", &c->fullscreen);
  get_bool(video, "sharp_scaling", &c->sharp_scaling);
  get_bool(video, "integer_scaling", &c->integer_scaling);
  get_bool(video, "pixel_snap", &c->pixel_snap);
  get_bool(video, "smooth_camera", &c->smooth_camera);
  get_bool(video, "vsync", &c->vsync);
  get_bool(video, "resizable", &c->resizable);
  get_bool(video, "msaa", &c->msaa);
  get_bool(video, "high_dpi", &c->high_dpi);
}

void read_audio(const JsonValue* audio, ProjectConfig* c) {
  if (!audio || audio->kind != JsonKind::Object) return;
  get_float(audio, "master_volume", &c->master_volume);
  get_float(audio, "music_volume", &c->music_volume);
  get_float(audio, "sfx_volume", &c->sfx_volume);
  if (const JsonValue* buses = Json_Get(audio, "buses")) c->buses = Json_Compact(buses);
}

void read_input(const JsonValue* input, ProjectConfig* c) {
  const JsonValue* actions = sj_arr(input, "actions");
  if (!actions) return;
  for (const JsonValue& element : *actions) {
    if (element.kind != JsonKind::Object) continue;
    std::string_view name = sj_string(&element, "name", "");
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
  get_bool(e, "compress", &s->compress);
  get_bool(e, "include_font", &s->include_font);
  presets_parse(Json_Get(e, "presets"), &s->presets);
  if (const JsonValue* targets = sj_arr(e, "targets")) {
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
  if (gravity && gravity->count >= 2) {
    float_of(&gravity->Items()[0], &c->gravity.x);
    float_of(&gravity->Items()[1], &c->gravity.y);
  }
  get_bool(physics, "debug_draw", &c->debug_draw);
  if (const JsonValue* layers = sj_arr(physics, "layers")) {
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
    if (name.empty() || script.empty()) continue;
    c->globals.push_back(Global_Script{std::string(name), std::string(script)});
  }
}

// --- Writing ---------------------------------------------------------------

void jstr(std::string* out, std::string_view text) { Json_String(out, text); }

void fixed2(std::string* out, float value) {
  if (!std::isfinite(value)) value = 0;  // keeps the document readable
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.2f", (double)value);
  out->append(buffer, (size_t)n);
}

void integer(std::string* out, int64_t value) { out->append(std::to_string(value)); }
void boolean(std::string* out, bool value) { out->append(value ? "true" : "false"); }

// `, "key": ` (without the comma for the first member of a one-line object).
void key(std::string* out, std::string_view name, bool first = false) {
  if (!first) out->append(", ");
  out->push_back('"');
  out->append(name);
  out->append("\": ");
}

void line_key(std::string* out, std::string_view name, int indent) {
  out->append((size_t)indent, ' ');
  out->push_back('"');
  out->append(name);
  out->append("\": ");
}

void string_array(std::string* out, const std::vector<std::string>& items) {
  out->push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out->append(", ");
    Json_String(out, items[i]);
  }
  out->push_back(']');
}

void presets_write(std::string* out, const std::vector<Export_Preset>& presets) {
  out->append(", \"presets\": [");
  for (size_t i = 0; i < presets.size(); ++i) {
    const Export_Preset& p = presets[i];
    if (i) out->push_back(',');
    out->append("\n    {");
    key(out, "name", true);
    Json_String(out, p.name);
    key(out, "target");
    Json_String(out, Export_TargetName(p.target));
    auto optional = [&](std::string_view name, const std::string& value) {
      if (value.empty()) return;
      key(out, name);
      Json_String(out, value);
    };
    optional("executable", p.executable);
    optional("output_dir", p.output_dir);
    optional("version", p.version);
    optional("icon", p.icon);
    optional("window_title", p.window_title);
    if (p.window_width > 0 && p.window_height > 0) {
      key(out, "window_width");
      integer(out, p.window_width);
      key(out, "window_height");
      integer(out, p.window_height);
    }
    if (p.fullscreen != 0) {
      key(out, "fullscreen");
      boolean(out, p.fullscreen == 1);
    }
    if (!p.include.empty()) {
      key(out, "include");
      string_array(out, p.include);
    }
    if (!p.exclude.empty()) {
      key(out, "exclude");
      string_array(out, p.exclude);
    }
    if (p.debug) {
      key(out, "debug");
      boolean(out, true);
    }
    out->push_back('}');
  }
  out->append("\n  ]");
}

}  // namespace

const char* Texture_FilterName(Texture_Filter f) {
  switch (f) {
    case Texture_Filter::Bilinear: return "bilinear";
    case Texture_Filter::Trilinear: return "trilinear";
    default: return "point";
  }
}

bool Texture_Import_IsDefault(const Texture_Import_Entry& e) {
  return e.filter == Texture_Filter::Point && e.wrap == Texture_Wrap::Repeat && !e.mipmaps;
}

bool Project_BindingFromJSON(const JsonValue* object, Project_Binding* out) {
  static constexpr std::string_view DEVICES[] = {"key", "mouse", "button", "axis"};
  for (std::string_view device : DEVICES) {
    std::string_view name = sj_string(object, device, "");
    if (name.empty()) continue;
    Project_Binding b;
    b.device = std::string(device);
    b.name = std::string(name);
    if (device == "axis") {
      b.positive = sj_bool(object, "positive", false);
      float deadzone = 0.25f;
      if (float_of(Json_Get(object, "deadzone"), &deadzone)) b.deadzone = deadzone;
    }
    *out = std::move(b);
    return true;
  }
  return false;
}

void Project_BindingWriteJSON(std::string* out, const Project_Binding& b) {
  out->push_back('{');
  key(out, b.device, true);
  Json_String(out, b.name);
  if (b.device == "axis") {
    key(out, "positive");
    boolean(out, b.positive);
    key(out, "deadzone");
    fixed2(out, b.deadzone);
  }
  out->push_back('}');
}

bool Project_ParseConfig(std::string_view text, ProjectConfig* config) {
  *config = ProjectConfig{};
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
  get_string(root, "name", &c->name);
  get_string(root, "version", &c->version);
  c->engine_version = string_or_empty(root, "engine_version");
  get_string(root, "initial_scene", &c->initial_scene);
  c->icon = string_or_empty(root, "icon");
  c->language = string_or_empty(root, "language");
  texture_imports_read(Json_Get(root, "texture_import"), &c->texture_import);
  read_window(Json_Get(root, "window"), c);
  read_video(Json_Get(root, "video"), c);
  read_audio(Json_Get(root, "audio"), c);
  const JsonValue* access = Json_Get(root, "accessibility");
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
  std::string out;
  out.reserve(2048);
  out.append("{\n");
  auto top_string = [&](std::string_view name, const std::string& value) {
    line_key(&out, name, 2);
    jstr(&out, value);
    out.append(",\n");
  };
  top_string("name", c->name);
  top_string("version", c->version);
  top_string("engine_version", TOVEK_VERSION);
  top_string("initial_scene", c->initial_scene);
  if (!c->icon.empty()) top_string("icon", c->icon);
  if (!c->language.empty()) top_string("language", c->language);

  out.append("  \"window\": {\n");
  line_key(&out, "title", 4);
  jstr(&out, c->title);
  out.append(",\n");
  line_key(&out, "width", 4);
  integer(&out, c->width);
  out.append(",\n");
  line_key(&out, "height", 4);
  integer(&out, c->height);
  out.append(",\n");
  line_key(&out, "virtual_width", 4);
  fixed2(&out, c->virtual_width);
  out.append(",\n");
  line_key(&out, "virtual_height", 4);
  fixed2(&out, c->virtual_height);
  out.append(",\n");
  line_key(&out, "target_fps", 4);
  integer(&out, c->target_fps);
  out.append("\n  },\n");

  out.append("  \"video\": {");
  const std::pair<std::string_view, bool> video[] = {
      {"fullscreen", c->fullscreen},       {"vsync", c->vsync},
      {"resizable", c->resizable},         {"msaa", c->msaa},
      {"high_dpi", c->high_dpi},           {"sharp_scaling", c->sharp_scaling},
      {"integer_scaling", c->integer_scaling}, {"pixel_snap", c->pixel_snap},
      {"smooth_camera", c->smooth_camera},
  };
  for (size_t i = 0; i < std::size(video); ++i) {
    key(&out, video[i].first, i == 0);
    boolean(&out, video[i].second);
  }
  out.append("},\n");

  out.append("  \"audio\": {");
  key(&out, "master_volume", true);
  fixed2(&out, c->master_volume);
  key(&out, "music_volume");
  fixed2(&out, c->music_volume);
  key(&out, "sfx_volume");
  fixed2(&out, c->sfx_volume);
  if (!c->buses.empty()) {
    key(&out, "buses");
    out.append(c->buses);
  }
  out.append("},\n");

  if (!c->accessibility.empty()) {
    line_key(&out, "accessibility", 2);
    out.append(c->accessibility);
    out.append(",\n");
  }

  out.append("  \"physics\": {\n");
  line_key(&out, "gravity", 4);
  out.push_back('[');
  fixed2(&out, c->gravity.x);
  out.append(", ");
  fixed2(&out, c->gravity.y);
  out.append("],\n");
  line_key(&out, "debug_draw", 4);
  boolean(&out, c->debug_draw);
  int lastLayer = -1;
  for (int i = 0; i < PROJECT_LAYER_COUNT; ++i) {
    if (!c->layers[(size_t)i].empty()) lastLayer = i;
  }
  if (lastLayer >= 0) {
    out.append(",\n");
    line_key(&out, "layers", 4);
    out.push_back('[');
    for (int i = 0; i <= lastLayer; ++i) {
      if (i) out.append(", ");
      jstr(&out, c->layers[(size_t)i]);
    }
    out.push_back(']');
  }
  out.append("\n  },\n");

  if (!c->actions.empty()) {
    out.append("  \"input\": {\"actions\": [\n");
    for (size_t i = 0; i < c->actions.size(); ++i) {
      const Input_Action_Config& a = c->actions[i];
      out.append("    {");
      key(&out, "name", true);
      jstr(&out, a.name);
      key(&out, "bindings");
      out.push_back('[');
      for (size_t b = 0; b < a.bindings.size(); ++b) {
        if (b) out.append(", ");
        Project_BindingWriteJSON(&out, a.bindings[b]);
      }
      out.append("]}");
      if (i + 1 < c->actions.size()) out.push_back(',');
      out.push_back('\n');
    }
    out.append("  ]},\n");
  }

  const Export_Settings& e = c->exportSettings;
  out.append("  \"export\": {");
  key(&out, "executable", true);
  jstr(&out, e.executable);
  key(&out, "output_dir");
  jstr(&out, e.output_dir);
  key(&out, "targets");
  out.push_back('[');
  bool firstTarget = true;
  for (int i = 0; i < EXPORT_TARGET_COUNT; ++i) {
    if (!(e.targets & Export_TargetBit((Export_Target)i))) continue;
    if (!firstTarget) out.append(", ");
    firstTarget = false;
    out.push_back('"');
    out.append(Export_TargetName((Export_Target)i));
    out.push_back('"');
  }
  out.push_back(']');
  key(&out, "compress");
  boolean(&out, e.compress);
  key(&out, "include_font");
  boolean(&out, e.include_font);
  auto optional = [&](std::string_view name, const std::string& value) {
    if (value.empty()) return;
    key(&out, name);
    jstr(&out, value);
  };
  optional("bundle_id", e.bundle_id);
  optional("macos_sign", e.macos_sign);
  optional("macos_notary_profile", e.macos_notary_profile);
  if (!e.presets.empty()) presets_write(&out, e.presets);
  out.append("},\n");

  bool anyImport = false;
  for (const Texture_Import_Entry& t : c->texture_import) anyImport |= !Texture_Import_IsDefault(t);
  if (anyImport) {
    out.append("  \"texture_import\": {");
    bool first = true;
    for (const Texture_Import_Entry& t : c->texture_import) {
      if (Texture_Import_IsDefault(t)) continue;
      out.append(first ? "\n    " : ",\n    ");
      first = false;
      Json_String(&out, t.path);
      out.append(": {");
      key(&out, "filter", true);
      out.push_back('"');
      out.append(Texture_FilterName(t.filter));
      out.push_back('"');
      key(&out, "wrap");
      out.append(t.wrap == Texture_Wrap::Clamp ? "\"clamp\"" : "\"repeat\"");
      key(&out, "mipmaps");
      boolean(&out, t.mipmaps);
      out.push_back('}');
    }
    out.append("\n  },\n");
  }

  if (!c->globals.empty()) {
    out.append("  \"globals\": [");
    for (size_t i = 0; i < c->globals.size(); ++i) {
      out.append(i ? ",\n    {" : "\n    {");
      key(&out, "name", true);
      jstr(&out, c->globals[i].name);
      key(&out, "script");
      jstr(&out, c->globals[i].script);
      out.push_back('}');
    }
    out.append("\n  ],\n");
  }

  out.append("  \"scenes\": [");
  for (size_t i = 0; i < c->scenes.size(); ++i) {
    out.append(i ? ",\n    " : "\n    ");
    jstr(&out, c->scenes[i]);
  }
  out.append("\n  ]\n}\n");
  return out;
}

bool Project_SaveConfigToFile(const std::string& folder, const ProjectConfig* config) {
  if (!config) return false;
  std::string path = Path_Join(folder, "project.json");
  std::string error;
  if (!File_WriteAtomic(path, Project_SerializeToJSON(config), &error)) {
    Log_Error("[ProjectLoader] Could not save %s: %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

ProjectConfig ProjectConfig_Clone(const ProjectConfig* config) { return config ? *config : ProjectConfig{}; }

void ProjectConfig_Destroy(ProjectConfig* config) {
  if (config) *config = ProjectConfig{};
}
