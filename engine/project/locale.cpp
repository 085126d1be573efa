/*
 * Loads translation tables from CSV files in the project's locale folder, or from the package's
 * locale entries when the game is packaged, and looks up text for the chosen language. All state
 * lives in one file-level LocaleState. Locale_Load rebuilds it from every table in sorted path
 * order, and Locale_AddTable merges each parsed table into a map from key to texts per language.
 * Every public query first calls locale_refresh, which reloads when the game changes. On the
 * injectable clock, at most once per interval, it also reloads when a file appears, disappears or
 * changes.
 */
#include "engine/project/locale.h"

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/core/services.h"

namespace {

// One second, in the nanoseconds that clock_now returns.
constexpr int64_t LOCALE_CHECK_INTERVAL_NS = 1'000'000'000;

// What a file looked like when it was loaded. A file that could not be read
// is remembered too, with its change time, so that it is tried again only once
// it changes (a mode change moves the change time) and does not make every
// check reload the tables.
struct FileStamp {
  int64_t modified = 0;
  int64_t changed = 0;
  bool unreadable = false;
};

struct LocaleState {
  // Language names in the order headers first mention them. A language's position here is its slot
  // in every key's list.
  std::vector<std::string> languages;
  // Each key's texts, indexed by language number. An empty string means no translation, and a list
  // may be shorter than `languages`.
  absl::flat_hash_map<std::string, std::vector<std::string>> keys;
  std::string selected;
  // Keyed by the same project-relative paths that locale_files returns, so locale_refresh can look
  // them up directly.
  std::map<std::string, FileStamp> stamps;
  int64_t lastCheck = 0;
  bool loaded = false;
  Game* game = nullptr;
  // Position of the effective language in `languages`: -1 for none, -2 when
  // it must be found again.
  int effective = -2;
};

LocaleState locale;
// Locale_SetClock can replace this, so a fake clock can drive the refresh interval.
int64_t (*clock_now)() = Time_MonotonicNs;

const std::string& project_dir(Game* game) { return game->assetManager.projectDir; }

std::string disk_path(Game* game, const std::string& path) { return Path_Join(project_dir(game), path); }

int64_t ns(const struct timespec& t) { return (int64_t)t.tv_sec * 1'000'000'000 + t.tv_nsec; }

// Gives nanosecond modification and status-change times; when stat fails, `out` is left as it was.
bool query_stamp(const std::string& file, FileStamp* out) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  out->modified = ns(info.st_mtim);
  out->changed = ns(info.st_ctim);
  return true;
}

// The result is cached until the index is reset to -2. With no selection the first language is
// used. A selection that no header names gives -1, which makes Locale_Get use its fallback.
int effective_language() {
  if (locale.effective != -2) return locale.effective;
  int found = -1;
  if (locale.selected.empty()) {
    if (!locale.languages.empty()) found = 0;
  } else {
    for (size_t i = 0; i < locale.languages.size(); ++i) {
      if (locale.languages[i] == locale.selected) {
        found = (int)i;
        break;
      }
    }
  }
  locale.effective = found;
  return found;
}

size_t language_number(std::string_view name) {
  for (size_t i = 0; i < locale.languages.size(); ++i) {
    if (locale.languages[i] == name) return i;
  }
  // A new language may be the one selected, so the cached effective index is cleared.
  locale.languages.emplace_back(name);
  locale.effective = -2;
  return locale.languages.size() - 1;
}

// Replaces "{name}" with the argument of that name. A brace pair naming no argument, or a "{"
// without a closing "}", is copied as it is. With who = "Ann", "Hi {who} {x}" gives "Hi Ann {x}".
std::string fill_placeholders(std::string_view text, const Locale_Args& args) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '{') {
      size_t close = text.find('}', at + 1);
      if (close != std::string_view::npos) {
        auto it = args.find(text.substr(at + 1, close - at - 1));
        if (it != args.end()) {
          out.append(it->second);
          at = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[at++]);
  }
  return out;
}

}  // namespace

// Removes a leading BOM. Outside quotes, commas end fields, newlines end rows and carriage returns
// are dropped; a quote anywhere in a field starts quoting. Inside quotes, a doubled quote is one
// quote, and commas and newlines are kept. A last row without a final newline is kept when it has
// content: "a," gives ["a", ""]. A blank line gives a row with one empty field.
Locale_Rows Locale_ParseCSV(std::string_view text) {
  Locale_Rows rows;
  if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF) {
    text.remove_prefix(3);
  }
  std::vector<std::string> row;
  std::string field;
  bool started = false;  // the current field has begun (a byte or a quote)
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    switch (c) {
      case ',':
        row.push_back(std::move(field));
        field.clear();
        started = false;
        break;
      case '\n':
        row.push_back(std::move(field));
        field.clear();
        started = false;
        rows.push_back(std::move(row));
        row.clear();
        break;
      case '\r':
        break;
      case '"':
        quoted = true;
        started = true;
        break;
      default:
        field.push_back(c);
        started = true;
        break;
    }
  }
  if (started || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

void Locale_AddTable(const Locale_Rows& rows) {
  // Column 0 holds the keys, and each other header cell names a language. Rows whose trimmed key
  // is empty or starts with "#" are skipped. Cells beyond the header's width are ignored, and
  // texts keep their whitespace. Only non-empty cells overwrite, so a later table can add
  // languages to a key without erasing earlier texts.
  if (rows.empty() || rows[0].size() < 2) return;
  const std::vector<std::string>& header = rows[0];
  std::vector<size_t> columns(header.size(), 0);
  for (size_t c = 1; c < header.size(); ++c) columns[c] = language_number(Text_Trim(header[c]));
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    if (row.empty()) continue;
    std::string_view key = Text_Trim(row[0]);
    if (key.empty() || key[0] == '#') continue;
    std::vector<std::string>& list = locale.keys[absl::string_view(key.data(), key.size())];
    size_t last = std::min(row.size(), header.size());
    for (size_t c = 1; c < last; ++c) {
      size_t language = columns[c];
      if (list.size() <= language) list.resize(language + 1);
      if (!row[c].empty()) list[language] = row[c];
    }
  }
}

// The name need not match a loaded language; the effective index is worked out again on the next
// lookup.
void Locale_SetLanguage(std::string_view name) {
  locale.selected = std::string(name);
  locale.effective = -2;
}

const std::string& Locale_SelectedLanguage() { return locale.selected; }

void Locale_Reset() { locale = LocaleState{}; }

// Sorting fixes the load order, and with it the numbering of new languages and which table wins a
// shared key. On disk, only files directly inside "locale" are listed, with ".csv" matched in any
// letter case.
std::vector<std::string> locale_files(Game* game) {
  std::vector<std::string> files;
  if (!game) return files;
  if (const TovekPackage* package = game->assetManager.package_.get()) {
    // A packaged game's tables: every ".csv" entry at any depth below "locale/".
    for (const auto& [path, entry] : package->entries) {
      if (path.starts_with("locale/") && Text_EndsWithFold(path, ".csv")) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string folder = Path_Join(project_dir(game), "locale");
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return files;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!Text_EndsWithFold(name, ".csv")) continue;
    std::string path = "locale/" + std::string(name);
    if (!File_IsRegular(Path_Join(folder, name))) continue;
    files.push_back(std::move(path));
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

void Locale_Load(Game* game) {
  // The selection is set aside around Locale_Reset, so a reload keeps the chosen language while
  // everything else starts over.
  std::string selected = std::move(locale.selected);
  Locale_Reset();
  locale.game = game;
  locale.selected = std::move(selected);
  locale.loaded = true;
  // After any load, the next file check waits a full interval.
  locale.lastCheck = clock_now();
  if (!game) return;
  std::string text;
  for (const std::string& path : locale_files(game)) {
    std::string file = disk_path(game, path);
    if (!AssetManager_ReadFileBytes(&game->assetManager, path, &text)) {
      // An unreadable file still gets a stamp marked unreadable. locale_refresh then retries it
      // only when its times change, instead of reloading on every check.
      FileStamp stamp;
      stamp.unreadable = true;
      query_stamp(file, &stamp);
      locale.stamps[path] = stamp;
      Log_Warning("[Locale] Could not read %s", game->assetManager.package_ ? path.c_str() : file.c_str());
      continue;
    }
    Locale_AddTable(Locale_ParseCSV(text));
    FileStamp stamp;
    query_stamp(file, &stamp);  // stays 0 when it cannot be asked
    locale.stamps[path] = stamp;
  }
}

void locale_refresh(Game* game) {
  if (!game) return;
  if (!locale.loaded || locale.game != game) {
    Locale_Load(game);
    return;
  }
  int64_t now = clock_now();
  if (now - locale.lastCheck < LOCALE_CHECK_INTERVAL_NS) return;
  locale.lastCheck = now;
  std::vector<std::string> files = locale_files(game);
  for (const std::string& path : files) {
    auto it = locale.stamps.find(path);
    if (it == locale.stamps.end()) {
      Locale_Load(game);
      return;
    }
    FileStamp current;
    // A file whose stat fails is skipped, not treated as changed.
    if (!query_stamp(disk_path(game, path), &current)) continue;
    const FileStamp& stamp = it->second;
    // A readable file reloads only when its modification time changes. An unreadable one also
    // reloads when its change time moves, as it does after a permission change.
    bool changed = stamp.unreadable ? current.modified != stamp.modified || current.changed != stamp.changed
                                    : current.modified != stamp.modified;
    if (changed) {
      Locale_Load(game);
      return;
    }
  }
  // Every listed file already had a stamp, so a different count means a stamped file is gone.
  if (files.size() != locale.stamps.size()) Locale_Load(game);
}

// Returns the key itself when no table has it. When the effective language has no text for the
// key, it falls back to the first non-empty text in language order. Placeholders are filled only
// when arguments are given and the text holds a "{".
std::string Locale_Get(Game* game, std::string_view key, const Locale_Args* args) {
  locale_refresh(game);
  std::string_view text = key;
  auto it = locale.keys.find(absl::string_view(key.data(), key.size()));
  if (it != locale.keys.end()) {
    const std::vector<std::string>& list = it->second;
    int language = effective_language();
    if (language >= 0 && (size_t)language < list.size() && !list[(size_t)language].empty()) {
      text = list[(size_t)language];
    } else {
      for (const std::string& translation : list) {
        if (!translation.empty()) {
          text = translation;
          break;
        }
      }
    }
  }
  if (args && !args->empty() && text.find('{') != std::string_view::npos) return fill_placeholders(text, *args);
  return std::string(text);
}

std::string Locale_Get(Game* game, std::string_view key, const Locale_Args& args) {
  return Locale_Get(game, key, &args);
}

std::string Locale_EffectiveLanguage(Game* game) {
  locale_refresh(game);
  // Returns the selection even when no table names it; otherwise the first language seen, or an
  // empty string.
  if (!locale.selected.empty()) return locale.selected;
  return locale.languages.empty() ? std::string() : locale.languages[0];
}

std::vector<std::string> Locale_Languages(Game* game) {
  locale_refresh(game);
  return locale.languages;
}

// A null clock restores the monotonic clock.
void Locale_SetClock(int64_t (*now)()) { clock_now = now ? now : Time_MonotonicNs; }

// Stopping the service clears the tables, the stamps and the selected language.
const Engine_Service LOCALE_SERVICE{
    .name = "locale",
    .stop = [](Game*) { Locale_Reset(); },
};
