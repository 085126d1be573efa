/*
 * Icon-font glyphs for the inspector's buttons, labels and section headers. Each constant is a
 * UTF-8 string literal with static storage, so it can be handed straight to ImGui or concatenated
 * into a std::string label, as in `std::string(ICON_CODE) + "  Edit Shader"`. The glyphs only show
 * when the drawing font has them merged in.
 */
#pragma once
// The icon-font glyphs the inspector draws, as UTF-8 text.

inline constexpr const char* ICON_CIRCLE = "\uF111";
// Every constant holds exactly one code point; the label builders append their own spacing after
// it.
inline constexpr const char* ICON_CIRCLE_DOT = "\uF192";
inline constexpr const char* ICON_CLONE = "\uF24D";
inline constexpr const char* ICON_CODE = "\uF121";
inline constexpr const char* ICON_COPY = "\uF0C5";
inline constexpr const char* ICON_CROSSHAIRS = "\uF05B";
inline constexpr const char* ICON_CUBES = "\uF1B3";
inline constexpr const char* ICON_EYE = "\uF06E";
inline constexpr const char* ICON_EYE_SLASH = "\uF070";
inline constexpr const char* ICON_FILM = "\uF008";
inline constexpr const char* ICON_LINK = "\uF0C1";
inline constexpr const char* ICON_LINK_SLASH = "\uF127";
inline constexpr const char* ICON_POWER_OFF = "\uF011";
inline constexpr const char* ICON_ROTATE_LEFT = "\uF2EA";
// This is the only glyph outside the U+F0xx–U+F5xx block; a font that merges only part of the icon
// range would lack it.
inline constexpr const char* ICON_WAND_SPARKLES = "\uE2CA";
inline constexpr const char* ICON_XMARK = "\uF00D";
inline constexpr const char* ICON_GAMEPAD = "\uF11B";
inline constexpr const char* ICON_DRAW_POLYGON = "\uF5EE";
inline constexpr const char* ICON_PLUS = "\uF067";
inline constexpr const char* ICON_TRASH = "\uF1F8";
inline constexpr const char* ICON_PAINTBRUSH = "\uF1FC";
inline constexpr const char* ICON_ERASER = "\uF12D";
inline constexpr const char* ICON_FILL_DRIP = "\uF576";
inline constexpr const char* ICON_ARROW_RIGHT = "\uF061";
inline constexpr const char* ICON_FLAG = "\uF024";
inline constexpr const char* ICON_PLAY = "\uF04B";
inline constexpr const char* ICON_PAUSE = "\uF04C";
inline constexpr const char* ICON_CIRCLE_CHECK = "\uF058";
inline constexpr const char* ICON_CIRCLE_XMARK = "\uF057";
inline constexpr const char* ICON_LOCK = "\uF023";
inline constexpr const char* ICON_DIAGRAM = "\uF542";
inline constexpr const char* ICON_SITEMAP = "\uF0E8";
inline constexpr const char* ICON_EXPAND = "\uF065";
