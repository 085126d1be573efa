#pragma once
// Accessibility settings: the project's defaults and the player's own, kept
// by the game (`accessDefaults`, `access`) for the UI, subtitles and camera,
// their JSON form, and the colour-vision filter.

#include <raylib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/json.h"

struct ProjectConfig;
struct lua_State;

enum class Colorblind_Mode : uint8_t { None, Protanopia, Deuteranopia, Tritanopia };

struct Access_Settings {
  float uiScale = 1.0f;
  Colorblind_Mode colorblind = Colorblind_Mode::None;
  float colorblindStrength = 1.0f;
  bool simulate = false;
  bool subtitles = true;
  bool captions = false;
  float subtitleScale = 1.0f;
  float subtitleBackground = 0.6f;
  float screenShake = 1.0f;
};

// "none" (or empty), "protanopia"/"protan", "deuteranopia"/"deutan",
// "tritanopia"/"tritan" in any case; anything else gives None and false.
Colorblind_Mode Colorblind_Parse(std::string_view name, bool* ok);
const char* Colorblind_Name(Colorblind_Mode mode);

// The members of an accessibility object ("ui_scale", "colorblind" as a name
// or a number, "colorblind_strength", "colorblind_simulate", "subtitles",
// "captions", "subtitle_scale", "subtitle_background", "screen_shake") over
// `defaults`; missing members keep the default, an unknown mode name gives
// None.
Access_Settings Access_FromJSON(const JsonValue* object, const Access_Settings& defaults);
// Keeps every value usable: the scales become 1 when not above 0 and are
// otherwise held to 0.5 .. 3; strength and subtitle background to 0 .. 1,
// screen shake to 0 .. 2 (NaN becomes 0).
Access_Settings Access_Bound(Access_Settings settings);

struct GameContext;
// The settings in force for a running game; the defaults without one.
const Access_Settings& Access_Of(const GameContext* ctx);
// A player's own accessibility text over the project's defaults, bounded the
// same way; the defaults when the text is not an object.
Access_Settings Access_FromUserText(std::string_view text, const Access_Settings& defaults);
// One-line JSON object of the settings; with `defaults`, only the members
// that differ from them ("{}" when none do).
std::string Access_ToJSON(const Access_Settings& settings, const Access_Settings* defaults);
// The project's accessibility defaults, bounded.
Access_Settings ProjectConfig_Accessibility(const ProjectConfig* config);
// Stores the settings in the project record: only what differs from the
// built-in defaults, nothing when nothing does.
void ProjectConfig_SetAccessibility(ProjectConfig* config, const Access_Settings& settings);

// Draws a texture through the colour-vision filter into a kept render
// target and gives the target's texture; the source itself for mode None or
// without a window. Strength 0 leaves the picture as it is.
Texture2D Colorblind_Apply(Texture2D source, Colorblind_Mode mode, float strength, bool simulate);
// Whether the filter holds a render target now.
bool Colorblind_HasTarget();
// Releases the filter's shader and target (at the game's end).
void Colorblind_Release();

int lua_access_get(lua_State* L);
int lua_access_set(lua_State* L);
int lua_access_get_all(lua_State* L);
int lua_access_save(lua_State* L);
int lua_access_reset(lua_State* L);
