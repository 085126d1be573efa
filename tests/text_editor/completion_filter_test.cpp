/*
 * Tests completion filtering, completion acceptance and snippet handling against a one-line
 * Buffer. Fixture puts the caret at the end of the line and opens a Completion_State over the
 * given entries. code_refilter fills visible_rows, and code_accept_completion reads them to
 * replace the word and, for snippet entries, hand tab stops to Snippet_State. code_expand_snippet
 * is also tested on its own for its text and stop offsets. Code_SnippetNext walks the stops after
 * code_snippet_start, moving the caret, and drops the snippet once the stops run out or the caret
 * leaves.
 */
#include <gtest/gtest.h>

#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/lsp/completion_filter.h"

namespace {

// Sets only label and documentation; tests that need filter_text, insert_text, snippet or edit
// ranges set those on the returned entry.
Completion_Entry item(const char* label, const char* doc = "") {
  Completion_Entry e;
  e.label = label;
  e.documentation = doc;
  return e;
}

// A buffer holding `line` with the caret at its end and the word starting
// at `word_start`, and an open popup over `items`.
struct Fixture {
  Buffer b;
  Completion_State st;
  Snippet_State snip;
  int signature_requests = 0;
  int reveals = 0;
  // The first callback counts signature-help requests and the second counts reveals, so accept
  // tests can check which side effects ran.
  Completion_Services svc{[this] { signature_requests++; }, [this] { reveals++; }};

  Fixture(const char* line, int64_t word_start, std::vector<Completion_Entry> items) {
    buffer_init(&b);
    buffer_set_text(&b, line);
    // The column is the line's size in bytes, so the typed word runs from word_start to the end of
    // the line.
    b.cursors[0].col = static_cast<int64_t>(b.lines[0].size());
    st.items = std::move(items);
    st.generation = 1;
    st.popup_open = true;
    st.word_start = word_start;
  }

  // Maps visible_rows back to labels so expectations can be written as strings in display order.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r : st.visible_rows) out.push_back(st.items[r].label);
    return out;
  }
};

}  // namespace

TEST(CompletionFilter, OrdersPrefixMatchesFirst) {
  struct Case {
    const char* line;
    int64_t word_start;
    std::vector<const char*> items;
    std::vector<std::string> want;
  } cases[] = {
      {"x = ge", 4, {"setup", "image", "getPosition", "GetParent"}, {"getPosition", "GetParent", "image"}},
      {"tr", 0, {"tostring", "traceback"}, {"traceback", "tostring"}},
      {"", 0, {"b", "a"}, {"b", "a"}},
  };
  // With the word "ge", the two prefix matches come first whatever their case, then "image", whose
  // letters hold g before e; "setup" has no g and drops out. An empty word keeps every entry in
  // its given order.
  for (const Case& c : cases) {
    std::vector<Completion_Entry> items;
    for (const char* l : c.items) items.push_back(item(l));
    Fixture f(c.line, c.word_start, items);
    code_refilter(&f.st, &f.b);
    EXPECT_EQ(f.rows(), c.want) << c.line;
    EXPECT_TRUE(f.st.popup_open);
    EXPECT_TRUE(completion_indices_valid(&f.st));
  }
}

TEST(CompletionFilter, DuplicateWithDocumentationTakesTheRow) {
  // Of the three "dup" entries, index 2 is the first with documentation, so it takes the single
  // row and index 3 is dropped even though it has documentation too.
  Fixture f("", 0, {item("a"), item("dup"), item("dup", "docs"), item("dup", "later")});
  code_refilter(&f.st, &f.b);
  ASSERT_EQ(f.st.visible_rows, (std::vector<int>{0, 2}));
}

TEST(CompletionFilter, FilterTextIsMatchedInsteadOfLabel) {
  std::vector<Completion_Entry> items = {item("shown"), item("zzz")};
  // "zz" matches "zqz" as a subsequence, while item 1 fails on its filter_text even though its
  // label "zzz" would match.
  items[0].filter_text = "zqz";
  items[1].filter_text = "other";
  Fixture f("zz", 0, items);
  code_refilter(&f.st, &f.b);
  EXPECT_EQ(f.st.visible_rows, (std::vector<int>{0}));
}

TEST(CompletionFilter, ExactOnlyMatchClosesOnceNoReplyIsAwaited) {
  Fixture f("foo", 0, {item("foo"), item("bar")});
  // While a reply is awaited the exact match stays listed; once none is awaited, a list holding
  // only the typed word itself closes.
  f.st.reply_awaited = true;
  code_refilter(&f.st, &f.b);
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"foo"}));
  EXPECT_TRUE(f.st.popup_open);
  f.st.reply_awaited = false;
  code_refilter(&f.st, &f.b);
  EXPECT_TRUE(f.st.visible_rows.empty());
  EXPECT_FALSE(f.st.popup_open);

  Fixture g("foo", 0, {item("bar")});
  // With a retry pending, an empty match list leaves the popup open.
  g.st.retry_pending = true;
  code_refilter(&g.st, &g.b);
  EXPECT_TRUE(g.st.popup_open);
}

TEST(CompletionFilter, LeavingTheWordClosesThePopup) {
  Fixture f("abc", 2, {item("abc")});
  // Column 1 lies before word_start 2, so the caret has left the word: the popup closes and its
  // indices stop validating.
  f.b.cursors[0].col = 1;
  code_refilter(&f.st, &f.b);
  EXPECT_FALSE(f.st.popup_open);
  EXPECT_FALSE(completion_indices_valid(&f.st));
}

TEST(CompletionAccept, ReplacesWordAndAsksSignatureForCalls) {
  Fixture f("x = ge", 4, {item("getPosition()"), item("image")});
  code_refilter(&f.st, &f.b);
  // "ge" at column 4 is replaced, leaving the caret after the 13-character label at 4 + 13 = 17.
  // The label with parentheses asks for signature help once, "image" below asks for none, and one
  // undo restores the whole line.
  code_accept_completion(&f.st, &f.snip, &f.b, f.svc);
  EXPECT_EQ(buffer_to_string(&f.b), "x = getPosition()");
  EXPECT_EQ(f.b.cursors[0].col, 17);
  EXPECT_FALSE(f.st.popup_open);
  EXPECT_EQ(f.signature_requests, 1);
  EXPECT_EQ(f.reveals, 1);
  buffer_undo(&f.b);
  EXPECT_EQ(buffer_to_string(&f.b), "x = ge");

  Fixture g("x = im", 4, {item("image")});
  code_refilter(&g.st, &g.b);
  code_accept_completion(&g.st, &g.snip, &g.b, g.svc);
  EXPECT_EQ(buffer_to_string(&g.b), "x = image");
  EXPECT_EQ(g.signature_requests, 0);

  // Closed popup: nothing happens.
  code_accept_completion(&g.st, &g.snip, &g.b, g.svc);
  EXPECT_EQ(buffer_to_string(&g.b), "x = image");
}

TEST(CompletionAccept, EditRangeStartOnCaretLine) {
  struct Case {
    int64_t edit_line;
    int64_t edit_char;
    const char* want;
  } cases[] = {
      {0, 4, "\xC3\xA9= anew"},   // UTF-16 offset 4 is byte 5, two before the word
      {1, 0, "\xC3\xA9= a.xnew"},  // another line: from the word start
  };
  for (const Case& c : cases) {
    Completion_Entry e = item("new");
    e.has_edit_range = true;
    e.edit_start_line = c.edit_line;
    e.edit_start_character = c.edit_char;
    // word_start 7 makes the word the final "n". In the first case the edit starts two bytes
    // earlier on the caret line; in the second the edit line is not the caret's, so the word start
    // is used instead.
    Fixture f("\xC3\xA9= a.xn", 7, {e});
    code_refilter(&f.st, &f.b);
    code_accept_completion(&f.st, &f.snip, &f.b, f.svc);
    EXPECT_EQ(buffer_to_string(&f.b), c.want);
  }
}

TEST(Snippets, Expand) {
  struct Case {
    const char* snippet;
    const char* text;
    std::vector<Tab_Stop> stops;
  } cases[] = {
      {"f(${1:a}, $2)$0", "f(a, )", {{1, 2, 1}, {2, 5, 0}, {0, 6, 0}}},
      {"${1:x ${2:y} z}", "x ${2:y} z", {{1, 0, 10}}},
      {"\\$1 \\", "$1 \\", {}},
      {"${3} ${1|a,b|} ${name}", "  ", {{1, 1, 0}, {3, 0, 0}, {0, 2, 0}}},
      {"a $ b $x", "a $ b $x", {}},
  };
  for (const Case& c : cases) {
    // Stops come out sorted by number with $0 last, each as number, byte offset and length in the
    // expanded text. A nested placeholder stays literal inside its parent, an escaped dollar loses
    // its backslash while a lone trailing backslash stays, choices and variables expand to
    // nothing, and a dollar followed by a space or a letter stays text.
    Snippet_Expansion e = code_expand_snippet(c.snippet);
    EXPECT_EQ(e.text, c.text) << c.snippet;
    ASSERT_EQ(e.stops.size(), c.stops.size()) << c.snippet;
    for (size_t i = 0; i < c.stops.size(); i++) {
      EXPECT_EQ(e.stops[i].number, c.stops[i].number) << c.snippet << " " << i;
      EXPECT_EQ(e.stops[i].offset, c.stops[i].offset) << c.snippet << " " << i;
      EXPECT_EQ(e.stops[i].length, c.stops[i].length) << c.snippet << " " << i;
    }
  }
}

TEST(Snippets, HugeStopNumbersAreCappedAndComeAfterTheOthers) {
  // Both huge numbers are capped to SNIPPET_MAX_STOP and sort after $1: the second stop is the "a"
  // placeholder at offset 0 with length 1, the third the empty stop at offset 2.
  const Snippet_Expansion e = code_expand_snippet("${99999999999999999999:a}$1 ${12345678901234567890123}");
  EXPECT_EQ(e.text, "a ");
  ASSERT_EQ(e.stops.size(), 3u);
  EXPECT_EQ(e.stops[0].number, 1);
  EXPECT_EQ(e.stops[1].number, SNIPPET_MAX_STOP);
  EXPECT_EQ(e.stops[1].length, 1);
  EXPECT_EQ(e.stops[2].number, SNIPPET_MAX_STOP);
  EXPECT_EQ(e.stops[2].offset, 2);
}

TEST(Snippets, APlaceholderOverTwoLinesIsSelectedWhole) {
  // As the first stop.
  Buffer b;
  buffer_init(&b);
  Snippet_State snip;
  Snippet_Expansion e = code_expand_snippet("x(${1:ab\ncd})$0");
  buffer_insert_text(&b, 0, 0, e.text, 1);
  code_snippet_start(&snip, &b, {0, 0}, e.text, e.stops);
  // With the placeholder selected as the first stop, typing replaces both of its lines at once.
  buffer_type_text(&b, "Z");
  EXPECT_EQ(buffer_to_string(&b), "x(Z)");
  // As a later stop.
  buffer_set_text(&b, "");
  e = code_expand_snippet("${1:a} ${2:bc\nde}!");
  buffer_insert_text(&b, 0, 0, e.text, 1);
  code_snippet_start(&snip, &b, {0, 0}, e.text, e.stops);
  buffer_type_text(&b, "Z");
  // Moving to stop 2 must select its two-line placeholder whole, so "Y" replaces all of it.
  ASSERT_TRUE(Code_SnippetNext(&snip, &b, Completion_Services{}));
  buffer_type_text(&b, "Y");
  EXPECT_EQ(buffer_to_string(&b), "Z Y!");
}

TEST(Snippets, TabWalksStopsThenFinalCaret) {
  Completion_Entry e = item("call");
  e.insert_text = "call(${1:first}, $2)$0";
  e.snippet = true;
  Fixture f("ca", 0, {e});
  code_refilter(&f.st, &f.b);
  // The word "ca" is replaced by the expanded text, and stop 1's placeholder "first" is selected
  // from column 5 to 10.
  code_accept_completion(&f.st, &f.snip, &f.b, f.svc);
  EXPECT_EQ(buffer_to_string(&f.b), "call(first, )");
  const Cursor& c = f.b.cursors[0];
  EXPECT_TRUE(c.has_selection);
  EXPECT_EQ(c.anchor_col, 5);
  EXPECT_EQ(c.col, 10);
  // Typing over the placeholder keeps the later stops in place.
  f.b.lines[0] = "call(longer_value, )";
  f.b.cursors[0] = Cursor{0, 17, 0, 0, false, {}};
  EXPECT_TRUE(Code_SnippetNext(&f.snip, &f.b, f.svc));
  EXPECT_EQ(f.b.cursors[0].col, 19);
  EXPECT_FALSE(f.b.cursors[0].has_selection);
  EXPECT_TRUE(Code_SnippetNext(&f.snip, &f.b, f.svc));
  EXPECT_EQ(f.b.cursors[0].col, 20);
  EXPECT_TRUE(f.snip.stops.empty());
  // Once the final caret is reached and the stops are emptied, a further Next reports nothing to
  // do.
  EXPECT_FALSE(Code_SnippetNext(&f.snip, &f.b, f.svc));
}

TEST(Snippets, OnlyFinalStopLeavesNoSnippet) {
  Buffer b;
  buffer_init(&b);
  Snippet_State snip;
  Snippet_Expansion e = code_expand_snippet("end$0\nnext");
  buffer_insert_text(&b, 0, 0, e.text, 1);
  // With only $0, the caret lands at column 3 and no snippet stays active.
  code_snippet_start(&snip, &b, {0, 0}, e.text, e.stops);
  EXPECT_EQ(b.cursors[0].col, 3);
  EXPECT_FALSE(Code_SnippetNext(&snip, &b, Completion_Services{}));
}

TEST(Snippets, StopsOnLaterLinesAndLeavingTheLine) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "  ");
  Snippet_State snip;
  Snippet_Expansion e = code_expand_snippet("if ${1:c} then\n  ${2:body}\nend");
  buffer_insert_text(&b, 0, 2, e.text, 1);
  // Inserted after two spaces, stop 1 "c" lies at columns 5 to 6; stop 2 is on the next line at
  // columns 2 to 6, where the insert column adds no shift.
  code_snippet_start(&snip, &b, {0, 2}, e.text, e.stops);
  EXPECT_EQ(b.cursors[0].anchor_col, 5);
  EXPECT_EQ(b.cursors[0].col, 6);
  ASSERT_TRUE(Code_SnippetNext(&snip, &b, Completion_Services{}));
  EXPECT_EQ(b.cursors[0].line, 1);
  EXPECT_EQ(b.cursors[0].anchor_col, 2);
  EXPECT_EQ(b.cursors[0].col, 6);

  // Restarting the snippet and then moving the caret to another line makes Next give up and clear
  // the stops.
  code_snippet_start(&snip, &b, {0, 2}, e.text, e.stops);
  b.cursors[0].line = 2;  // the caret left the snippet's line
  EXPECT_FALSE(Code_SnippetNext(&snip, &b, Completion_Services{}));
  EXPECT_TRUE(snip.stops.empty());
}
