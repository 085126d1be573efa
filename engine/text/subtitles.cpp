#include "engine/text/subtitles.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"

namespace {

Subtitle_Track subs;

bool is_colour_name(std::string_view v) {
  static constexpr std::string_view NAMES[] = {"red",   "blue",  "gray",   "grey",  "white",
                                               "black", "green", "yellow", "orange", "purple"};
  for (std::string_view n : NAMES)
    if (v == n) return true;
  return false;
}

bool is_hex_colour(std::string_view v) {
  if (!v.empty() && v[0] == '#') v.remove_prefix(1);
  if (v.size() != 6 && v.size() != 8) return false;
  for (char c : v)
    if (!std::isxdigit((unsigned char)c)) return false;
  return true;
}

// Whether a bracket tag (without its brackets) is one the markup knows.
bool known_tag(std::string_view tag) {
  if (tag.empty()) return false;
  if (tag[0] == '/') return true;
  if (tag.size() >= 6 && tag.substr(0, 6) == "color=") {
    std::string value(tag.substr(6));
    for (char& c : value) c = (char)std::tolower((unsigned char)c);
    return is_colour_name(value) || is_hex_colour(value);
  }
  if (tag.size() >= 5 && tag.substr(0, 5) == "size=") {
    std::string number(tag.substr(5));
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    return !number.empty() && end && *end == '\0';
  }
  return tag == "wave" || tag == "shake";
}

size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

Subtitle_Track& Subtitles_Track() { return subs; }

int64_t Subtitles_Show(const Access_Settings& access, std::string_view text,
                       std::string_view speaker, bool caption, Color color, float duration) {
  if (text.empty() || (caption ? !access.captions : !access.subtitles)) return 0;
  while (subs.lines.size() >= SUBTITLE_MAX_LINES) subtitle_remove(0);
  if (color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0)
    color = caption ? Color{170, 205, 255, 255} : Color{240, 240, 240, 255};
  if (!(duration >= 0.1f)) duration = 0.1f;  // NaN too
  Subtitle line;
  line.id = subs.nextId++;
  line.text = std::string(text);
  line.speaker = std::string(speaker);
  line.color = color;
  line.duration = duration;
  line.kind = caption ? Subtitle_Kind::Caption : Subtitle_Kind::Spoken;
  subs.lines.push_back(std::move(line));
  return subs.lines.back().id;
}

void subtitle_remove(size_t position) {
  if (position < subs.lines.size()) subs.lines.erase(subs.lines.begin() + (long)position);
}

void Subtitles_Clear() {
  for (size_t i = subs.lines.size(); i > 0; --i) subtitle_remove(i - 1);
  std::vector<Subtitle>().swap(subs.lines);
}

void Subtitles_Update(float dt) {
  for (size_t i = subs.lines.size(); i > 0; --i) {
    Subtitle& line = subs.lines[i - 1];
    line.elapsed += dt;
    if (line.elapsed >= line.duration) subtitle_remove(i - 1);
  }
}

int64_t Text_PlainLength(std::string_view text) {
  int64_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '[') {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        ++count;
        i += 2;
        continue;
      }
      size_t close = text.find(']', i);
      if (close != std::string_view::npos && known_tag(text.substr(i + 1, close - i - 1))) {
        i = close + 1;
        continue;
      }
      ++count;
      ++i;
      continue;
    }
    if (text[i] != '\n') ++count;
    i += utf8_length((unsigned char)text[i]);
  }
  return count;
}

// --- Script functions ---------------------------------------------------------

int lua_sub_show(lua_State* L) {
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
    lua_pop(L, 3);
    if (lua_getfield(L, 2, "color") == LUA_TTABLE) {
      unsigned char c[4];
      for (int k = 0; k < 4; ++k) {
        lua_rawgeti(L, -1, k + 1);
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
  if (!(duration > 0) && !std::isnan(duration))
    duration = std::max(1.5f, (float)Text_PlainLength(text) / 15.0f + 0.8f);
  Game* game = Lua_GameOf(L);
  const Access_Settings& access = game ? game->access : Access_Of(nullptr);
  lua_pushinteger(L, Subtitles_Show(access, text, speaker, caption, color, duration));
  return 1;
}

int lua_sub_hide(lua_State* L) {
  int64_t id = lua_isinteger(L, 1) ? lua_tointeger(L, 1) : 0;
  if (lua_type(L, 1) == LUA_TNUMBER && !lua_isinteger(L, 1)) {
    double d = lua_tonumber(L, 1);
    if (std::floor(d) == d && std::fabs(d) < 9e18) id = (int64_t)d;
  }
  for (size_t i = 0; i < subs.lines.size(); ++i) {
    if (subs.lines[i].id == id) {
      subtitle_remove(i);
      break;
    }
  }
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
