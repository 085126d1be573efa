/*
 * Tests how Client turns LSP replies into its fields. Each store_* call parses one reply kind,
 * replaces that kind's data and bumps the kind's generation counter. The last test feeds whole
 * message bodies to handle_message_body: a completion reply is read straight from the text and
 * must store what store_completion stores, a reply to an older completion request is dropped, and
 * other messages take the general path. Every test calls init() before anything else.
 */
#include <gtest/gtest.h>

#include "text_editor/lsp/client.h"

namespace tovek::lsp {
namespace {

// The parse result is dereferenced without a check, so every input here must be valid JSON.
Json J(const char* text) { return *json_parse(text); }

TEST(LspStore, CompletionKeepsItemsFlagsAndRawJson) {
  Client c;
  c.init();
  const Json bare = J(R"([{"label":"a"},7])");
  c.store_completion(&bare);
  // A bare array is accepted as the item list, and isIncomplete stays false.
  EXPECT_EQ(c.completion_generation, 1);
  EXPECT_FALSE(c.isIncomplete);
  ASSERT_EQ(c.completion_items.size(), 2u);
  EXPECT_EQ(c.completion_items[1].label, "");  // not an object: empty item

  const Json list = J(R"({"isIncomplete":true,"items":[
      {"label":"x","kind":3.9,"detail":"d","insertText":"old","filterText":"f","insertTextFormat":2,
       "documentation":{"kind":"markdown","value":"**m**"},"command":{"command":"cmd"},
       "textEdit":{"insert":{"start":{"line":1,"character":2},"end":{"line":1,"character":4}},
                   "replace":{"start":{"line":9,"character":9},"end":{"line":9,"character":9}},"newText":"new"}},
      {"label":"p","documentation":{"kind":"plaintext","value":"x"},"textEdit":"odd"},
      {"label":"s","documentation":"plain"}]})");
  c.store_completion(&list);
  EXPECT_EQ(c.completion_generation, 2);
  EXPECT_TRUE(c.isIncomplete);
  ASSERT_EQ(c.completion_items.size(), 3u);
  const CompletionItem& x = c.completion_items[0];
  // Kind 3.9 is truncated to 3, and insertTextFormat 2 marks a snippet. The textEdit's newText
  // replaces insertText, and of the insert/replace pair the insert range becomes edit_range.
  EXPECT_EQ(x.kind, 3);
  EXPECT_TRUE(x.snippet);
  EXPECT_EQ(x.insertText, "new");
  EXPECT_TRUE(x.has_edit_range);
  EXPECT_EQ(x.edit_range, (Range{{1, 2}, {1, 4}}));
  EXPECT_EQ(x.documentation, "**m**");
  EXPECT_TRUE(x.documentation_is_markdown);
  EXPECT_EQ(x.command, "cmd");
  EXPECT_EQ(J(c.completion_raw(0).c_str())["label"], "x");
  EXPECT_EQ(J(c.completion_raw(1).c_str())["textEdit"], "odd");
  // completion_raw gives each item's own JSON, and an empty string for an index past the end.
  EXPECT_EQ(c.completion_raw(3), "");
  EXPECT_FALSE(c.completion_items[1].documentation_is_markdown);
  EXPECT_EQ(c.completion_items[1].documentation, "x");
  EXPECT_FALSE(c.completion_items[1].has_edit_range);
  EXPECT_EQ(c.completion_items[2].documentation, "plain");
  EXPECT_FALSE(c.completion_items[2].documentation_is_markdown);

  c.store_completion(nullptr);  // an error reply empties the list
  EXPECT_TRUE(c.completion_items.empty());
  EXPECT_EQ(c.completion_generation, 3);
}

// A non-numeric activeParameter falls back to 0. Array labels are UTF-16 offsets into the
// signature label: [4,99] is clamped to the end, giving "cd, efg)", and the reversed [7,3] gives
// "". In "g(é, y)" é is one unit, so [5,6] is "y". A signature without its own activeParameter
// gets −1, and a non-object signature gets no parameters.
TEST(LspStore, SignatureParametersByLabelOrUtf16Offsets) {
  Client c;
  c.init();
  const Json r = J(R"J({"activeSignature":1,"activeParameter":"x","signatures":[
      {"label":"f(abcd, efg)","parameters":[{"label":[4,99]},{"label":[7,3]},{"label":"abcd"}]},
      {"label":"g(\u00e9, y)","parameters":[{"label":[5,6]}],"activeParameter":1},
      5]})J");
  c.store_signature_help(&r);
  EXPECT_EQ(c.activeSignature, 1);
  EXPECT_EQ(c.activeParameter, 0);
  ASSERT_EQ(c.signatures.size(), 3u);
  EXPECT_EQ(c.signatures[0].parameters, (std::vector<std::string>{"cd, efg)", "", "abcd"}));
  EXPECT_EQ(c.signatures[0].activeParameter, -1);
  EXPECT_EQ(c.signatures[1].parameters, (std::vector<std::string>{"y"}));
  EXPECT_EQ(c.signatures[1].activeParameter, 1);
  EXPECT_TRUE(c.signatures[2].parameters.empty());
}

// Array pieces are joined by a blank line, and a {language, value} piece is fenced as code, which
// makes the whole text markdown. A MarkupContent's kind decides the flag. Contents the code can't
// read give empty plain text, yet the generation still rises.
TEST(LspStore, HoverJoinsPiecesAndFencesCode) {
  const struct {
    const char* result;
    const char* text;
    bool markdown;
  } cases[] = {
      {R"({"contents":["S",{"language":"lua","value":"V"}]})", "S\n\n```lua\nV\n```", true},
      {R"({"contents":{"kind":"plaintext","value":"p"}})", "p", false},
      {R"({"contents":{"kind":"markdown","value":"m"}})", "m", true},
      {R"({"contents":{"nothing":1}})", "", false},
      {R"({})", "", false},
  };
  Client c;
  c.init();
  int64_t gen = 0;
  for (const auto& k : cases) {
    const Json r = J(k.result);
    c.store_hover(&r);
    EXPECT_EQ(c.hover_text, k.text) << k.result;
    EXPECT_EQ(c.hover_is_markdown, k.markdown) << k.result;
    EXPECT_EQ(c.hover_generation, ++gen);
  }
}

// A single Location becomes a one-element list, keyed by the decoded path. A LocationLink uses
// targetUri and targetSelectionRange, and its missing end reads as 0:0. Entries with a non-string
// uri or a null targetUri are skipped, and a uri without a range gets an empty Range. Each store
// replaces the list and records its request kind.
TEST(LspStore, LocationsFromObjectsListsAndLinks) {
  Client c;
  c.init();
  const Json one = J(R"({"uri":"file:///a.lua","range":{"start":{"line":3,"character":1},"end":{"line":3,"character":2}}})");
  c.store_locations(RequestKind::Definition, &one);
  ASSERT_EQ(c.locations.size(), 1u);
  EXPECT_EQ(c.locations[0].key, "/a.lua");
  EXPECT_EQ(c.locations[0].range.start, (Position{3, 1}));
  const Json links = J(R"([{"targetUri":"file:///b.lua","targetSelectionRange":{"start":{"line":5,"character":6}}},
                           {"uri":4},{"targetUri":null},{"uri":"file:///c.lua"}])");
  c.store_locations(RequestKind::References, &links);
  ASSERT_EQ(c.locations.size(), 2u);
  EXPECT_EQ(c.locations[0].uri, "file:///b.lua");
  EXPECT_EQ(c.locations[0].range, (Range{{5, 6}, {0, 0}}));
  EXPECT_EQ(c.locations[1].range, Range{});
  EXPECT_EQ(c.locations_kind, RequestKind::References);
  EXPECT_EQ(c.locations_generation, 2);
}

// Actions that carry no edit (command only), an empty changes map, or a non-object are dropped. An
// edit without a range is dropped too, which leaves one of the two. A rename reads the changes map
// before documentChanges. A plain edit array, as from formatting, gives edits with an empty key.
TEST(LspStore, CodeActionsNeedEditsAndRenameReadsBothEditForms) {
  Client c;
  c.init();
  const Json actions = J(R"([
      {"title":"cmd only","command":{"command":"x"}},
      {"title":"doc changes","kind":"quickfix","isPreferred":true,"edit":{"documentChanges":[
          {"textDocument":{"uri":"file:///a.lua"},"edits":[{"range":{},"newText":"n"},{"newText":"no range"}]}]}},
      {"title":"empty","edit":{"changes":{}}},
      3])");
  c.store_code_actions(&actions);
  ASSERT_EQ(c.code_actions.size(), 1u);
  EXPECT_EQ(c.code_actions[0].title, "doc changes");
  EXPECT_TRUE(c.code_actions[0].isPreferred);
  ASSERT_EQ(c.code_actions[0].edits.size(), 1u);
  EXPECT_EQ(c.code_actions[0].edits[0].key, "/a.lua");

  const Json rename = J(R"({"changes":{"file:///r.lua":[{"range":{},"newText":"a"}]},
      "documentChanges":[{"textDocument":{"uri":"file:///s.lua"},"edits":[{"range":{},"newText":"b"}]}]})");
  c.store_edits(RequestKind::Rename, &rename);
  ASSERT_EQ(c.edits.size(), 2u);
  EXPECT_EQ(c.edits[0].key, "/r.lua");
  EXPECT_EQ(c.edits[1].newText, "b");
  const Json fmt = J(R"([{"range":{"start":{"line":1}},"newText":"  "}])");
  c.store_edits(RequestKind::Formatting, &fmt);
  ASSERT_EQ(c.edits.size(), 1u);
  EXPECT_EQ(c.edits[0].key, "");
  EXPECT_EQ(c.edits_kind, RequestKind::Formatting);
}

// Severity 7, which is out of range, and a missing severity both become 1. Tag 1 sets unnecessary,
// tag 2 sets deprecated, and tag 9 is ignored. A non-array list leaves the file's diagnostics as
// they were, and an empty array clears them.
TEST(LspStore, DiagnosticsReplacePerFile) {
  Client c;
  c.init();
  c.store_diagnostics(J(R"({"uri":"file:///d.lua","diagnostics":[
      {"message":"a","severity":7,"tags":[1,2,9],"source":"s","range":{"start":{"line":1,"character":2},"end":{"line":1,"character":5}}},
      {"message":"b"}]})"));
  ASSERT_EQ(c.diagnostics["/d.lua"].size(), 2u);
  const Diagnostic& a = c.diagnostics["/d.lua"][0];
  EXPECT_EQ(a.severity, 1);
  EXPECT_TRUE(a.unnecessary);
  EXPECT_TRUE(a.deprecated);
  EXPECT_EQ(a.range, (Range{{1, 2}, {1, 5}}));
  EXPECT_EQ(c.diagnostics["/d.lua"][1].severity, 1);
  c.store_diagnostics(J(R"({"uri":"file:///d.lua","diagnostics":"odd"})"));
  EXPECT_EQ(c.diagnostics["/d.lua"].size(), 2u);
  c.store_diagnostics(J(R"({"uri":"file:///d.lua","diagnostics":[]})"));
  EXPECT_TRUE(c.diagnostics["/d.lua"].empty());
}

// Only the item at resolve_item_index takes the reply. An index past the end changes no item, but
// resolve_generation still rises, here to 2.
TEST(LspStore, ResolveUpdatesTheRecordedItemOnly) {
  Client c;
  c.init();
  const Json list = J(R"([{"label":"a","detail":"old"},{"label":"b"}])");
  c.store_completion(&list);
  c.resolve_item_index = 1;
  const Json r = J(R"({"documentation":{"kind":"markdown","value":"doc"},"detail":"new"})");
  c.store_resolve(&r);
  EXPECT_TRUE(c.completion_items[1].resolved);
  EXPECT_EQ(c.completion_items[1].documentation, "doc");
  EXPECT_TRUE(c.completion_items[1].documentation_is_markdown);
  EXPECT_EQ(c.completion_items[1].detail, "new");
  EXPECT_FALSE(c.completion_items[0].resolved);
  c.resolve_item_index = 9;
  c.store_resolve(&r);
  EXPECT_EQ(c.resolve_generation, 2);
}

// A completion reply read straight from the message stores the same items as
// the general path; replies to older requests, other replies and messages
// that are not replies go their usual ways.
TEST(LspStore, CompletionRepliesAreStoredStraightFromTheMessage) {
  // The reference items include a fractional kind, a snippet format, a range edit and a data
  // number at the top of the uint64 range. Raw JSON is compared after parsing both sides, so only
  // its content has to match.
  const std::string items = R"J([{"label":"x","kind":2.5,"insertTextFormat":2,"documentation":"d",
      "textEdit":{"range":{"start":{"line":3,"character":1},"end":{"line":3,"character":4}},"newText":"x()"}},
      {"label":"y","command":{"command":"c"},"data":{"n":18446744073709551615}}])J";
  Client direct;
  direct.init();
  const Json parsed = J(items.c_str());
  direct.store_completion(&parsed);

  Client c;
  c.init();
  // pending maps request ids to their kinds. Only the reply to latest_completion_id is stored; a
  // reply to an older id is dropped and removed from pending.
  c.pending[4] = RequestKind::Completion;
  c.pending[5] = RequestKind::Completion;
  c.pending[6] = RequestKind::Hover;
  c.latest_completion_id = 5;
  c.latest_hover_id = 6;
  c.handle_message_body(R"({"jsonrpc":"2.0","id":4,"result":[{"label":"old"}]})");
  EXPECT_EQ(c.completion_generation, 0);  // a reply to an older request is dropped
  EXPECT_EQ(c.pending.count(4), 0u);
  // The result comes before "jsonrpc" and the id is written 5.0, but the direct reading still
  // matches the reply to request 5.
  c.handle_message_body(R"({"result":{"isIncomplete":true,"items":)" + items + R"(},"jsonrpc":"2.0","id":5.0})");
  EXPECT_EQ(c.completion_generation, 1);
  EXPECT_TRUE(c.isIncomplete);
  ASSERT_EQ(c.completion_items.size(), direct.completion_items.size());
  for (std::size_t i = 0; i < c.completion_items.size(); ++i) {
    const CompletionItem& a = c.completion_items[i];
    const CompletionItem& b = direct.completion_items[i];
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.snippet, b.snippet);
    EXPECT_EQ(a.documentation, b.documentation);
    EXPECT_EQ(a.insertText, b.insertText);
    EXPECT_EQ(a.has_edit_range, b.has_edit_range);
    EXPECT_EQ(a.edit_range, b.edit_range);
    EXPECT_EQ(a.command, b.command);
    EXPECT_EQ(J(c.completion_raw(i).c_str()), J(direct.completion_raw(i).c_str()));
  }
  EXPECT_EQ(c.completion_items[0].kind, 2);
  EXPECT_EQ(c.completion_items[0].edit_range, (Range{{3, 1}, {3, 4}}));

  // The hover reply and a server notification take the general path.
  c.handle_message_body(R"({"jsonrpc":"2.0","id":6,"result":{"contents":"h"}})");
  EXPECT_EQ(c.hover_text, "h");
  c.pending[7] = RequestKind::Completion;
  c.latest_completion_id = 7;
  // A message with a method is a notification even when it has an id, so pending request 7 stays
  // open until its error reply clears the list.
  c.handle_message_body(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","id":7,"params":{}})");
  EXPECT_EQ(c.pending.count(7), 1u);
  // An error reply empties the list.
  c.handle_message_body(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,"message":"m"}})");
  EXPECT_EQ(c.completion_generation, 2);
  EXPECT_TRUE(c.completion_items.empty());
  EXPECT_TRUE(c.pending.empty());
}

}  // namespace
}  // namespace tovek::lsp
