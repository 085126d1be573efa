/*
 * Reads, bounds and writes accessibility settings, applies the colour-vision filter, and gives
 * scripts access to the settings in force. Settings come from JSON over a set of defaults and are
 * then held to usable ranges by Access_Bound. Writing compares with defaults, so stored texts hold
 * only the differences. The filter keeps one shader and one render target in file-wide state:
 * Colorblind_Apply creates them on first use, recreates the target when the size changes, and
 * Colorblind_Release frees both. The script functions read and replace `game->access`, bounding
 * every change.
 */
#include "engine/input/accessibility.h"
#include "engine/core/services.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <memory_resource>

#include "engine/base/json_writer.h"
#include "engine/base/numbers.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/project/project_config.h"
#include "engine/project/save.h"
#include "engine/resources/owned_shader.h"
#include "engine/script/script_manager.h"

namespace {

// Indexed by the numeric value of Colorblind_Mode, so the order must follow the enum. The array's
// size also bounds the numeric modes accepted from JSON.
constexpr const char* MODE_NAMES[] = {"none", "protanopia", "deuteranopia", "tritanopia"};

// NaN fails every comparison, so it is tested first and replaced by `nanValue`.
float clamp_or(float v, float lo, float hi, float nanValue) {
  if (std::isnan(v)) return nanValue;
  return v < lo ? lo : v > hi ? hi : v;
}

// `!(v > 0)` catches 0, negatives and NaN alike. Example: 5 gives 3, 0.2 gives 0.5 and -1 gives 1.
float scale_bound(float v) {
  if (!(v > 0)) return 1.0f;  // also NaN
  return v < 0.5f ? 0.5f : v > 3.0f ? 3.0f : v;
}

// A missing member or a non-number leaves `*out` as it was. That is how defaults survive in
// Access_FromJSON.
void read_float(const JsonValue* object, std::string_view key, float* out) {
  const JsonValue* v = Json_Get(object, key);
  if (v && v->IsNumber()) *out = Float_Narrow(v->number);
}

// --- The colour-vision filter -------------------------------------------------

const char* FILTER_SHADER = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform int mode;
uniform float strength;
uniform int simulate;
out vec4 finalColor;
void main() {
  vec4 c = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
  vec3 rgb = c.rgb;
  float L = 17.8824 * rgb.r + 43.5161 * rgb.g + 4.11935 * rgb.b;
  float M = 3.45565 * rgb.r + 27.1554 * rgb.g + 3.86714 * rgb.b;
  float S = 0.0299566 * rgb.r + 0.184309 * rgb.g + 1.46709 * rgb.b;
  float l = L, m = M, s = S;
  if (mode == 1) l = 2.02344 * M - 2.52581 * S;
  else if (mode == 2) m = 0.494207 * L + 1.24827 * S;
  else if (mode == 3) s = -0.395913 * L + 0.801109 * M;
  vec3 sim;
  sim.r = 0.0809444479 * l - 0.130504409 * m + 0.116721066 * s;
  sim.g = -0.0102485335 * l + 0.0540193266 * m - 0.113614708 * s;
  sim.b = -0.000365296938 * l - 0.00412161469 * m + 0.693511405 * s;
  vec3 outColor;
  if (simulate == 1) {
    outColor = sim;
  } else {
    vec3 err = rgb - sim;
    outColor = rgb + vec3(0.0, 0.7 * err.r + err.g, 0.7 * err.r + err.b);
  }
  finalColor = vec4(clamp(rgb + (outColor - rgb) * strength, 0.0, 1.0), c.a);
}
)";

struct FilterShader {
  Owned_Shader shader;
  // Once this is set, a failed compile is not retried, and Colorblind_Apply draws without the
  // shader.
  bool loaded = false;  // compiling was tried (once: a failure draws unfiltered)
  int modeLoc = -1, strengthLoc = -1, simulateLoc = -1;
};

// Shared by Colorblind_Apply, Colorblind_HasTarget and Colorblind_Release. There is one filter
// target for the whole program.
FilterShader cbShader;
RenderTexture2D cbTarget{};

Game* game_of(lua_State* L) { return Lua_GameOf(L); }

// Lua's string conversion: strings and numbers; empty for anything else.
std::string lua_text(lua_State* L, int index) { return std::string(Lua_TextOr(L, index)); }

// On an unknown key nothing is pushed and false is returned, so the caller must push something
// itself to keep the Lua stack balanced.
bool access_push(lua_State* L, const Access_Settings& a, std::string_view key) {
  if (key == "ui_scale") lua_pushnumber(L, a.uiScale);
  else if (key == "colorblind") lua_pushstring(L, Colorblind_Name(a.colorblind));
  else if (key == "colorblind_strength") lua_pushnumber(L, a.colorblindStrength);
  else if (key == "colorblind_simulate") lua_pushboolean(L, a.simulate);
  else if (key == "subtitles") lua_pushboolean(L, a.subtitles);
  else if (key == "captions") lua_pushboolean(L, a.captions);
  else if (key == "subtitle_scale") lua_pushnumber(L, a.subtitleScale);
  else if (key == "subtitle_background") lua_pushnumber(L, a.subtitleBackground);
  else if (key == "screen_shake") lua_pushnumber(L, a.screenShake);
  else return false;
  return true;
}

// The same nine keys that access_push knows. lua_access_get_all sizes its table for nine.
constexpr const char* ACCESS_KEYS[] = {"ui_scale", "colorblind", "colorblind_strength",
                                       "colorblind_simulate", "subtitles", "captions",
                                       "subtitle_scale", "subtitle_background", "screen_shake"};

}  // namespace

// `ok` may be null. An empty name counts as a valid None with `*ok` true, while an unknown name
// gives None with `*ok` false.
Colorblind_Mode Colorblind_Parse(std::string_view name, bool* ok) {
  std::string lower = Text_Lower(name);
  if (ok) *ok = true;
  if (lower.empty() || lower == "none") return Colorblind_Mode::None;
  if (lower == "protanopia" || lower == "protan") return Colorblind_Mode::Protanopia;
  if (lower == "deuteranopia" || lower == "deutan") return Colorblind_Mode::Deuteranopia;
  if (lower == "tritanopia" || lower == "tritan") return Colorblind_Mode::Tritanopia;
  if (ok) *ok = false;
  return Colorblind_Mode::None;
}

// Any value outside the name table gives "none".
const char* Colorblind_Name(Colorblind_Mode mode) {
  unsigned i = (unsigned)mode;
  return i < std::size(MODE_NAMES) ? MODE_NAMES[i] : "none";
}

// Values are not bounded here, and callers pass the result through Access_Bound. A mode name that
// fails to parse becomes None, while an out-of-range number keeps the default mode.
Access_Settings Access_FromJSON(const JsonValue* object, const Access_Settings& defaults) {
  Access_Settings s = defaults;
  if (!object || object->kind != JsonKind::Object) return s;
  read_float(object, "ui_scale", &s.uiScale);
  if (const JsonValue* mode = Json_Get(object, "colorblind")) {
    if (mode->kind == JsonKind::String) {
      s.colorblind = Colorblind_Parse(mode->String(), nullptr);
    } else if (mode->IsNumber() && mode->number >= 0 && mode->number < (double)std::size(MODE_NAMES)) {
      s.colorblind = (Colorblind_Mode)(int)mode->number;
    }
  }
  read_float(object, "colorblind_strength", &s.colorblindStrength);
  Json_GetBool(object, "colorblind_simulate", &s.simulate);
  Json_GetBool(object, "subtitles", &s.subtitles);
  Json_GetBool(object, "captions", &s.captions);
  read_float(object, "subtitle_scale", &s.subtitleScale);
  read_float(object, "subtitle_background", &s.subtitleBackground);
  read_float(object, "screen_shake", &s.screenShake);
  return s;
}

const Access_Settings& Access_Of(const GameContext* ctx) {
  static const Access_Settings defaults{};
  // A function-level static, so the reference stays valid after the call when there is no game.
  return ctx && ctx->game ? ctx->game->access : defaults;
}

Access_Settings Access_Bound(Access_Settings s) {
  s.uiScale = scale_bound(s.uiScale);
  s.subtitleScale = scale_bound(s.subtitleScale);
  s.colorblindStrength = clamp_or(s.colorblindStrength, 0, 1, 0);
  s.subtitleBackground = clamp_or(s.subtitleBackground, 0, 1, 0);
  s.screenShake = clamp_or(s.screenShake, 0, 2, 0);
  // Catches enum values set from numbers outside the four modes.
  if ((unsigned)s.colorblind > (unsigned)Colorblind_Mode::Tritanopia) s.colorblind = Colorblind_Mode::None;
  return s;
}

Access_Settings Access_FromUserText(std::string_view text, const Access_Settings& defaults) {
  // The parse tree lives in this buffer and goes away on return. Access_Settings holds only
  // numbers and flags, so nothing in the result points into it.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = text.empty() ? nullptr : Json_Parse(text, &memory);
  // Here the defaults come back unbounded, while a parsed object is bounded.
  if (!root || root->kind != JsonKind::Object) return defaults;
  return Access_Bound(Access_FromJSON(root, defaults));
}

// Without `d` every member is written. Members always appear in the same order. Example: with a
// default `ui_scale` of 1 and a value of 1.004, the raw floats differ, so "ui_scale": 1.00 is
// written even though it prints like the default.
std::string Access_ToJSON(const Access_Settings& s, const Access_Settings* d) {
  std::string out = "{";
  bool first = true;
  auto piece = [&](const char* key, const std::string& value) {
    if (!first) out += ", ";
    first = false;
    out += "\"";
    out += key;
    out += "\": ";
    out += value;
  };
  // A NaN is always treated as different, because NaN never compares equal. Without `d`, the 0
  // passed in its place is never looked at.
  auto differs = [d](float a, float b) { return !d || std::isnan(a) || std::isnan(b) || a != b; };
  auto fixed = [](float v) {
    char text[64];
    // Two decimals are kept, so any finer difference from the value is lost in the text.
    std::snprintf(text, sizeof text, "%.2f", (double)v);
    return std::string(text);
  };
  auto boolean = [](bool v) { return std::string(v ? "true" : "false"); };
  if (differs(s.uiScale, d ? d->uiScale : 0)) piece("ui_scale", fixed(s.uiScale));
  if (!d || s.colorblind != d->colorblind) {
    std::string name;
    Json_String(&name, Colorblind_Name(s.colorblind));
    piece("colorblind", name);
  }
  if (differs(s.colorblindStrength, d ? d->colorblindStrength : 0))
    piece("colorblind_strength", fixed(s.colorblindStrength));
  if (!d || s.simulate != d->simulate) piece("colorblind_simulate", boolean(s.simulate));
  if (!d || s.subtitles != d->subtitles) piece("subtitles", boolean(s.subtitles));
  if (!d || s.captions != d->captions) piece("captions", boolean(s.captions));
  if (differs(s.subtitleScale, d ? d->subtitleScale : 0)) piece("subtitle_scale", fixed(s.subtitleScale));
  if (differs(s.subtitleBackground, d ? d->subtitleBackground : 0))
    piece("subtitle_background", fixed(s.subtitleBackground));
  if (differs(s.screenShake, d ? d->screenShake : 0)) piece("screen_shake", fixed(s.screenShake));
  out += "}";
  return out;
}

Access_Settings ProjectConfig_Accessibility(const ProjectConfig* config) {
  Access_Settings builtin;
  // With no project text, the built-in defaults are still bounded, as on the parsing path.
  if (!config || config->accessibility.empty()) return Access_Bound(builtin);
  return Access_FromUserText(config->accessibility, builtin);
}

void ProjectConfig_SetAccessibility(ProjectConfig* config, const Access_Settings& settings) {
  if (!config) return;
  Access_Settings builtin;
  // The settings are bounded before comparing, so an out-of-range value that bounds to a default
  // is not stored.
  std::string text = Access_ToJSON(Access_Bound(settings), &builtin);
  // "{}" is kept as empty text, which ProjectConfig_Accessibility reads back as the built-in
  // defaults.
  config->accessibility = text == "{}" ? std::string() : text;
}

// --- The filter ---------------------------------------------------------------

Texture2D Colorblind_Apply(Texture2D source, Colorblind_Mode mode, float strength, bool simulate) {
  // Returns the source untouched for mode None, for a texture with id 0, or without a window. In
  // those cases no target is created.
  if (mode == Colorblind_Mode::None || source.id == 0 || !IsWindowReady()) return source;
  // Only one size is kept, so alternating between two source sizes recreates the target on every
  // call.
  if (cbTarget.id != 0 &&
      (cbTarget.texture.width != source.width || cbTarget.texture.height != source.height)) {
    UnloadRenderTexture(cbTarget);
    cbTarget = RenderTexture2D{};
  }
  if (cbTarget.id == 0) cbTarget = LoadRenderTexture(source.width, source.height);
  BeginTextureMode(cbTarget);
  ClearBackground(Color{0, 0, 0, 0});
  // Compiling is delayed to the first filtered draw, which happens inside texture mode with a
  // window present.
  if (!cbShader.loaded) {
    cbShader.loaded = true;
    if (cbShader.shader.LoadFragment(FILTER_SHADER)) {
      const Shader& s = cbShader.shader.Get();
      cbShader.modeLoc = GetShaderLocation(s, "mode");
      cbShader.strengthLoc = GetShaderLocation(s, "strength");
      cbShader.simulateLoc = GetShaderLocation(s, "simulate");
    }
  }
  bool shaded = cbShader.shader.Valid();
  if (shaded) {
    const Shader& s = cbShader.shader.Get();
    int m = (int)mode, sim = simulate ? 1 : 0;
    SetShaderValue(s, cbShader.modeLoc, &m, SHADER_UNIFORM_INT);
    SetShaderValue(s, cbShader.strengthLoc, &strength, SHADER_UNIFORM_FLOAT);
    SetShaderValue(s, cbShader.simulateLoc, &sim, SHADER_UNIFORM_INT);
    BeginShaderMode(s);
  }
  // The negative source height draws the texture flipped vertically into the target.
  DrawTextureRec(source, Rectangle{0, 0, (float)source.width, -(float)source.height}, Vector2{0, 0},
                 WHITE);
  if (shaded) EndShaderMode();
  EndTextureMode();
  // This texture belongs to the shared target. The next call draws over it, and a size change or
  // Colorblind_Release frees it.
  return cbTarget.texture;
}

bool Colorblind_HasTarget() { return cbTarget.id != 0; }

void Colorblind_Release() {
  cbShader = FilterShader{};  // the shader with the rest
  // Without a window the target record is only cleared. After release, the next Colorblind_Apply
  // compiles and creates everything again.
  if (cbTarget.id != 0 && IsWindowReady()) UnloadRenderTexture(cbTarget);
  cbTarget = RenderTexture2D{};
}

// --- Script functions ---------------------------------------------------------

int lua_access_get(lua_State* L) {
  Game* game = game_of(L);
  std::string key = lua_text(L, 1);
  // Both a missing game and an unknown key give nil.
  if (!game || !access_push(L, game->access, key)) lua_pushnil(L);
  return 1;
}

int lua_access_set(lua_State* L) {
  Game* game = game_of(L);
  std::string key = lua_text(L, 1);
  // Both forms of argument 2 are read whatever the key is. A non-number gives 0, and for the flag
  // only nil and false count as false, so 0 sets a flag to true.
  float number = (float)lua_tonumber(L, 2);
  bool flag = lua_toboolean(L, 2);
  if (!game) {
    lua_pushboolean(L, false);
    return 1;
  }
  Access_Settings a = game->access;
  bool known = true;
  if (key == "ui_scale") a.uiScale = number;
  else if (key == "colorblind_strength") a.colorblindStrength = number;
  else if (key == "subtitle_scale") a.subtitleScale = number;
  else if (key == "subtitle_background") a.subtitleBackground = number;
  else if (key == "screen_shake") a.screenShake = number;
  else if (key == "colorblind_simulate") a.simulate = flag;
  else if (key == "subtitles") a.subtitles = flag;
  else if (key == "captions") a.captions = flag;
  else if (key == "colorblind") a.colorblind = Colorblind_Parse(lua_text(L, 2), &known);
  else known = false;
  // A bad colour mode name ends here too, with the key in the warning, and the settings in force
  // stay unchanged.
  if (!known) {
    Script_Problem(SCRIPT_WARNING, "Accessibility.set: unknown setting or value '%s'", key.c_str());
    lua_pushboolean(L, false);
    return 1;
  }
  // Every change is bounded: setting "ui_scale" to 10 stores 3.
  game->access = Access_Bound(a);
  lua_pushboolean(L, true);
  return 1;
}

int lua_access_get_all(lua_State* L) {
  Game* game = game_of(L);
  lua_createtable(L, 0, 9);
  // Without a game the table is returned empty.
  if (!game) return 1;
  for (const char* key : ACCESS_KEYS) {
    access_push(L, game->access, key);
    lua_setfield(L, -2, key);
  }
  return 1;
}

int lua_access_save(lua_State* L) {
  Game* game = game_of(L);
  // Only the differences from the project's defaults are saved. The result is false without a game
  // or when writing fails.
  bool ok = game && Save_WriteUserFile("accessibility.json",
                                       Access_ToJSON(game->access, &game->accessDefaults));
  lua_pushboolean(L, ok);
  return 1;
}

int lua_access_reset(lua_State* L) {
  // Resetting changes only the settings in force. The saved file stays as it was until
  // lua_access_save runs again.
  if (Game* game = game_of(L)) game->access = game->accessDefaults;
  return 0;
}

// The game record's two sets of settings (the project's defaults and those in
// force) are made and freed by this row.
const Engine_Service ACCESSIBILITY_SERVICE{
    .name = "accessibility",
    .newState = []() -> void* { return new Access_Settings(); },
    .deleteState = [](void* state) { delete static_cast<Access_Settings*>(state); },
};
