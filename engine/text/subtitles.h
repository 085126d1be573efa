#pragma once
// The subtitle track: spoken lines and sound captions shown for a while,
// at most three at once, filtered by the player's accessibility settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"
#include "raylib.h"

inline constexpr int64_t SUBTITLE_MAX_LINES = 3;

struct Subtitle_Line {
  int64_t id = 0;
  std::string text;
  std::string speaker;
  Color color{};
  float duration = 0;  // seconds
  bool caption = false;
  float elapsed = 0;
};

struct Subtitle_Track {
  std::vector<Subtitle_Line> lines;  // display order, oldest first
  int64_t lastId = 0;                // ids count up from 1 over the whole run
  const Access_Settings* access = nullptr;  // the settings in force; nil: the defaults
};

extern Subtitle_Track subs;

// Adds a line and returns its id; 0, adding nothing, for an empty text or
// when the settings hide its kind (spoken lines: `subtitles`, captions:
// `captions`). The oldest line gives way to a fourth. A colour of all zeros
// becomes the kind's default; the duration is at least 0.1 s.
int64_t Subtitles_Show(std::string_view text, std::string_view speaker, bool caption, Color color, float duration);
// Removes the line at `position` (which must be valid), keeping the others' order.
void subtitle_remove(int64_t position);
// Removes every line; the id counter keeps counting.
void Subtitles_Clear();
