/*
 * Tests the wire helpers of the LSP client. These cover JSON-RPC envelopes with a fixed member
 * order, Content-Length framing, JSON string quoting, file URIs and the keys decoded from them,
 * and conversion between UTF-16 units and UTF-8 bytes. They also cover a byte prefix that keeps
 * characters whole, the FrameSplitter that rebuilds message bodies from chunks of any size,
 * skipping stray bytes and refusing oversized input, and the Lua settings with their
 * dotted-section lookup.
 */
#include "text_editor/lsp/protocol.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/project_test_support.h"

namespace tovek::lsp {
namespace {

TEST(LspProtocol, EnvelopesHaveNoSpacesAndFixedMemberOrder) {
  EXPECT_EQ(encode_request(7, "textDocument/hover", "{\"a\":1}"),
            "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"textDocument/hover\",\"params\":{\"a\":1}}");
  // Empty params are written as null, for requests and notifications alike.
  EXPECT_EQ(encode_request(1, "shutdown", ""), "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"shutdown\",\"params\":null}");
  EXPECT_EQ(encode_notification("initialized", "{}"), "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\",\"params\":{}}");
  EXPECT_EQ(encode_notification("exit", ""), "{\"jsonrpc\":\"2.0\",\"method\":\"exit\",\"params\":null}");
  // The length counts bytes, not characters: eight ASCII bytes plus two for é make 10.
  EXPECT_EQ(frame_message("{\"x\":\"é\"}"), "Content-Length: 10\r\n\r\n{\"x\":\"é\"}");
}

TEST(LspProtocol, JsonQuoteEscapesOnlyWhatJsonNeeds) {
  std::string out;
  json_quote(out, "a\"b\\c\n\x01é");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001é\"");
}

// Slashes, "~" and "_" stay as they are. A space becomes %20, each byte of é is percent-encoded,
// and "+" and "%" become %2B and %25.
TEST(LspProtocol, FileUriPercentEncodesAllButTheSafeBytes) {
  const struct {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/home/u/my game/main.lua", "file:///home/u/my%20game/main.lua"},
      {"/a/b~c_d.lua", "file:///a/b~c_d.lua"},
      {"/x/é+%.lua", "file:///x/%C3%A9%2B%25.lua"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
}

// Percent escapes are decoded. An existing file is then made canonical, so a path through ".."
// gives the same key.
TEST(LspProtocol, UriKeyDecodesAndResolvesExistingFiles) {
  TempDir dir;
  const std::string file = dir.Write("my game/main.lua", "x");
  const std::string canonical = std::filesystem::canonical(file).string();
  EXPECT_EQ(uri_key(file_uri(file)), canonical);
  EXPECT_EQ(uri_key(file_uri(dir.path() + "/my game/../my game/main.lua")), canonical);
  // Missing files keep the decoded path; broken escapes stay literal.
  EXPECT_EQ(uri_key("file:///no/such%20dir/%2x%4"), "/no/such dir/%2x%4");
  EXPECT_EQ(uri_key("file:///a"), "/a");
  // Text without the file scheme is still percent-decoded.
  EXPECT_EQ(uri_key("relative%41"), "relativeA");
}

// The mixed case counts 2 + 4 + 2 = 8 bytes and 2 + 2 + 1 = 5 units, and an invalid byte counts as
// one unit. A byte offset past the end (10 in "abc") clamps to the line's 3 units, and the reverse
// conversion clamps to the line size.
TEST(LspProtocol, Utf16PositionsCountSurrogatePairsAsTwo) {
  const std::string e_acute = "\xC3\xA9";           // é, 2 bytes, 1 unit
  const std::string emoji = "\xF0\x9F\x98\x80";     // U+1F600, 4 bytes, 2 units
  const std::string bad = "\xFF";                   // invalid byte, 1 unit
  const struct {
    std::string line;
    int64_t byte;
    int64_t units;
  } cases[] = {
      {e_acute + "x", 2, 1}, {emoji + "x", 4, 2}, {"ab" + emoji + e_acute, 8, 5},
      {bad + "a", 1, 1},     {"abc", 10, 3},      {"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_u16_from_byte(c.line, c.byte), c.units) << c.line;
    EXPECT_EQ(code_byte_from_u16(c.line, c.units), std::min<int64_t>(c.byte, c.line.size())) << c.line;
  }
  // Two units into a surrogate pair land at the pair's end, byte 4. Units past the end clamp to
  // the line size.
  EXPECT_EQ(code_byte_from_u16(emoji, 2), 4);
  EXPECT_EQ(code_byte_from_u16("abc", 99), 3);
}

// A limit of 38 would split é, so it is dropped; 39 keeps it. A four-byte character under a limit
// of 3 leaves nothing.
TEST(LspProtocol, Utf8PrefixNeverSplitsACharacter) {
  const std::string s = std::string(37, 'a') + "\xC3\xA9" + "zz";  // é spans bytes 37-38
  EXPECT_EQ(utf8_prefix(s, 38), std::string(37, 'a'));
  EXPECT_EQ(utf8_prefix(s, 39), std::string(37, 'a') + "\xC3\xA9");
  EXPECT_EQ(utf8_prefix("short", 38), "short");
  EXPECT_EQ(utf8_prefix("\xF0\x9F\x98\x80", 3), "");
}

// Header names match in any case, other headers are ignored, and a body still incomplete gives
// nullopt until the rest is appended.
TEST(LspProtocol, SplitterHandlesBatchedSplitAndOddHeaders) {
  FrameSplitter s;
  s.append(frame_message("{\"a\":1}") + frame_message("{\"b\":2}"));
  EXPECT_EQ(s.next(), "{\"a\":1}");
  EXPECT_EQ(s.next(), "{\"b\":2}");
  EXPECT_EQ(s.next(), std::nullopt);

  // Header in one read, body over the next ones.
  s.append("content-length: 7\r\nContent-Type: application/json\r\n\r\n{\"c\"");
  EXPECT_EQ(s.next(), std::nullopt);
  s.append(":3}");
  EXPECT_EQ(s.next(), "{\"c\":3}");

  // A block without a usable length is skipped and counted.
  int dropped = 0;
  s.append("garbage\r\n\r\nContent-Length: -4\r\n\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(s.next(&dropped), "{}");
  // The "garbage" block and the block with a negative length are each skipped and counted once,
  // which makes 2.
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(s.pending_bytes(), 0u);
}

// Stray bytes glued in front of a header are skipped and the header read:
// the messages after them are not lost, however the stream is cut up.
TEST(LspProtocol, SplitterResynchronisesOnTheNextHeader) {
  // Three stray runs are counted, "xyz", "log: oops" and a bare "Content-Length: 7" glued to the
  // next header. Each split, whole, 1 byte or 5 bytes, must give the same bodies and leave nothing
  // pending.
  const std::string stream = "xyz" + frame_message("{\"a\":1}") + frame_message("{\"b\":2}") + "log: oops" +
                             frame_message("{\"c\":3}") + "Content-Length: 7" + frame_message("{\"d\":4}");
  for (std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{5}}) {
    FrameSplitter s;
    std::vector<std::string> bodies;
    int dropped = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      s.append(std::string_view(stream).substr(at, piece));
      while (std::optional<std::string> body = s.next(&dropped)) bodies.push_back(*body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}", "{\"d\":4}"})) << piece;
    EXPECT_EQ(dropped, 3) << piece;
    EXPECT_EQ(s.pending_bytes(), 0u) << piece;
    EXPECT_FALSE(s.broken());
  }
}

// Limits are 64 header bytes and 100 body bytes. Sixty bytes with no header end yet don't break
// the stream, and the next message is found. Past 64 header bytes, even in a block with a valid
// length, the stream breaks. A length of exactly 100 is accepted, but it waits for 100 body bytes
// and so swallows the following frame. A length of 101, or one that overflows 64 bits, breaks the
// stream.
TEST(LspProtocol, SplitterBreaksOnOversizedHeaderOrLength) {
  struct Case {
    const char* name;
    std::string bytes;
    bool broken;
    bool reads_next;  // a following message is still read
  } cases[] = {
      {"header at the limit", std::string(60, 'h'), false, true},
      {"header over the limit", std::string(65, 'h'), true, false},
      {"long header block", "X-Pad: " + std::string(70, 'p') + "\r\nContent-Length: 2\r\n\r\n{}", true, false},
      {"length at the limit", "Content-Length: 100\r\n\r\n", false, false},
      {"length over the limit", "Content-Length: 101\r\n\r\n", true, false},
      {"length over 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n{}", true, false},
  };
  for (const Case& c : cases) {
    FrameSplitter s;
    s.max_header_bytes = 64;
    s.max_body_bytes = 100;
    s.append(c.bytes);
    EXPECT_EQ(s.next(), std::nullopt) << c.name;
    EXPECT_EQ(s.broken(), c.broken) << c.name;
    // A broken stream takes nothing more.
    s.append(frame_message("{}"));
    EXPECT_EQ(s.next().has_value(), c.reads_next) << c.name;
  }
}

// The settings put the definitions path first in the library list and name 13 globals. Once "Lua
// 5.4" is removed they contain no space.
TEST(LspProtocol, ConfigurationAnswersLookUpDottedSections) {
  const std::string settings = code_lua_settings("/p/.tovek/definitions");
  const Json parsed = *json_parse(settings);
  EXPECT_EQ(parsed["Lua"]["workspace"]["library"][0], "/p/.tovek/definitions");
  EXPECT_EQ(parsed["Lua"]["diagnostics"]["globals"].size(), 13u);
  std::string spaced = settings;
  spaced.erase(spaced.find("Lua 5.4"), 7);
  EXPECT_EQ(spaced.find(' '), std::string::npos);

  const struct {
    const char* params;
    std::string answer;
  } cases[] = {
      {R"({"items":[{"section":"Lua"},{"section":"editor"}]})", "[" + json_dump(parsed["Lua"]) + ",null]"},
      {R"({"items":[{"section":"Lua.runtime.version"},{"section":"Lua.hint"},{"section":"files.associations"}]})",
       "[\"Lua 5.4\",null,null]"},
      {R"({"items":[{},3]})", "[" + settings + "," + settings + "]"},
      {R"({"items":"x"})", "[]"},
      {R"({})", "[]"},
  };
  for (const auto& c : cases) {
    const Json params = *json_parse(c.params);
    EXPECT_EQ(lookup_section(settings, &params), c.answer) << c.params;
  }
  const Json two = *json_parse(R"({"items":[{"section":"Lua"},{}]})");
  // Settings that don't parse give null for every item.
  EXPECT_EQ(lookup_section("not json", &two), "[null,null]");
  EXPECT_EQ(lookup_section("", &two), "[null,null]");
}

}  // namespace
}  // namespace tovek::lsp
