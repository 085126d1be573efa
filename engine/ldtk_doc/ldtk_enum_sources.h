#pragma once
// Enums read from the game's own files (".txt", ".json", ".hx", ".cdb"):
// parsing, the difference between a file and the project's external enums,
// applying it, listing the source files with their state, and removing the
// enums of one file. Nothing records undo: the caller checkpoints.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Ldtk_Doc;

struct Ldtk_ParsedEnumValue {
  std::string id;
  int64_t color = -1;  // -1: the file gives none
};

struct Ldtk_ParsedEnum {
  std::string name;
  std::vector<Ldtk_ParsedEnumValue> values;
};

enum class Ldtk_EnumChangeAction : uint8_t { Add = 0, Remove = 1, Rename = 2 };

struct Ldtk_EnumChange {
  std::string enumName;
  std::string value;  // empty: the whole enum
  Ldtk_EnumChangeAction action = Ldtk_EnumChangeAction::Add;
  std::string renameTo;
  bool used = false;
};

struct Ldtk_EnumDiff {
  std::string path;
  std::string checksum;
  std::vector<Ldtk_ParsedEnum> enums;
  std::vector<Ldtk_EnumChange> changes;
  std::string conflict;
  bool isNew = false;
  // What the reading changed in the file's texts, one line each, for the log.
  std::vector<std::string> notes;
};

struct Ldtk_EnumSource {
  std::string path;
  bool missing = false;
  bool changed = false;
};

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string Ldtk_Md5Hex(std::string_view bytes);
// The enums of a file's bytes, by the path's extension.
std::vector<Ldtk_ParsedEnum> Ldtk_ParseExternalEnums(std::string_view path, std::string_view bytes);
// Compares a file (relative to the project's folder) with the project; false
// when it can't be read or is empty.
bool Ldtk_Doc_ExternalEnumDiff(Ldtk_Doc* doc, std::string_view relPath, Ldtk_EnumDiff* diff);
// Applies a diff with the user's decisions; true when the project changed
// (only then is it marked). The file's checksum is stored either way; alone,
// it neither marks the project nor counts as a change.
bool Ldtk_Doc_ApplyEnumSync(Ldtk_Doc* doc, const Ldtk_EnumDiff& diff);
std::vector<Ldtk_EnumSource> Ldtk_Doc_ExternalEnumSources(const Ldtk_Doc* doc);
void Ldtk_Doc_RemoveExternalEnumSource(Ldtk_Doc* doc, std::string_view relPath);
