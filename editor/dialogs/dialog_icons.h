#pragma once
// Glyphs of the editor's icon font used by the dialogs (UTF-8).

inline constexpr const char* DLG_ICON_PLUS = "\uF067";
inline constexpr const char* DLG_ICON_SEARCH = "\uF002";
inline constexpr const char* DLG_ICON_CODE = "\uF121";
inline constexpr const char* DLG_ICON_FILE_CODE = "\uF1C9";
inline constexpr const char* DLG_ICON_STAR = "\uF005";
inline constexpr const char* DLG_ICON_BOLT = "\uF0E7";
inline constexpr const char* DLG_ICON_WARNING = "\uF071";
inline constexpr const char* DLG_ICON_KEYBOARD = "\uF11C";
inline constexpr const char* DLG_ICON_BOOK = "\uF02D";
inline constexpr const char* DLG_ICON_FOLDER = "\uF07B";
inline constexpr const char* DLG_ICON_FOLDER_OPEN = "\uF07C";
inline constexpr const char* DLG_ICON_PLUG = "\uF1E6";
inline constexpr const char* DLG_ICON_SHIELD = "\uF3ED";
inline constexpr const char* DLG_ICON_TERMINAL = "\uF120";
