#pragma once
// The subtitle track: up to three lines shown at once, spoken lines and
// sound captions, each for a time. Showing respects the player's
// accessibility settings. (Drawing the track is the frame's business.)

#include <raylib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/accessibility.h"
#include "engine/text/rich_text.h"

struct lua_State;
struct GameContext;

enum class Subtitle_Kind : uint8_t { Dialogue, Caption };

struct Subtitle {
  int64_t id = 0;
  std::string text;
  std::string speaker;
  Color color{};
  float duration = 0;
  Subtitle_Kind kind = Subtitle_Kind::Dialogue;
  float elapsed = 0;
};

struct Subtitle_Track {
  std::vector<Subtitle> lines;  // in display order
  int64_t nextId = 1;           // ids count up over the whole game
};

inline constexpr size_t SUBTITLE_MAX_LINES = 3;

// The one track.
Subtitle_Track& Subtitles_Track();
// Adds a line and gives its id; 0 without adding for an empty text or a
// kind the settings switch off. The oldest line goes when three are shown;
// a colour of all zeros becomes the kind's default, and the duration is at
// least 0.1 s.
int64_t Subtitles_Show(const Access_Settings& access, std::string_view text,
                       std::string_view speaker, bool caption, Color color, float duration);
// Removes the line at a position of the list.
void subtitle_remove(size_t position);
// Removes the first (oldest) line with that id; an id not shown (0 among
// them) is ignored.
void Subtitles_Hide(int64_t id);
// How long a text stays up when its caller gives no duration: one second
// for every 15 characters (markup not counted) plus 0.8 s, at least 1.5 s.
float Subtitles_ReadingTime(std::string_view text);
// Removes every line; ids keep counting.
void Subtitles_Clear();
// Advances the lines' clocks and removes the lines whose time is up.
void Subtitles_Update(float dt);
// The pixel size subtitles are drawn at: a thirtieth of the game's virtual
// height (720 when it has none) times the player's subtitle scale.
float Subtitles_FontSize(const GameContext* ctx);
// Draws the lines at the bottom centre of the game's virtual screen, newest
// lowest, each over a rounded box when the settings ask for one. The frame
// calls it after everything else is drawn.
void Subtitles_Render(GameContext* ctx);

int lua_sub_show(lua_State* L);
int lua_sub_hide(lua_State* L);
int lua_sub_clear(lua_State* L);
int lua_sub_count(lua_State* L);
