#pragma once
// Names, uids and iids of an LDtk document: names the user typed cleaned into
// identifiers in the project's identifier style and made unique in a list of
// definitions, uids drawn from the project's "nextUid", and random iids.

#include <absl/container/flat_hash_map.h>
#include <absl/functional/function_ref.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

struct Ldtk_Doc;

// The identifier styles, indexed 0 to 3.
inline constexpr std::string_view LDTK_IDENTIFIER_STYLES[4] = {"Capitalize", "Uppercase", "Lowercase", "Free"};

// The project's "identifierStyle" as an index into LDTK_IDENTIFIER_STYLES;
// 0 (Capitalize) when missing or unknown.
int Ldtk_Doc_IdentifierStyle(const Ldtk_Doc* doc);
// A name as an identifier of the project's style: letters and digits kept,
// runs of anything else one "_", leading digits one "_"; "Unnamed" when
// nothing is left. Made with the allocator.
std::string_view Ldtk_Doc_CleanIdentifier(const Ldtk_Doc* doc, std::string_view name, std::pmr::memory_resource* allocator);
// The same without the project style (IntGrid values, groups, fields): every
// other code point its own "_", "_" before a leading digit, the first letter
// capitalised unless keepCase.
std::string_view Ldtk_CleanIdentifier(std::string_view name, std::pmr::memory_resource* allocator, bool keepCase);
// The cleaned name made unique among the "identifier"s of "defs".`key`
// (numbered on: Layer, Layer2, Layer3).
std::string_view Ldtk_Doc_UniqueIdentifier(Ldtk_Doc* doc, std::string_view key, std::string_view name,
                                           std::pmr::memory_resource* allocator);
// A name split into its stem and trailing number: ("Level", 12) for
// "Level12"; (name, 2) when it has no trailing digits or is all digits.
std::pair<std::string_view, int64_t> ldtk_name_stem(std::string_view name);
// Where earlier calls of ldtk_number_on stopped, by stem and first number.
struct Ldtk_NumberMemo {
  absl::flat_hash_map<std::string, std::string> last;
};
// A name numbered on until it is free: the stem and first number as
// ldtk_name_stem splits `name`, then stem + number, stem + (number + 1), ...
// until `taken` says no. The number is counted as decimal text, so a name
// ending in the largest 64-bit number goes on past it. With a memo, a call
// for the same stem and first number resumes after the last name given,
// which the caller must have taken meanwhile (its set of names only grows).
std::string ldtk_number_on(std::string_view name, absl::FunctionRef<bool(std::string_view)> taken,
                           Ldtk_NumberMemo* memo = nullptr);
// The next uid of the project; "nextUid" moves past it.
int64_t Ldtk_Doc_NextUid(Ldtk_Doc* doc);
// A new random version-4 iid ("xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx"),
// made with the allocator.
std::string_view Ldtk_Doc_Iid(std::pmr::memory_resource* allocator);

// Where iids take their random bytes; nil restores the system's source.
// Tests install a fixed source.
using Ldtk_RandomBytesFn = void (*)(void* user, uint8_t out[16]);
void Ldtk_Doc_SetIidSource(Ldtk_RandomBytesFn source, void* user);
