/*
 * Turns typed names into identifiers and gives out uids and iids. Ldtk_Doc_UniqueIdentifier runs a
 * name through Ldtk_Doc_CleanIdentifier and then, if that identifier is taken, through
 * ldtk_number_on, using ids_used as the test for a taken name. ldtk_number_on splits the name with
 * ldtk_name_stem and counts on from there. Uids come from the document's "nextUid". Iids come from
 * g_iid_source, which is one global shared by every document in the process.
 */
#include "engine/ldtk_doc/ldtk_doc_ids.h"

#include <array>
#include <charconv>
#include <string>

#include "engine/base/text_case.h"
#include "engine/base/uuid.h"
#include "engine/ldtk_doc/ldtk_doc.h"

namespace {

bool ids_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ids_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The byte length of the code point that starts at `at` (a byte that cannot
// start one counts alone).
size_t ids_code_point(std::string_view text, size_t at) {
  // A lead byte of 0xC0 or above takes in the 10xxxxxx continuation bytes after it. For example,
  // "é" (C3 A9) has length 2, so it becomes a single "_" and not two.
  size_t end = at + 1;
  if ((unsigned char)text[at] >= 0xC0) {
    while (end < text.size() && ((unsigned char)text[end] & 0xC0) == 0x80) ++end;
  }
  return end - at;
}

struct IidSource {
  Ldtk_RandomBytesFn fn = nullptr;
  void* user = nullptr;
};
// Set only by Ldtk_Doc_SetIidSource. While its fn is null, Ldtk_Doc_Iid uses UUID_NewV4.
IidSource g_iid_source;

bool ids_used(std::span<LdtkJson* const> defs, std::string_view name) {
  for (const LdtkJson* def : defs) {
    if (ldtk_text(def, "identifier") == name) return true;
  }
  return false;
}

}  // namespace

int Ldtk_Doc_IdentifierStyle(const Ldtk_Doc* doc) {
  const std::string_view style = ldtk_text(doc->root, "identifierStyle", "Capitalize");
  for (int i = 0; i < 4; ++i) {
    if (LDTK_IDENTIFIER_STYLES[i] == style) return i;
  }
  return 0;
}

std::string_view Ldtk_Doc_CleanIdentifier(const Ldtk_Doc* doc, std::string_view name, std::pmr::memory_resource* allocator) {
  const std::string_view text = Text_Trim(name);
  std::string out;
  // Runs of anything that is not an ASCII letter or digit collapse into one "_", including at the
  // end. For example, "My  level!" becomes "My_level_".
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = (unsigned char)text[at];
    const size_t len = ids_code_point(text, at);
    if (ids_letter(c) || ids_digit(c)) {
      out.push_back((char)c);
    } else if (out.empty() || out.back() != '_') {
      out.push_back('_');
    }
    at += len;
  }
  if (out.empty()) return LdtkJson_CopyText("Unnamed", allocator);
  // Every leading digit is dropped and one "_" takes their place. For example, "3d" becomes "_d".
  if (ids_digit((unsigned char)out[0])) {
    size_t digits = 0;
    while (digits < out.size() && ids_digit((unsigned char)out[digits])) ++digits;
    out = "_" + out.substr(digits);
  }
  switch (Ldtk_Doc_IdentifierStyle(doc)) {
    // Capitalize upper-cases only the first character that is not "_" and then stops. For example,
    // "_my_level" becomes "_My_level". If that character is a digit, nothing changes.
    case 0:
      for (char& c : out) {
        if (c == '_') continue;
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        break;
      }
      break;
    case 1:
      for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
      }
      break;
    case 2:
      for (char& c : out) c = Text_FoldChar(c);
      break;
    // Free (3) keeps the text as it was cleaned.
    default: break;
  }
  return LdtkJson_CopyText(out, allocator);
}

// This differs from the styled cleaner. Every other code point becomes its own "_", with no
// collapsing. Existing "_" are kept. A digit at the very start gets a "_" put before it instead of
// being dropped, so "3d" becomes "_3d".
std::string_view Ldtk_CleanIdentifier(std::string_view name, std::pmr::memory_resource* allocator, bool keepCase) {
  const std::string_view text = Text_Trim(name);
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = (unsigned char)text[at];
    const size_t len = ids_code_point(text, at);
    if (ids_digit(c)) {
      if (at == 0) out.push_back('_');
      out.push_back((char)c);
    } else if (ids_letter(c) || c == '_') {
      out.push_back((char)c);
    } else {
      out.push_back('_');
    }
    at += len;
  }
  if (out.empty()) return LdtkJson_CopyText("Unnamed", allocator);
  if (!keepCase && out[0] >= 'a' && out[0] <= 'z') out[0] = (char)(out[0] - 'a' + 'A');
  return LdtkJson_CopyText(out, allocator);
}

std::string_view Ldtk_Doc_UniqueIdentifier(Ldtk_Doc* doc, std::string_view key, std::string_view name,
                                           std::pmr::memory_resource* allocator) {
  const LdtkJson* array = defs_arr(doc, key);
  const std::span<LdtkJson* const> defs(array->items.data(), array->items.size());
  const std::string_view clean = Ldtk_Doc_CleanIdentifier(doc, name, allocator);
  // A free cleaned name is returned as is. Otherwise, for example, "Layer" with "Layer" and
  // "Layer2" taken gives "Layer3".
  if (!ids_used(defs, clean)) return clean;
  // Numbered on from the name's own trailing number, or from 2.
  return LdtkJson_CopyText(ldtk_number_on(clean, [&](std::string_view candidate) { return ids_used(defs, candidate); }),
                           allocator);
}

std::pair<std::string_view, int64_t> ldtk_name_stem(std::string_view name) {
  size_t digits = name.size();
  while (digits > 0 && ids_digit((unsigned char)name[digits - 1])) --digits;
  // If std::from_chars overflows, it leaves number at 0. So a stem followed by twenty 9s gives
  // (stem, 0).
  if (digits == name.size() || digits == 0) return {name, 2};
  int64_t number = 0;
  std::from_chars(name.data() + digits, name.data() + name.size(), number);
  return {name.substr(0, digits), number};
}

namespace {

// The decimal text one larger.
void ids_increment(std::string* digits) {
  // Counts up from the last digit with carries. For example, "199" becomes "200", and "99" gets a
  // leading "1" to become "100".
  for (size_t i = digits->size(); i-- > 0;) {
    if ((*digits)[i] != '9') {
      ++(*digits)[i];
      return;
    }
    (*digits)[i] = '0';
  }
  digits->insert(digits->begin(), '1');
}

}  // namespace

std::string ldtk_number_on(std::string_view name, absl::FunctionRef<bool(std::string_view)> taken,
                           Ldtk_NumberMemo* memo) {
  const std::string_view stem = ldtk_name_stem(name).first;
  std::string digits = "2";
  // Leading zeros of the trailing number are dropped. So "Layer007" first tries "Layer7", and
  // "Layer000" first tries "Layer0". A name made only of digits keeps its whole text as the stem
  // and starts at "2".
  if (stem.size() < name.size()) {
    const std::string_view tail = name.substr(stem.size());
    const size_t first = tail.find_first_not_of('0');
    digits = first == std::string_view::npos ? "0" : std::string(tail.substr(first));
  }
  std::string key;
  if (memo) {
    key.reserve(stem.size() + 1 + digits.size());
    // The NUL keeps stem "A1" with number "2" apart from stem "A" with number "12".
    key.append(stem).push_back('\0');
    key.append(digits);
    if (const auto found = memo->last.find(key); found != memo->last.end()) {
      digits = found->second;
      ids_increment(&digits);
    }
  }
  std::string candidate(stem);
  // The starting number itself is tried first. So "Layer3" comes back unchanged when it is free.
  for (;; ids_increment(&digits)) {
    candidate.resize(stem.size());
    candidate += digits;
    if (!taken(candidate)) break;
  }
  // The memo is keyed by where the count started but stores the number that was handed out. The
  // next call with the same start resumes one past it.
  if (memo) memo->last.insert_or_assign(std::move(key), std::move(digits));
  return candidate;
}

int64_t Ldtk_Doc_NextUid(Ldtk_Doc* doc) {
  // Without an object root, nothing is written, so every call returns 1.
  if (!doc->root || doc->root->kind != LdtkJson_Kind::Object) return 1;
  const int64_t uid = ldtk_int(doc->root, "nextUid", 1);
  LdtkJson_SetInt(doc->root, "nextUid", uid + 1, &doc->allocator);
  return uid;
}

void Ldtk_Doc_SetIidSource(Ldtk_RandomBytesFn source, void* user) { g_iid_source = {source, user}; }

std::string_view Ldtk_Doc_Iid(std::pmr::memory_resource* allocator) {
  UUID id;
  if (g_iid_source.fn) {
    // The bytes are zeroed first, so any byte the source does not fill stays 0.
    std::array<uint8_t, 16> bytes{};
    g_iid_source.fn(g_iid_source.user, bytes.data());
    id = UUID_FromRandomBytes(bytes);
  } else {
    id = UUID_NewV4();
  }
  return LdtkJson_CopyText(UUID_ToString(id), allocator);
}
