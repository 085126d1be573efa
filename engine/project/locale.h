#pragma once
// Localization tables: translated texts by key, read from the CSV files in the
// project's "locale" folder, or below "locale/" in the game's package, through
// the asset manager. Each file has a header row naming the languages
// and one row per key with a translation per language; all files are merged
// into one table (files in sorted path order, later ones override earlier
// ones, an empty cell never erases a translation).
//
// A lookup gives the text in the selected language (the first language when
// none is selected), else the first non-empty translation, else the key
// itself, with "{name}" placeholders filled from the arguments. The tables
// reload by themselves when a file is added, removed or changed, which is
// looked at no more than once a second.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Game;

// Placeholder values by name.
using Locale_Args = std::map<std::string, std::string, std::less<>>;

// The translated text of a key. Without a game the tables are used as they
// stand, nothing is loaded or checked.
std::string Locale_Get(Game* game, std::string_view key, const Locale_Args* args = nullptr);
std::string Locale_Get(Game* game, std::string_view key, const Locale_Args& args);

// Selects a language by name; the tables hold every language, so nothing is
// reloaded. A name no header has makes lookups take the first non-empty
// translation of each key.
void Locale_SetLanguage(std::string_view name);
// The selected language ("" when none is selected).
const std::string& Locale_SelectedLanguage();
// The language lookups use: the selected one, else the first one met (after
// loading or reloading the game's tables when needed).
std::string Locale_EffectiveLanguage(Game* game);
// Every language, in the order first met (after loading when needed).
std::vector<std::string> Locale_Languages(Game* game);

// Forgets everything (tables, selected language, file stamps); the next lookup
// loads again.
void Locale_Reset();
// Loads every localization file of the game now.
void Locale_Load(Game* game);
// Loads or reloads when needed: never loaded, loaded for another game, or (at
// most once a second) a file was added, removed or changed.
void locale_refresh(Game* game);
// The game's localization files, sorted by bytes: with a package, its entries
// below "locale/" (at any depth) named ".csv"; else "locale/<name>.csv" for
// each regular file of the project's "locale" folder.
std::vector<std::string> locale_files(Game* game);

using Locale_Rows = std::vector<std::vector<std::string>>;
// Splits CSV text into rows of fields (quotes resolved, nothing trimmed).
Locale_Rows Locale_ParseCSV(std::string_view text);
// Merges one parsed file into the tables.
void Locale_AddTable(const Locale_Rows& rows);

// The clock behind the once-a-second check, in nanoseconds (the monotonic
// clock unless replaced; nullptr restores it). For tests and benchmarks.
void Locale_SetClock(int64_t (*now)());
