/*
 * Reads external enum source files, compares them with the project's external enums, and applies
 * the result to the project's definitions. Ldtk_Doc_ExternalEnumDiff reads a file, takes its MD5
 * checksum, picks a parser by extension (.txt, .json, .hx, .cdb), and cleans the parsed names and
 * ids. It then lists the enums and values to add or remove, or names a conflict.
 * Ldtk_Doc_ApplyEnumSync takes such a diff: renames first, then removals and additions, then it
 * fills and reorders each enum's values in the file's order, and it marks the project only when
 * the definitions or nextUid changed. Ldtk_Doc_ExternalEnumSources reports each source path as
 * missing or changed, using a static checksum cache keyed by path.
 */
#include "engine/ldtk_doc/ldtk_enum_sources.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <raylib.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <cstdio>
#include <unordered_set>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/osx/files.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "lib/text/paths.h"

namespace {

// Splits one list of value ids on the first separator present, tried in the order comma,
// semicolon, space; with none, the whole trimmed text is one id. For example "Big Box, C,,D"
// splits on ',' and gives "Big Box", "C", "D": the empty piece is dropped and each piece is
// trimmed.
std::vector<std::string> values_from_string(std::string_view text) {
  text = Text_Trim(text);
  std::vector<std::string> out;
  if (text.empty()) return out;
  const char separator = text.find(',') != std::string_view::npos   ? ','
                         : text.find(';') != std::string_view::npos ? ';'
                         : text.find(' ') != std::string_view::npos ? ' '
                                                                    : '\0';
  if (!separator) {
    out.emplace_back(text);
    return out;
  }
  size_t start = 0;
  // The test is <= so the piece after the last separator is still read; a trailing separator
  // yields an empty piece, which is dropped.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = Text_Trim(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

// Values from these parsers get color -1, which later steps read as no color given.
void add_parsed(std::vector<Ldtk_ParsedEnum>* out, std::string_view name, const std::vector<std::string>& values) {
  Ldtk_ParsedEnum& e = out->emplace_back();
  e.name = std::string(name);
  for (const std::string& value : values) e.values.push_back({value, -1});
}

// One enum per line of the form "Name: values", so "Dir: Up, Down\r" gives Dir with Up and Down.
// Lines without a colon, or with an empty name, are skipped, and a name with no values still adds
// an empty enum.
void parse_txt(std::string_view bytes, std::vector<Ldtk_ParsedEnum>* out) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Text_Trim(line.substr(0, colon));
    if (!name.empty()) add_parsed(out, name, values_from_string(line.substr(colon + 1)));
  }
}

// Takes a top-level object: a string member is split like a text line, and an array member counts
// only when its first item is a string, with non-string items then skipped. Any other member, or a
// failed parse, adds nothing. Names and values are copied into std::string before the arena is
// destroyed.
void parse_json_enums(std::string_view bytes, std::vector<Ldtk_ParsedEnum>* out) {
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // kept for reuse when released
  ArenaResource resource(&arena);
  const LdtkJson* root = LdtkJson_Parse(bytes, &resource);
  if (root && root->kind == LdtkJson_Kind::Object) {
    for (size_t i = 0; i < root->keys.size(); ++i) {
      const LdtkJson* value = root->items[i];
      if (value->kind == LdtkJson_Kind::String) {
        add_parsed(out, root->keys[i], values_from_string(value->text));
      } else if (value->kind == LdtkJson_Kind::Array && !value->items.empty() &&
                 value->items[0]->kind == LdtkJson_Kind::String) {
        std::vector<std::string> values;
        for (const LdtkJson* item : value->items) {
          if (item->kind == LdtkJson_Kind::String) values.emplace_back(item->text);
        }
        add_parsed(out, root->keys[i], values);
      }
    }
  }
  Arena_Destroy(&arena);
}

// Blank bytes other than the line feed, used to see whether "enum" starts its line.
bool hx_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// First copies the text without block and line comments. A line comment keeps its line feed, so
// line starts are still seen, and an unterminated block comment drops the rest.
void parse_hx(std::string_view bytes, std::vector<Ldtk_ParsedEnum>* out) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (bytes.compare(i, 2, "/*") == 0) {
      const size_t end = bytes.find("*/", i + 2);
      i = end == std::string_view::npos ? bytes.size() : end + 2;
    } else if (bytes.compare(i, 2, "//") == 0) {
      const size_t end = bytes.find('\n', i);
      i = end == std::string_view::npos ? bytes.size() : end;
    } else {
      text += bytes[i++];
    }
  }
  size_t at = 0;
  while ((at = text.find("enum", at)) != std::string::npos) {
    const size_t start = at;
    at += 4;
    // "enum" must start a word: it sits at the start of the text or after a space, tab or line
    // feed, and a space or tab follows it.
    if (start > 0 && text[start - 1] != '\t' && text[start - 1] != '\n' && text[start - 1] != ' ') continue;
    if (at >= text.size() || (text[at] != '\t' && text[at] != ' ')) continue;
    // Only white space before it on its line: looked at backwards up to the
    // line feed or the first other byte, so a long line isn't walked again
    // for each "enum" on it.
    size_t back = start;
    while (back > 0 && text[back - 1] != '\n' && hx_blank(text[back - 1])) --back;
    if (back > 0 && text[back - 1] != '\n') continue;
    size_t p = at;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    const size_t nameStart = p;
    while (p < text.size() && word_char(text[p])) ++p;
    const std::string name = text.substr(nameStart, p - nameStart);
    while (p < text.size() && std::string_view(" \t\r\n\f\v").find(text[p]) != std::string_view::npos) ++p;
    // Needs a name made of word characters followed, after any white space, by an opening brace.
    // Otherwise the search goes on after the keyword.
    if (name.empty() || p >= text.size() || text[p] != '{') continue;
    // The body runs to the matching closing brace, counting nested braces; when it is unbalanced,
    // the body runs to the end of the text.
    size_t depth = 1, q = p + 1;
    const size_t bodyStart = q;
    for (; q < text.size(); ++q) {
      if (text[q] == '{') ++depth;
      if (text[q] == '}' && --depth == 0) break;
    }
    const std::string_view body = std::string_view(text).substr(bodyStart, q - bodyStart);
    at = q;
    std::vector<std::string> values;
    bool constructor = false;
    // A value is an identifier that starts with a capital letter at a word start and is followed,
    // after spaces or tabs, by ';'. Any such identifier followed by '(' marks the enum as having
    // constructors and drops it. So "enum Dir { Up; Down; }" gives Up and Down, and "enum Opt {
    // Some(v:Int); None; }" gives nothing.
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] < 'A' || body[i] > 'Z' || (i > 0 && word_char(body[i - 1]))) continue;
      size_t e = i;
      while (e < body.size() && word_char(body[e])) ++e;
      size_t n = e;
      while (n < body.size() && (body[n] == ' ' || body[n] == '\t')) ++n;
      if (n < body.size() && body[n] == ';') values.emplace_back(body.substr(i, e - i));
      if (n < body.size() && body[n] == '(') constructor = true;
      // Jumps to the end of the word; the loop's ++i then starts past it.
      i = e - 1;
    }
    if (!constructor && !values.empty()) add_parsed(out, name, values);
  }
}

// Reads a "sheets" array of objects that have "columns" and "lines". A column whose typeStr is
// "0", as text or number, or that has no typeStr, names the id column, and the last such column
// wins. The first column of type "11" names the color column.
void parse_cdb(std::string_view bytes, std::vector<Ldtk_ParsedEnum>* out) {
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // kept for reuse when released
  ArenaResource resource(&arena);
  const LdtkJson* root = LdtkJson_Parse(bytes, &resource);
  const LdtkJson* sheets = LdtkJson_Get(root, "sheets");
  if (root && root->kind == LdtkJson_Kind::Object && sheets && sheets->kind == LdtkJson_Kind::Array) {
    for (const LdtkJson* sheet : sheets->items) {
      std::string idColumn, colorColumn;
      const std::span<LdtkJson* const> columns = LdtkJson_Arr(sheet, "columns");
      for (const LdtkJson* column : columns) {
        const LdtkJson* type = LdtkJson_Get(column, "typeStr");
        std::string typeText = type && type->kind == LdtkJson_Kind::String ? std::string(type->text)
                               : type && type->kind == LdtkJson_Kind::Number ? std::to_string((int64_t)type->number)
                                                                             : std::string("0");
        if (typeText == "0") idColumn = std::string(ldtk_text(column, "name"));
        if (typeText == "11" && colorColumn.empty()) colorColumn = std::string(ldtk_text(column, "name"));
      }
      // Sheets with no columns or no id column add no enum.
      if (columns.empty() || idColumn.empty()) continue;
      Ldtk_ParsedEnum& e = out->emplace_back();
      e.name = std::string(ldtk_text(sheet, "name"));
      const std::span<LdtkJson* const> lines = LdtkJson_Arr(sheet, "lines");
      // The views point into the parsed JSON, so they stay valid only until Arena_Destroy below;
      // each id is copied into a std::string when it is kept.
      absl::flat_hash_set<std::string_view> taken;  // views into the parsed text
      taken.reserve(lines.size());
      e.values.reserve(lines.size());
      for (const LdtkJson* line : lines) {
        const std::string_view id = Text_Trim(ldtk_text(line, idColumn));
        // Lines with an empty trimmed id, or with an id already seen in the sheet, are skipped.
        // The color is kept only when it is a number, else -1.
        if (id.empty() || !taken.insert(id).second) continue;
        const LdtkJson* color = colorColumn.empty() ? nullptr : LdtkJson_Get(line, colorColumn);
        e.values.push_back({std::string(id), color && color->kind == LdtkJson_Kind::Number ? (int64_t)color->number : -1});
      }
    }
  }
  Arena_Destroy(&arena);
}

// Lowers each byte on its own through std::tolower, so only single-byte letters change.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (char)std::tolower((unsigned char)c);
  return out;
}

std::pmr::memory_resource* doc_alloc(Ldtk_Doc* doc) { return &doc->allocator; }

// A new value object in the document's allocator: the id, a null tileRect and color 0.
LdtkJson* new_value(Ldtk_Doc* doc, std::string_view id) {
  std::pmr::memory_resource* a = doc_alloc(doc);
  LdtkJson* value = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(value, "id", jstr(id, a), a);
  jadd(value, "tileRect", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(value, "color", LdtkJson_NewInt(0, a), a);
  return value;
}

// Returns the enum's "values" array; a missing one, or one that is not an array, is replaced by a
// new empty array.
LdtkJson* values_of(LdtkJson* e, Ldtk_Doc* doc) {
  LdtkJson* values = LdtkJson_Get(e, "values");
  if (values && values->kind == LdtkJson_Kind::Array) return values;
  values = LdtkJson_New(LdtkJson_Kind::Array, doc_alloc(doc));
  LdtkJson_Set(e, "values", values, doc_alloc(doc));
  return values;
}

// Checksums of source files by path, kept while the file's modification
// time and size stay the same, so that listing the sources every frame
// reads only files that changed.
struct SumEntry {
  std::filesystem::file_time_type mtime;
  uintmax_t size = 0;
  std::string sum;
};

bool source_sum(const std::string& path, std::string* sum) {
  // The cache lasts across calls. A failed stat of modification time or size erases the path's
  // entry and reports failure.
  static std::unordered_map<std::string, SumEntry> cache;
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  const uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
  if (ec) {
    cache.erase(path);
    return false;
  }
  // A hit needs both the same modification time and the same size; otherwise the file is read and
  // hashed again and the entry is replaced.
  if (auto it = cache.find(path); it != cache.end() && it->second.mtime == mtime && it->second.size == size) {
    *sum = it->second.sum;
    return true;
  }
  std::string bytes;
  if (!File_ReadAll(path, &bytes)) return false;
  *sum = Ldtk_Md5Hex(bytes);
  cache[path] = {mtime, size, *sum};
  return true;
}

// A value id as UTF-8: every byte that doesn't belong to a well-formed
// sequence is read as Latin-1 (the usual case of such files), so that the
// id saves and reloads the same. False when the id had such bytes.
bool enum_sources_utf8(std::string* id) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(id->data());
  // U8_NEXT takes int32_t offsets, so the length is clamped to INT32_MAX.
  const int32_t length = (int32_t)std::min<size_t>(id->size(), INT32_MAX);
  int32_t at = 0;
  bool valid = true;
  while (at < length && valid) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    valid = c >= 0;
  }
  if (valid) return true;
  std::string out;
  // Each input byte gives at most two output bytes.
  out.reserve(id->size() * 2);
  at = 0;
  while (at < length) {
    const int32_t from = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c >= 0) {
      out.append(id->data() + from, (size_t)(at - from));
      continue;
    }
    // Only the first byte of the broken sequence: the rest is read again.
    at = from + 1;
    const uint8_t b = bytes[from];
    out.push_back((char)(0xC0 | (b >> 6)));
    out.push_back((char)(0x80 | (b & 0x3F)));
  }
  *id = std::move(out);
  return false;
}

// The parsed enums made ready to compare: names in the project's style,
// value ids as UTF-8, an id met again within one list numbered on, and the
// lists of one name (one enum declared twice, or names that clean alike)
// made one, each id once.
void enum_sources_clean(Ldtk_Doc* doc, Ldtk_EnumDiff* diff) {
  std::vector<Ldtk_ParsedEnum> merged;
  merged.reserve(diff->enums.size());
  absl::flat_hash_map<std::string, size_t> byName;
  // Each merged enum's ids; the strings are owned here, as the lists move.
  std::vector<absl::flat_hash_set<std::string>> mergedIds;
  for (Ldtk_ParsedEnum& e : diff->enums) {
    // Names are cleaned first, so the merge below joins lists whose names clean to the same text.
    e.name = std::string(Ldtk_Doc_CleanIdentifier(doc, e.name, Temp_Allocator()));
    bool recoded = false;
    absl::flat_hash_set<std::string> taken;
    taken.reserve(e.values.size());
    Ldtk_NumberMemo memo;
    for (Ldtk_ParsedEnumValue& value : e.values) {
      if (!enum_sources_utf8(&value.id)) recoded = true;
      // A repeated id within one list is replaced by ldtk_number_on with a candidate not in taken;
      // the memo is shared across the list's repeats.
      if (taken.contains(value.id)) {
        value.id = ldtk_number_on(
            value.id, [&](std::string_view candidate) { return taken.contains(std::string(candidate)); }, &memo);
      }
      taken.insert(value.id);
    }
    // One note per enum, not per value.
    if (recoded) {
      diff->notes.push_back(Text_Format("%s: enum %s has value ids that are not valid UTF-8; their bytes were read as Latin-1",
                                        diff->path.c_str(), e.name.c_str()));
    }
    // The first list of a name is kept with its id set. A later list of the same name adds only
    // ids not already in that set, in its own order.
    const auto [at, fresh] = byName.try_emplace(e.name, merged.size());
    if (fresh) {
      merged.push_back(std::move(e));
      mergedIds.push_back(std::move(taken));
      continue;
    }
    Ldtk_ParsedEnum& into = merged[at->second];
    absl::flat_hash_set<std::string>& ids = mergedIds[at->second];
    for (Ldtk_ParsedEnumValue& value : e.values) {
      if (ids.insert(value.id).second) into.values.push_back(std::move(value));
    }
  }
  diff->enums = std::move(merged);
}

}  // namespace

std::string Ldtk_Md5Hex(std::string_view bytes) {
  // The digest's four words are written one byte at a time, low byte first, which gives 32
  // lowercase hex digits.
  const unsigned int* words = ComputeMD5((unsigned char*)bytes.data(), (int)bytes.size());
  std::string out;
  char hex[3];
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) {
      std::snprintf(hex, sizeof hex, "%02x", (words[w] >> (8 * b)) & 0xff);
      out += hex;
    }
  }
  return out;
}

std::vector<Ldtk_ParsedEnum> Ldtk_ParseExternalEnums(std::string_view path, std::string_view bytes) {
  std::vector<Ldtk_ParsedEnum> out;
  const size_t dot = path.rfind('.');
  // The extension is lowercased and keeps its dot, so "Enums.TXT" parses as ".txt"; an unknown
  // extension, or none, gives no enums.
  const std::string ext = dot == std::string_view::npos ? std::string() : lower(path.substr(dot));
  if (ext == ".txt") parse_txt(bytes, &out);
  if (ext == ".json") parse_json_enums(bytes, &out);
  if (ext == ".hx") parse_hx(bytes, &out);
  if (ext == ".cdb") parse_cdb(bytes, &out);
  return out;
}

bool Ldtk_Doc_ExternalEnumDiff(Ldtk_Doc* doc, std::string_view relPath, Ldtk_EnumDiff* diff) {
  *diff = Ldtk_EnumDiff{};
  std::string bytes;
  if (!File_ReadAll(Path_Join(doc->dir, relPath), &bytes) || bytes.empty()) return false;
  diff->path = std::string(relPath);
  diff->checksum = Ldtk_Md5Hex(bytes);
  diff->enums = Ldtk_ParseExternalEnums(relPath, bytes);
  enum_sources_clean(doc, diff);
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  // The project's enums by identifier: the local ones and those of other
  // files conflict, those of this file are compared.
  absl::flat_hash_set<std::string_view> elsewhere;
  absl::flat_hash_map<std::string_view, const LdtkJson*> fromPath;
  // An enum with no identifier is not counted. Of several enums from this file with one name, the
  // first is the one compared.
  for (const char* key : {"enums", "externalEnums"}) {
    for (const LdtkJson* other : LdtkJson_Arr(defs, key)) {
      if (!LdtkJson_Get(other, "identifier")) continue;
      const std::string_view name = ldtk_text(other, "identifier");
      if (ldtk_text(other, "externalRelPath") != relPath) {
        elsewhere.insert(name);
      } else {
        fromPath.try_emplace(name, other);
      }
    }
  }
  // A parsed name held by a local enum or by another file's enum makes the whole diff a conflict,
  // with no changes listed. It still returns true.
  for (const Ldtk_ParsedEnum& e : diff->enums) {
    if (elsewhere.contains(e.name)) {
      diff->conflict = e.name;
      diff->changes.clear();
      return true;
    }
  }
  // The source is new when no external enum names this path.
  diff->isNew = true;
  for (const LdtkJson* other : LdtkJson_Arr(defs, "externalEnums")) {
    if (ldtk_text(other, "externalRelPath") == relPath && LdtkJson_Get(other, "externalRelPath")) diff->isNew = false;
  }
  absl::flat_hash_set<std::string_view> parsedNames;
  parsedNames.reserve(diff->enums.size());
  for (const Ldtk_ParsedEnum& e : diff->enums) {
    parsedNames.insert(e.name);
    const auto found = fromPath.find(e.name);
    // A parsed enum with no counterpart from this file is one whole-enum Add; its values are
    // filled in when the diff is applied.
    if (found == fromPath.end()) {
      diff->changes.push_back({e.name, "", Ldtk_EnumChangeAction::Add, "", false});
      continue;
    }
    const LdtkJson* existing = found->second;
    // Both sides by id, so that large files compare in one pass each.
    absl::flat_hash_set<std::string_view> existingIds;
    existingIds.reserve(LdtkJson_Arr(existing, "values").size());
    for (const LdtkJson* value : LdtkJson_Arr(existing, "values")) {
      if (LdtkJson_Get(value, "id")) existingIds.insert(ldtk_text(value, "id"));
    }
    absl::flat_hash_set<std::string_view> fileIds;
    fileIds.reserve(e.values.size());
    for (const Ldtk_ParsedEnumValue& value : e.values) {
      fileIds.insert(value.id);
      if (!existingIds.contains(value.id)) diff->changes.push_back({e.name, value.id, Ldtk_EnumChangeAction::Add, "", false});
    }
    // Each removed value carries whether the document uses it, checked by the enum's uid.
    const int64_t uid = ldtk_int(existing, "uid", 0);
    for (const LdtkJson* value : LdtkJson_Arr(existing, "values")) {
      const std::string_view id = ldtk_text(value, "id");
      if (!fileIds.contains(id)) {
        diff->changes.push_back({e.name, std::string(id), Ldtk_EnumChangeAction::Remove, "",
                                 Ldtk_Doc_EnumValueUsed(doc, uid, id)});
      }
    }
  }
  // Enums of this file that the file no longer declares become whole-enum removals, each with
  // whether it is used.
  for (const LdtkJson* other : LdtkJson_Arr(defs, "externalEnums")) {
    if (ldtk_text(other, "externalRelPath") != relPath) continue;
    const std::string_view name = ldtk_text(other, "identifier");
    if (!parsedNames.contains(name)) {
      diff->changes.push_back({std::string(name), "", Ldtk_EnumChangeAction::Remove, "",
                               Ldtk_Doc_EnumUsed(doc, ldtk_int(other, "uid", 0))});
    }
  }
  return true;
}

bool Ldtk_Doc_ApplyEnumSync(Ldtk_Doc* doc, const Ldtk_EnumDiff& diff) {
  // A conflicted diff changes nothing.
  if (!diff.conflict.empty()) return false;
  // The definitions as text and nextUid, taken before any change, decide at the end whether the
  // sync changed anything.
  const std::string before = LdtkJson_ToString(LdtkJson_Get(doc->root, "defs"), LdtkJson_Style::Minified);
  const int64_t nextUid = ldtk_int(doc->root, "nextUid", 1);
  std::pmr::memory_resource* a = doc_alloc(doc);
  const std::string& path = diff.path;
  // This file's enums by identifier (the first of a name), kept up to date
  // as enums are added and removed, so that each change finds its enum at
  // once.
  absl::flat_hash_map<std::string, LdtkJson*> byName;
  for (LdtkJson* e : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums")) {
    if (LdtkJson_Get(e, "identifier") && ldtk_text(e, "externalRelPath") == path) {
      byName.try_emplace(std::string(ldtk_text(e, "identifier")), e);
    }
  }
  auto find_enum = [&](const std::string& name) -> LdtkJson* {
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
  };
  // Renames run first and record "enum.newId", so a later Add of the new id to that enum is
  // skipped: the renamed value already holds it.
  std::unordered_set<std::string> renamed;
  for (const Ldtk_EnumChange& change : diff.changes) {
    if (change.action != Ldtk_EnumChangeAction::Rename || change.value.empty()) continue;
    if (LdtkJson* e = find_enum(change.enumName)) {
      Ldtk_Doc_RenameEnumValue(doc, ldtk_int(e, "uid", 0), change.value, change.renameTo);
      renamed.insert(change.enumName + "." + change.renameTo);
    }
  }
  for (const Ldtk_EnumChange& change : diff.changes) {
    LdtkJson* e = find_enum(change.enumName);
    if (change.action == Ldtk_EnumChangeAction::Remove) {
      if (!e) continue;
      if (change.value.empty()) {
        // Removing by uid edits the list, so the name's entry is dropped and looked up again in
        // the edited list.
        Ldtk_Doc_RemoveEnum(doc, ldtk_int(e, "uid", 0));
        // Another enum of the name from this file, if any, is found next.
        byName.erase(change.enumName);
        for (LdtkJson* other : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums")) {
          if (ldtk_text(other, "identifier") == change.enumName && LdtkJson_Get(other, "identifier") &&
              ldtk_text(other, "externalRelPath") == path) {
            byName.try_emplace(change.enumName, other);
            break;
          }
        }
      } else {
        Ldtk_Doc_RemoveEnumValue(doc, ldtk_int(e, "uid", 0), change.value);
      }
    } else if (change.action == Ldtk_EnumChangeAction::Add) {
      // A value Add is done only when its enum exists. For an enum added in this pass, the values
      // come in the fill step below.
      if (!change.value.empty()) {
        if (e && !renamed.contains(change.enumName + "." + change.value)) {
          LdtkJson* values = values_of(e, doc);
          values->items.push_back(new_value(doc, change.value), values->allocator);
        }
      } else if (!e) {
        LdtkJson* made = LdtkJson_New(LdtkJson_Kind::Object, a);
        jadd(made, "identifier", jstr(change.enumName, a), a);
        jadd(made, "uid", LdtkJson_NewInt(Ldtk_Doc_NextUid(doc), a), a);
        jadd(made, "values", LdtkJson_New(LdtkJson_Kind::Array, a), a);
        jadd(made, "iconTilesetUid", LdtkJson_New(LdtkJson_Kind::Null, a), a);
        jadd(made, "externalRelPath", jstr(path, a), a);
        jadd(made, "externalFileChecksum", jstr(diff.checksum, a), a);
        jadd(made, "tags", LdtkJson_New(LdtkJson_Kind::Array, a), a);
        LdtkJson* list = enums_arr(doc, true);
        list->items.push_back(made, list->allocator);
        byName.try_emplace(change.enumName, made);
      }
    }
  }
  for (const Ldtk_ParsedEnum& parsed : diff.enums) {
    LdtkJson* e = find_enum(parsed.name);
    if (!e) continue;
    LdtkJson* values = values_of(e, doc);
    // Every parsed id missing from the enum is appended as a new value object, so the file's
    // values are all present before the reorder.
    absl::flat_hash_set<std::string_view> present;
    for (const LdtkJson* object : values->items) {
      if (LdtkJson_Get(object, "id")) present.insert(ldtk_text(object, "id"));
    }
    for (const Ldtk_ParsedEnumValue& value : parsed.values) {
      if (present.insert(value.id).second) values->items.push_back(new_value(doc, value.id), values->allocator);
    }
    // The file's order first: each file value takes the first value object
    // of its id not taken yet.
    absl::flat_hash_map<std::string_view, std::pair<std::vector<LdtkJson*>, size_t>> byId;
    for (LdtkJson* object : values->items) byId[ldtk_text(object, "id")].first.push_back(object);
    std::vector<LdtkJson*> ordered;
    std::unordered_set<const LdtkJson*> placed;
    for (const Ldtk_ParsedEnumValue& value : parsed.values) {
      const auto found = byId.find(value.id);
      if (found == byId.end() || found->second.second >= found->second.first.size()) continue;
      LdtkJson* object = found->second.first[found->second.second++];
      ordered.push_back(object);
      placed.insert(object);
      const LdtkJson* color = LdtkJson_Get(object, "color");
      // A file color other than -1 replaces the stored color when the stored one is missing, not a
      // number, or different.
      if (value.color != -1 && (!color || color->kind != LdtkJson_Kind::Number || color->number != (double)value.color)) {
        LdtkJson_SetInt(object, "color", value.color, a);
      }
    }
    for (LdtkJson* object : values->items) {
      if (!placed.contains(object)) ordered.push_back(object);
    }
    values->items.assign(ordered.data(), ordered.data() + ordered.size(), values->allocator);
  }
  // Only what the sync itself changed marks the project: a sync that finds
  // nothing to do leaves it untouched, and one that finds only a new
  // checksum (the file changed, its enums did not) stores it without
  // marking the project, as nothing of it changed that an undo could give
  // back.
  const bool changed = ldtk_int(doc->root, "nextUid", 1) != nextUid ||
                       LdtkJson_ToString(LdtkJson_Get(doc->root, "defs"), LdtkJson_Style::Minified) != before;
  // The checksum is stored even when nothing else changed; the change test above was taken before
  // this step.
  for (LdtkJson* e : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums")) {
    if (ldtk_text(e, "externalRelPath") != path) continue;
    if (ldtk_text(e, "externalFileChecksum") != diff.checksum || !LdtkJson_Get(e, "externalFileChecksum")) {
      LdtkJson_SetStr(e, "externalFileChecksum", diff.checksum, a);
    }
  }
  // False also covers a sync that only stored a new checksum.
  if (!changed) return false;
  std::vector<int64_t> uids;
  for (const Ldtk_ParsedEnum& parsed : diff.enums) {
    if (LdtkJson* e = find_enum(parsed.name)) uids.push_back(ldtk_int(e, "uid", 0));
  }
  // Only enums that exist after the sync and are in the file are reported as changed types. Every
  // level is then marked dirty.
  ldtk_enum_types_changed(doc, uids);
  Ldtk_Doc_RefreshDefs(doc);
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = true;
  Ldtk_Doc_Mark(doc);
  return true;
}

// One entry per distinct non-empty path, in order of first appearance. A path whose checksum
// cannot be taken is missing.
std::vector<Ldtk_EnumSource> Ldtk_Doc_ExternalEnumSources(const Ldtk_Doc* doc) {
  std::vector<Ldtk_EnumSource> out;
  const std::span<LdtkJson* const> enums = LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums");
  for (const LdtkJson* e : enums) {
    const std::string_view path = ldtk_text(e, "externalRelPath");
    if (path.empty() || std::any_of(out.begin(), out.end(), [&](const auto& s) { return s.path == path; })) continue;
    Ldtk_EnumSource& source = out.emplace_back();
    source.path = std::string(path);
    std::string sum;
    if (!source_sum(Path_Join(doc->dir, path), &sum)) {
      source.missing = true;
      continue;
    }
    // A source counts as changed when any enum of its path holds a checksum other than the file's
    // current one.
    for (const LdtkJson* other : enums) {
      if (ldtk_text(other, "externalRelPath") == path && ldtk_text(other, "externalFileChecksum") != sum) source.changed = true;
    }
  }
  return out;
}

void Ldtk_Doc_RemoveExternalEnumSource(Ldtk_Doc* doc, std::string_view relPath) {
  // The uids are collected before any removal, so the loop does not walk the list that the
  // removals edit.
  std::vector<int64_t> uids;
  for (const LdtkJson* e : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums")) {
    if (ldtk_text(e, "externalRelPath") == relPath && LdtkJson_Get(e, "externalRelPath")) uids.push_back(ldtk_int(e, "uid", 0));
  }
  for (int64_t uid : uids) Ldtk_Doc_RemoveEnum(doc, uid);
}
