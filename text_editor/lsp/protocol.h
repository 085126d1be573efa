// Language-server protocol pieces that need no connection: message framing,
// JSON-RPC envelopes, file URIs, the Lua settings and UTF-16 positions.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::lsp {

// Members keep the order in which they were written or received.
using Json = nlohmann::ordered_json;

struct Position {
  int64_t line = 0;
  int64_t character = 0;  // UTF-16 code units from the line start
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

Json to_json(const Position& p);
Json to_json(const Range& r);
// A text document identifier: {"uri": uri}.
Json text_document(std::string_view uri);

// Encodes a value as compact JSON; invalid UTF-8 in strings becomes U+FFFD.
std::string json_dump(const Json& value);
// Strict parse: nullopt when text is not one complete JSON value.
std::optional<Json> json_parse(std::string_view text);

std::string encode_request(int64_t id, std::string_view method, std::string_view params);
std::string encode_notification(std::string_view method, std::string_view params);
std::string frame_message(std::string_view body);

// Appends text as a JSON string literal (UTF-8 copied unchanged).
void json_quote(std::string& out, std::string_view text);

// "file://" + the path with every byte but [A-Za-z0-9-./:_~] percent-encoded.
std::string file_uri(std::string_view path);
// The key that matches a server URI with files: "file://" dropped,
// percent-decoded, then made canonical when the file exists.
std::string uri_key(std::string_view uri);
// The canonical absolute path of an existing file or folder; path itself
// when it cannot be resolved.
std::string canonical_path(const std::string& path);

// The settings the server is given through workspace/configuration.
std::string code_lua_settings(std::string_view definitions_folder);
// The workspace/configuration result for params, looked up in settings.
std::string lookup_section(std::string_view settings, const Json* params);

// UTF-16 units of the code points starting before byte_column in line.
int64_t code_u16_from_byte(std::string_view line, int64_t byte_column);
// Byte column of the first code point at which the UTF-16 count reaches
// offset; the line's length when it never does.
int64_t code_byte_from_u16(std::string_view line, int64_t offset);

// The longest prefix of text of at most max_bytes that does not split a
// UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Cuts Content-Length framed messages out of a byte stream.
//
// The search for the end of a header resumes where the previous search
// stopped, and consumed bytes are dropped from the front in bulk, so a stream
// fed in small pieces costs time in proportion to its length. Stray bytes
// before a header are skipped: when a header block has no usable length but
// holds a Content-Length header glued to stray text, the header is read from
// there. A header longer than max_header_bytes, or a length above
// max_body_bytes, breaks the stream: nothing more is cut from it.
class FrameSplitter {
 public:
  static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
  static constexpr std::size_t kMaxBodyBytes = 256u * 1024 * 1024;

  void append(std::string_view bytes);
  // The next complete body, or nullopt when more bytes are needed or the
  // stream is broken. A header block without a usable Content-Length is
  // dropped together with its blank line, and stray bytes before a header
  // are dropped; *dropped_blocks counts each.
  std::optional<std::string> next(int* dropped_blocks = nullptr);
  std::size_t pending_bytes() const { return input_.size() - head_; }
  // A header or a declared length was over its limit.
  bool broken() const { return broken_; }
  void clear();

  std::size_t max_header_bytes = kMaxHeaderBytes;
  std::size_t max_body_bytes = kMaxBodyBytes;

 private:
  std::string input_;
  std::size_t head_ = 0;  // start of the bytes not consumed yet
  std::size_t scan_ = 0;  // where the search for the header end resumes
  bool broken_ = false;
};

}  // namespace tovek::lsp
