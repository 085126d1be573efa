/*
 * Names the glyphs of the editor's merged icon font that the bottom panel's tabs draw, each as a
 * UTF-8 text. Because they are inline constexpr pointers, every file that includes this header
 * shares one definition of each name. The texts can be passed straight to ImGui calls that take a
 * const char*, or joined with a label's words to make an icon-and-text button.
 */
#pragma once
// Icon glyphs of the editor's merged icon font that the bottom panel's tabs
// draw, as UTF-8 texts.

inline constexpr const char* ICON_TERMINAL = "\uF120";
inline constexpr const char* ICON_CIRCLE_XMARK = "\uF057";
inline constexpr const char* ICON_CIRCLE_INFO = "\uF05A";
inline constexpr const char* ICON_TRIANGLE_WARN = "\uF071";
inline constexpr const char* ICON_CHART_LINE = "\uF201";
inline constexpr const char* ICON_GAMEPAD_TAB = "\uF11B";
inline constexpr const char* ICON_PLAY_TAB = "\uF04B";
inline constexpr const char* ICON_PAUSE_TAB = "\uF04C";
inline constexpr const char* ICON_FORWARD_STEP = "\uF051";
inline constexpr const char* ICON_FILM_TAB = "\uF008";
inline constexpr const char* ICON_SPARKLES_TAB = "\uE2CA";
inline constexpr const char* ICON_TABLE_CELLS = "\uF00A";
inline constexpr const char* ICON_DIAGRAM = "\uF542";
inline constexpr const char* ICON_SLIDERS = "\uF1DE";
inline constexpr const char* ICON_MAGNIFIER = "\uF002";
inline constexpr const char* ICON_TRASH_CAN = "\uF1F8";
inline constexpr const char* ICON_COPY_TEXT = "\uF0C5";
inline constexpr const char* ICON_SCRIPT = "\uF121";
inline constexpr const char* ICON_FILE_SCRIPT = "\uF1C9";
inline constexpr const char* ICON_CLOSE = "\uF00D";
inline constexpr const char* ICON_ADD = "\uF067";
inline constexpr const char* ICON_RENAME = "\uF304";
inline constexpr const char* ICON_RIGHT_ARROW = "\uF061";
inline constexpr const char* ICON_DOT = "\uF111";
