/*
 * Keeps one global subtitle track and draws it over the scene. Subtitles_Show appends a line with
 * a new id, Subtitles_Update ages each line by the frame time and drops expired ones, and
 * Subtitles_Render stacks the lines upward from near the screen bottom, newest lowest. The Lua
 * functions wrap these calls. The service runs the update after the scene tree, draws over
 * everything, and resets the track at shutdown. Access settings decide whether dialogue lines and
 * captions show at all, and they scale the font.
 */
#include "engine/text/subtitles.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/core/game.h"
#include "engine/input/accessibility.h"
#include "engine/text/text_font.h"
#include "engine/lua54/lua_args.h"
#include "engine/core/services.h"

namespace {

// Shared by every function here; ids come from its nextId counter.
Subtitle_Track subs;

}  // namespace

Subtitle_Track& Subtitles_Track() { return subs; }

int64_t Subtitles_Show(const Access_Settings& access, std::string_view text,
                       std::string_view speaker, bool caption, Color color, float duration) {
  // Returns 0 for empty text, or when the matching access option is off: captions follow the
  // captions setting, dialogue lines the subtitles setting.
  if (text.empty() || (caption ? !access.captions : !access.subtitles)) return 0;
  while (subs.lines.size() >= SUBTITLE_MAX_LINES) subtitle_remove(0);
  // An all-zero colour means none was given, and each kind gets its own default.
  if (color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0)
    color = caption ? Color{170, 205, 255, 255} : Color{240, 240, 240, 255};
  if (!(duration >= 0.1f)) duration = 0.1f;  // NaN too
  Subtitle line;
  // Each line takes the next id. Ids are not reused until the track is replaced at shutdown.
  line.id = subs.nextId++;
  line.text = std::string(text);
  line.speaker = std::string(speaker);
  line.color = color;
  line.duration = duration;
  line.kind = caption ? Subtitle_Kind::Caption : Subtitle_Kind::Dialogue;
  subs.lines.push_back(std::move(line));
  return subs.lines.back().id;
}

void subtitle_remove(size_t position) {
  if (position < subs.lines.size()) subs.lines.erase(subs.lines.begin() + (long)position);
}

void Subtitles_Hide(int64_t id) {
  // Only the first line with that id is removed; an unknown id does nothing.
  for (size_t i = 0; i < subs.lines.size(); ++i) {
    if (subs.lines[i].id == id) {
      subtitle_remove(i);
      return;
    }
  }
}

float Subtitles_ReadingTime(std::string_view text) {
  // Fifteen visible characters per second plus 0.8 s, with a minimum of 1.5 s. For example, 30
  // characters give 30/15 + 0.8 = 2.8 s, while 5 characters give about 1.13 s, which is raised to
  // 1.5 s.
  return std::max(1.5f, (float)Text_PlainLength(text) / 15.0f + 0.8f);
}

void Subtitles_Clear() {
  for (size_t i = subs.lines.size(); i > 0; --i) subtitle_remove(i - 1);
  // Swapping with an empty vector frees the capacity as well.
  std::vector<Subtitle>().swap(subs.lines);
}

void Subtitles_Update(float dt) {
  // Walking backward keeps the indices of unvisited lines valid as expired ones are erased.
  for (size_t i = subs.lines.size(); i > 0; --i) {
    Subtitle& line = subs.lines[i - 1];
    line.elapsed += dt;
    if (line.elapsed >= line.duration) subtitle_remove(i - 1);
  }
}

namespace {

Vector2 screen_size(const GameContext* ctx) {
  return Game_VirtualSize(ctx ? ctx->game : nullptr);
}

}  // namespace

// One thirtieth of the virtual height, times the access scale; 720 high at scale 1 gives 24.
float Subtitles_FontSize(const GameContext* ctx) { return screen_size(ctx).y / 30 * Access_Of(ctx).subtitleScale; }

void Subtitles_Render(GameContext* ctx) {
  if (subs.lines.empty() || !IsWindowReady()) return;
  const Vector2 screen = screen_size(ctx);
  const Access_Settings& access = Access_Of(ctx);
  const float fs = Subtitles_FontSize(ctx);
  Text_Font* font = Text_GetFont("", fs, false, ctx);
  const float pad = 0.4f * fs;
  const float wrap = 0.8f * screen.x;
  float y = screen.y - 1.6f * fs;  // bottom of the newest text
  std::string shown;
  for (size_t i = subs.lines.size(); i > 0; --i) {
    const Subtitle& line = subs.lines[i - 1];
    shown.clear();
    // The speaker is prefixed as coloured markup, and any markup in the speaker or text is parsed
    // as well.
    if (!line.speaker.empty()) shown.append("[color=#facc15]").append(line.speaker).append(":[/color] ");
    shown.append(line.text);
    // Centred, and wrapped at 80% of the screen width.
    Text_LayoutResult r = Text_Layout(shown, line.color, fs, 1, true, wrap, 1.2f, Text_MeasureForLayout, font);
    const float top = y - r.extent.y;
    const float x = (screen.x - r.extent.x) * 0.5f;
    // The rounded background is drawn only when the opacity setting is positive.
    if (access.subtitleBackground > 0)
      DrawRectangleRounded(Rectangle{x - pad, top - pad, r.extent.x + 2 * pad, r.extent.y + 2 * pad}, 0.25f, 6,
                           ColorAlpha(BLACK, access.subtitleBackground));
    // Time 0 holds wave and shake effects still.
    Text_DrawGlyphs(font, r.glyphs.data(), r.glyphs.size(), -1, Vector2{x, top}, 0, 1, 0);
    // The next older line ends above this background, with an extra gap of 0.3 font sizes.
    y = top - pad - 0.3f * fs;
  }
}

// --- Script functions ---------------------------------------------------------

int lua_sub_show(lua_State* L) {
  // The options table in argument 2 is optional, and any of its fields may be missing.
  std::string text(Lua_TextOr(L, 1));
  std::string speaker;
  float duration = 0;
  bool caption = false;
  Color color{};
  if (lua_istable(L, 2)) {
    lua_getfield(L, 2, "speaker");
    speaker = Lua_TextOr(L, -1);
    lua_getfield(L, 2, "duration");
    duration = lua_type(L, -1) == LUA_TNUMBER ? (float)lua_tonumber(L, -1) : 0;
    lua_getfield(L, 2, "caption");
    caption = lua_toboolean(L, -1);
    // Pops the three fields together; the color table is then read while it sits at the top of the
    // stack.
    lua_pop(L, 3);
    if (lua_getfield(L, 2, "color") == LUA_TTABLE) {
      unsigned char c[4];
      for (int k = 0; k < 4; ++k) {
        lua_rawgeti(L, -1, k + 1);
        // A missing or non-numeric component reads as 255, and others are clamped to 0..255, with
        // NaN as 0; so {255, 0, 0} gives an opaque colour.
        double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 255;
        lua_pop(L, 1);
        v = std::isnan(v) ? 0 : v < 0 ? 0 : v > 255 ? 255 : v;
        c[k] = (unsigned char)v;
      }
      color = Color{c[0], c[1], c[2], c[3]};
    }
    lua_pop(L, 1);
  }
  // NaN is passed on as it is: the track raises it to its minimum.
  if (!(duration > 0) && !std::isnan(duration)) duration = Subtitles_ReadingTime(text);
  Game* game = Lua_GameOf(L);
  // Without a game, the settings Access_Of gives for a null context are used.
  const Access_Settings& access = game ? game->access : Access_Of(nullptr);
  // Pushes the new id, or 0 when nothing was shown.
  lua_pushinteger(L, Subtitles_Show(access, text, speaker, caption, color, duration));
  return 1;
}

int lua_sub_hide(lua_State* L) {
  // Integers are used as they are. A float counts only when it is whole and within int64 range, so
  // 3.0 hides id 3, while 2.5 leaves id 0 to be looked up.
  int64_t id = lua_isinteger(L, 1) ? lua_tointeger(L, 1) : 0;
  if (lua_type(L, 1) == LUA_TNUMBER && !lua_isinteger(L, 1)) {
    double d = lua_tonumber(L, 1);
    if (std::floor(d) == d && std::fabs(d) < 9e18) id = (int64_t)d;
  }
  Subtitles_Hide(id);
  return 0;
}

int lua_sub_clear(lua_State*) {
  Subtitles_Clear();
  return 0;
}

int lua_sub_count(lua_State* L) {
  lua_pushinteger(L, (lua_Integer)subs.lines.size());
  return 1;
}

// Subtitles are drawn over everything else.
const Engine_Service SUBTITLES_SERVICE{
    .name = "subtitles",
    .shutdown =
        [](Game*) {
          // Clearing empties the lines first; the fresh track then also resets the id counter.
          Subtitles_Clear();
          subs = Subtitle_Track{};  // the next game's ids start again
        },
    .afterTree = [](Scene*, GameContext*, float dt) { Subtitles_Update(dt); },
    .drawOver = Subtitles_Render,
};
