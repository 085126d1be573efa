/*
 * Builds and reads the JSON-RPC messages exchanged with a language server. Requests and
 * notifications are assembled as strings around already-serialised params and framed with a
 * Content-Length header, and FrameSplitter cuts incoming bytes back into bodies. Alongside sit
 * path and URI conversion, hand-built settings text, answers to per-section settings queries, and
 * conversion between byte columns and UTF-16 code units. FrameSplitter keeps one growing buffer in
 * which head_ marks the first unread byte and scan_ where the next separator search resumes;
 * broken_, once set, stays set until clear().
 */
#include "text_editor/lsp/protocol.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

#include "lib/text/hex.h"

namespace tovek::lsp {

Json to_json(const Position& p) {
  Json j = Json::object();
  j["line"] = p.line;
  j["character"] = p.character;
  return j;
}

Json to_json(const Range& r) {
  Json j = Json::object();
  j["start"] = to_json(r.start);
  j["end"] = to_json(r.end);
  return j;
}

Json text_document(std::string_view uri) {
  Json j = Json::object();
  j["uri"] = std::string(uri);
  return j;
}

// Compact output; invalid UTF-8 inside strings is replaced instead of throwing.
std::string json_dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> json_parse(std::string_view text) {
  // With exceptions off, bad input yields a discarded value, turned into nullopt.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// params is pasted verbatim and must already be valid JSON, with empty becoming null; method is
// inserted unescaped.
std::string encode_request(int64_t id, std::string_view method, std::string_view params) {
  std::string s = "{\"jsonrpc\":\"2.0\",\"id\":";
  s += std::to_string(id);
  s += ",\"method\":\"";
  s += method;
  s += "\",\"params\":";
  s += params.empty() ? std::string_view("null") : params;
  s += '}';
  return s;
}

std::string encode_notification(std::string_view method, std::string_view params) {
  std::string s = "{\"jsonrpc\":\"2.0\",\"method\":\"";
  s += method;
  s += "\",\"params\":";
  s += params.empty() ? std::string_view("null") : params;
  s += '}';
  return s;
}

// The length counts the body's bytes, not its characters.
std::string frame_message(std::string_view body) {
  std::string s = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  s += body;
  return s;
}

void json_quote(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string file_uri(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string s = "file://";
  for (char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The < 0x80 test keeps a locale-dependent isalnum from letting high bytes through, so every
    // UTF-8 byte is percent-encoded. Example: a space becomes %20.
    if (std::isalnum(c) && c < 0x80) {
      s += ch;
    } else if (c == '-' || c == '.' || c == '/' || c == ':' || c == '_' || c == '~') {
      s += ch;
    } else {
      s += '%';
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s;
}

std::string uri_key(std::string_view uri) {
  if (uri.size() > 6 && uri.substr(0, 7) == "file://") uri.remove_prefix(7);
  std::string path;
  path.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // A '%' not followed by two hex digits is kept literally.
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int hi = Hex_Value(uri[i + 1]), lo = Hex_Value(uri[i + 2]);
      if (hi >= 0 && lo >= 0) {
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    path += uri[i];
  }
  // Keys are canonical, so different spellings of one existing file map to the same key.
  return canonical_path(path);
}

std::string canonical_path(const std::string& path) {
  // realpath fails for paths that do not exist, and the path is then returned unchanged.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(real);
    ::free(real);
    return resolved;
  }
  return path;
}

// Settings JSON written by hand; only the folder and the global names go through json_quote.
std::string code_lua_settings(std::string_view definitions_folder) {
  static const char* globals[] = {"Engine", "Input",  "Audio", "Camera",     "Physics", "Scene", "Log",
                                  "Project", "Tween", "Save",  "Navigation", "Locale",  "tr"};
  std::string s = "{\"Lua\":{\"runtime\":{\"version\":\"Lua 5.4\"},\"workspace\":{\"library\":[";
  json_quote(s, definitions_folder);
  s += "],\"checkThirdParty\":false},\"diagnostics\":{\"globals\":[";
  bool first = true;
  for (const char* g : globals) {
    if (!first) s += ',';
    first = false;
    json_quote(s, g);
  }
  s += "]},\"completion\":{\"callSnippet\":\"Replace\"},\"telemetry\":{\"enable\":false}}}";
  return s;
}

// Answers with a JSON array holding one value per entry of params.items, in order. Each entry's
// dotted section walks the parsed settings. A missing part, empty settings text or unparseable
// settings gives null, and an empty or absent section gives the whole settings. Example: section
// "Lua.runtime.version" against code_lua_settings output yields "Lua 5.4". Without an items array
// the answer is [].
std::string lookup_section(std::string_view settings_text, const Json* params) {
  std::optional<Json> settings;
  if (!settings_text.empty()) settings = json_parse(settings_text);
  const Json* items = nullptr;
  if (params && params->is_object()) {
    auto it = params->find("items");
    if (it != params->end() && it->is_array()) items = &*it;
  }
  std::string out = "[";
  if (items) {
    bool first = true;
    for (const Json& item : *items) {
      if (!first) out += ',';
      first = false;
      if (!settings) {
        out += "null";
        continue;
      }
      const Json* cur = &*settings;
      std::string section;
      if (item.is_object()) {
        auto s = item.find("section");
        if (s != item.end() && s->is_string()) section = s->get<std::string>();
      }
      std::size_t pos = 0;
      while (cur && !section.empty()) {
        const std::size_t dot = section.find('.', pos);
        const std::string name = section.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        // Stepping into a value that is not an object ends in null.
        if (!cur->is_object()) {
          cur = nullptr;
          break;
        }
        auto m = cur->find(name);
        cur = m == cur->end() ? nullptr : &*m;
        if (dot == std::string::npos) break;
        pos = dot + 1;
      }
      out += cur ? json_dump(*cur) : "null";
    }
  }
  out += ']';
  return out;
}

namespace {
// Decodes one code point at s[i]: returns its byte length (1 for an invalid
// byte) and whether it lies above U+FFFF.
std::size_t decode_utf8(std::string_view s, std::size_t i, bool* astral) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  *astral = false;
  std::size_t len = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
  else return 1;
  if (i + len > s.size()) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms through the per-length minimum, code points past U+10FFFF and
  // surrogates, each as one invalid byte.
  if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  *astral = cp > 0xFFFF;
  return len;
}
}  // namespace

// Counts UTF-16 units of the characters that start before byte_column, so a column inside a
// character counts the whole character, and invalid bytes count one each. Example: "a", a two-byte
// and a four-byte character: byte 3 gives 2 units, byte 7 gives 4.
int64_t code_u16_from_byte(std::string_view line, int64_t byte_column) {
  int64_t units = 0;
  std::size_t i = 0;
  while (i < line.size() && static_cast<int64_t>(i) < byte_column) {
    bool astral = false;
    i += decode_utf8(line, i, &astral);
    units += astral ? 2 : 1;
  }
  return units;
}

// Returns the byte where offset units have been reached. An offset between the two units of an
// astral character lands after it (offset 3 in the example above gives 7), and offsets past the
// end give the line length.
int64_t code_byte_from_u16(std::string_view line, int64_t offset) {
  int64_t units = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (units >= offset) return static_cast<int64_t>(i);
    bool astral = false;
    const std::size_t len = decode_utf8(line, i, &astral);
    units += astral ? 2 : 1;
    i += len;
  }
  return static_cast<int64_t>(line.size());
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[max_bytes] exists because text is longer than max_bytes; a character containing or
  // starting at that byte is dropped whole.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

namespace {

std::string_view trim_blanks(std::string_view v) {
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return v;
}

// lower must already be lowercase; only a is folded.
bool same_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != lower[k]) return false;
  return true;
}

constexpr std::string_view kLengthName = "content-length";

// The last usable Content-Length of a header block, or -1.
int64_t header_length(std::string_view header) {
  // Every line is checked and the last valid Content-Length wins; lines without a colon or with
  // another name are ignored.
  int64_t length = -1;
  std::size_t pos = 0;
  // The <= also reads a final line that has no '\n'.
  while (pos <= header.size()) {
    std::size_t nl = header.find('\n', pos);
    if (nl == std::string_view::npos) nl = header.size();
    std::string_view line = header.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && same_ignoring_case(trim_blanks(line.substr(0, colon)), kLengthName)) {
      const std::string_view value = trim_blanks(line.substr(colon + 1));
      int64_t v = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // The value must be digits only; a sign, trailing text or an empty value leaves the length
      // unchanged.
      if (p == value.data() + value.size() && v >= 0) {
        if (ec == std::errc()) length = v;
        // All digits but beyond 64 bits: a length over every limit.
        else if (ec == std::errc::result_out_of_range && value.front() != '-') length = INT64_MAX;
      }
    }
    pos = nl + 1;
  }
  return length;
}

// Where the last Content-Length name starts in a header block whose lines
// gave no usable length (stray bytes glued in front of it), or npos.
std::size_t glued_length_header(std::string_view header) {
  // Searches from the end, so the last occurrence is found. Example: "xyzContent-Length: 5" gives
  // 3.
  for (std::size_t at = header.size(); at-- > 0;) {
    if (at + kLengthName.size() > header.size()) continue;
    if (same_ignoring_case(header.substr(at, kLengthName.size()), kLengthName)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

void FrameSplitter::append(std::string_view bytes) {
  // A broken stream ignores input until clear().
  if (broken_) return;
  // Drop what was consumed once it is most of the buffer: each byte moves a
  // bounded number of times.
  if (head_ > 0 && head_ * 2 >= input_.size()) {
    input_.erase(0, head_);
    scan_ = scan_ > head_ ? scan_ - head_ : 0;
    head_ = 0;
  }
  input_.append(bytes);
}

void FrameSplitter::clear() {
  input_.clear();
  head_ = scan_ = 0;
  broken_ = false;
}

std::optional<std::string> FrameSplitter::next(int* dropped_blocks) {
  // Fewer than 4 unread bytes cannot hold the separator.
  while (!broken_ && input_.size() - head_ >= 4) {
    const std::size_t sep = input_.find("\r\n\r\n", std::max(head_, scan_));
    if (sep == std::string::npos) {
      // Resume after the bytes searched; a separator may straddle the end.
      scan_ = input_.size() - 3;
      // A header that finds no separator within max_header_bytes breaks the stream.
      if (input_.size() - head_ > max_header_bytes) broken_ = true;
      return std::nullopt;
    }
    std::string_view header(input_.data() + head_, sep - head_);
    int64_t length = header_length(header);
    if (length < 0) {
      const std::size_t at = glued_length_header(header);
      // Position 0 is skipped because the whole header already failed to parse from there.
      if (at != std::string_view::npos && at > 0) {
        length = header_length(header.substr(at));
        if (length >= 0) {
          // Stray bytes in front of a header: skip them and read the header.
          head_ += at;
          header.remove_prefix(at);
          // dropped_blocks may be null; each skipped stretch adds one.
          if (dropped_blocks) ++*dropped_blocks;
        }
      }
    }
    if (header.size() > max_header_bytes) {
      broken_ = true;
      return std::nullopt;
    }
    const std::size_t body_start = sep + 4;
    if (length < 0) {
      // Not a message: skip the block and its blank line.
      head_ = scan_ = body_start;
      if (dropped_blocks) ++*dropped_blocks;
      continue;
    }
    if (static_cast<uint64_t>(length) > max_body_bytes) {
      broken_ = true;
      return std::nullopt;
    }
    scan_ = sep;  // the header is read again, not searched for, when the body is still short
    if (input_.size() - body_start < static_cast<std::size_t>(length)) {
      // Room for the whole body at once instead of growing by doubling.
      input_.reserve(body_start + static_cast<std::size_t>(length));
      return std::nullopt;
    }
    // The body is copied out; head_ and scan_ move past it, and append erases consumed bytes
    // later.
    std::string body = input_.substr(body_start, static_cast<std::size_t>(length));
    head_ = scan_ = body_start + static_cast<std::size_t>(length);
    return body;
  }
  // Also reached when the stream is broken, which a nullopt alone does not tell apart from waiting
  // for more bytes.
  return std::nullopt;
}

}  // namespace tovek::lsp
