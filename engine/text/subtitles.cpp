#include "engine/text/subtitles.h"

#include <algorithm>
#include <cmath>

Subtitle_Track subs;

int64_t Subtitles_Show(std::string_view text, std::string_view speaker, bool caption, Color color, float duration) {
  static const Access_Settings defaults;
  const Access_Settings& access = subs.access ? *subs.access : defaults;
  if (text.empty() || (caption ? !access.captions : !access.subtitles)) return 0;
  while ((int64_t)subs.lines.size() >= SUBTITLE_MAX_LINES) subtitle_remove(0);
  if (color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0)
    color = caption ? Color{170, 205, 255, 255} : Color{240, 240, 240, 255};
  Subtitle_Line line;
  line.id = ++subs.lastId;
  line.text = std::string(text);
  line.speaker = std::string(speaker);
  line.color = color;
  line.duration = std::isnan(duration) ? 0.1f : std::max(duration, 0.1f);
  line.caption = caption;
  subs.lines.push_back(std::move(line));
  return subs.lastId;
}

void subtitle_remove(int64_t position) { subs.lines.erase(subs.lines.begin() + position); }

void Subtitles_Clear() {
  for (int64_t i = (int64_t)subs.lines.size() - 1; i >= 0; i--) subtitle_remove(i);
  subs.lines = std::vector<Subtitle_Line>();
}
