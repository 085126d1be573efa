/*
 * Tests the completion and signature popups by running them in a headless Dear ImGui frame, then
 * checking the foreground draw list's vertices and the calls they make through PopupServices.
 * CompletionPopupTest supplies fake services. screen_pos maps a line and column to x = 100 +
 * 7·col, y = anchor_y + 16·line. drive_item_rect records one target per drawn row, overlay_draw
 * records each overlay, and accept_completion records the selected index. A test calls show() to
 * store items and open the popup, then draw() for one frame; PopupState carries the scroll top,
 * the popup rect and focus_request from frame to frame. The last test runs against a scripted
 * server and counts resolve requests.
 */
#include "text_editor/lsp/popups.h"

#include <gtest/gtest.h>

#include "tests/text_editor/lsp/lsp_test_support.h"

namespace tovek::lsp {
namespace {

// A headless Dear ImGui frame whose foreground draw list the popups fill.
class ImGuiFrame {
 public:
  // No ini file is read or written. The trickle queue is off so that the mouse position and button
  // events added in begin() all take effect in the next frame. Anti-aliasing is off because fringe
  // vertices would carry other colours and spoil the exact-colour matching in vertices_of.
  ImGuiFrame() {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.ConfigInputTrickleEventQueue = false;
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    font = io.Fonts->AddFontDefault();
  }
  // A frame still open is ended first, so the context is never destroyed mid-frame.
  ~ImGuiFrame() {
    if (open_) ImGui::EndFrame();
    ImGui::DestroyContext(ctx_);
  }
  // Ends any open frame first, so each call gives exactly one fresh frame. The default mouse
  // position lies off the display, so no row is hovered; button 0 is down only when click is true,
  // and a wheel event is queued only when wheel is nonzero.
  ImDrawList* begin(ImVec2 mouse = ImVec2(-1, -1), bool click = false, float wheel = 0) {
    if (open_) end();
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(mouse.x, mouse.y);
    io.AddMouseButtonEvent(0, click);
    if (wheel != 0) io.AddMouseWheelEvent(0, wheel);
    ImGui::NewFrame();
    open_ = true;
    return ImGui::GetForegroundDrawList();
  }
  void end() {
    ImGui::EndFrame();
    open_ = false;
  }

  // The default font, which the fixture hands to PopupServices as both the interface font and the
  // code font.
  ImFont* font = nullptr;

 private:
  ImGuiContext* ctx_;
  bool open_ = false;
};

// Starts inverted so that the first matching vertex sets both corners. With no match it stays
// inverted and vertices stays 0.
struct Box {
  ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
  int vertices = 0;
};

// The bounding box of the vertices the draw list recorded in one colour.
Box vertices_of(const ImDrawList* draw, ImU32 colour) {
  Box b;
  for (const ImDrawVert& v : draw->VtxBuffer) {
    if (v.col != colour) continue;
    ++b.vertices;
    b.min = ImVec2(std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y));
    b.max = ImVec2(std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y));
  }
  return b;
}

// A negative alpha keeps c's own alpha. For example, u32(line_rgb, 0.18f) replaces the alpha with
// 0.18 to get the scroll thumb's colour.
ImU32 u32(ImVec4 c, float alpha = -1) {
  if (alpha >= 0) c.w = alpha;
  return ImGui::ColorConvertFloat4ToU32(c);
}

class CompletionPopupTest : public ::testing::Test {
 protected:
  // The word "ge" in the first line starts at byte 10, which is the word_start that show() sets.
  CompletionPopupTest() : text({"local x = ge", "", ""}) {
    doc = make_document("/p/main.lua", &text.b);
    lsp.docs = {&doc};
    lsp.active_tab = 0;
    sv.ui_font = sv.code_font = frame.font;
    sv.ui_font_size = 13;
    sv.code_font_size = 14;
    sv.char_width = 7;
    sv.line_height = 16;
    sv.text_area_right = 1200;
    sv.screen_pos = [this](const LspDocument&, int64_t line, int64_t col) {
      return ImVec2(100 + 7.0f * static_cast<float>(col), anchor_y + 16.0f * static_cast<float>(line));
    };
    sv.drive_item_rect = [this](const std::string& id, ImVec2 a, ImVec2 b) { targets.push_back({id, a, b}); };
    sv.overlay_draw = [this](const char* key, const std::vector<OverlayLine>& lines, bool above, bool at, ImVec2 anchor,
                             float, ImVec2 max) { overlays.push_back({key, lines, above, at, anchor, max}); };
    // Records the index selected when acceptance fires, so a click test can tell which row was
    // taken.
    sv.accept_completion = [this](LspDocument&) { accepted = lsp.completion.selected; };
  }

  // Stores items (JSON array) and shows all of them.
  void show(const Json& items, int64_t selected = 0) {
    lsp.client.store_completion(&items);
    lsp.completion.visible_rows.clear();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) lsp.completion.visible_rows.push_back(i);
    lsp.completion.filtered_generation = lsp.client.completion_generation;
    lsp.completion.popup_open = true;
    lsp.completion.line = 0;
    lsp.completion.word_start = 10;
    lsp.completion.selected = selected;
  }
  // Labels run item0 … item(n-1), all of kind 3 (which the badge test shows as "fn").
  static Json numbered(int n) {
    Json items = Json::array();
    for (int i = 0; i < n; ++i) items.push_back({{"label", "item" + std::to_string(i)}, {"kind", 3}});
    return items;
  }
  // Clears the recorded targets and overlays first, so they hold only this frame's calls; the
  // completion popup draws before the signature popup.
  ImDrawList* draw(ImVec2 mouse = ImVec2(-1, -1), bool click = false, float wheel = 0) {
    targets.clear();
    overlays.clear();
    ImDrawList* dl = frame.begin(mouse, click, wheel);
    code_completion_popup(lsp, state, sv, dl);
    code_signature_popup(lsp, sv);
    return dl;
  }
  // state.rect holds left, top, right and bottom in x, y, z and w.
  float width() const { return state.rect.z - state.rect.x; }
  float height() const { return state.rect.w - state.rect.y; }

  struct Target {
    std::string id;
    ImVec2 min, max;
  };
  struct Overlay {
    std::string key;
    std::vector<OverlayLine> lines;
    bool above, at;
    ImVec2 anchor, max;
  };

  ImGuiFrame frame;
  LinesDoc text;
  LspDocument doc;
  CodeLsp lsp;
  PopupServices sv;
  PopupState state;
  float anchor_y = 100;
  std::vector<Target> targets;
  std::vector<Overlay> overlays;
  int64_t accepted = -1;
};

// Kinds 2 and 3 give "fn", 5 and 10 give "fld", and kinds the table doesn't name (0, 25, -3) fall
// back to "txt" in the dim colour. A 60-byte detail is cut to 38 bytes plus a three-byte mark,
// while a 40-byte one is kept whole.
TEST(LspPopupParts, KindBadgesAndDetailCut) {
  const ImVec4 dim(0.5f, 0.5f, 0.5f, 1);
  const struct {
    int64_t kind;
    const char* badge;
  } cases[] = {{2, "fn"},  {3, "fn"},     {5, "fld"},  {10, "fld"}, {6, "var"},  {22, "cls"}, {9, "mod"},
               {21, "const"}, {14, "kw"}, {15, "snip"}, {23, "evt"}, {0, "txt"}, {25, "txt"}, {-3, "txt"}};
  for (const auto& c : cases) EXPECT_STREQ(kind_badge(c.kind, dim).text, c.badge) << c.kind;
  EXPECT_EQ(kind_badge(25, dim).colour.x, dim.x);

  EXPECT_EQ(shorten_detail(std::string(60, 'd')), std::string(38, 'd') + "\xE2\x80\xA6");
  EXPECT_EQ(shorten_detail(std::string(40, 'd')), std::string(40, 'd'));
  // A two-byte character over the cut is left out whole.
  EXPECT_EQ(shorten_detail(std::string(37, 'd') + "\xC3\xA9" + std::string(20, 'e')),
            std::string(37, 'd') + "\xE2\x80\xA6");
}

// Rows are capped at 10 and the height is rows·20 + 8: 3 items give 68, and 50 give 208. The thumb
// covers 10/50 of the height less 4, that is 208/5 − 4 = 37.6. Row 0, which is selected, spans
// rect.y + 4 to rect.y + 24.
TEST_F(CompletionPopupTest, RowsAndScrollBar) {
  const struct {
    int items;
    size_t rows;
    bool scroll_bar;
  } cases[] = {{3, 3, false}, {50, 10, true}};
  for (const auto& c : cases) {
    show(numbered(c.items));
    ImDrawList* dl = draw();
    EXPECT_EQ(targets.size(), c.rows) << c.items;
    EXPECT_EQ(height(), static_cast<float>(c.rows) * 20 + 8) << c.items;
    const Box thumb = vertices_of(dl, u32(sv.theme.line_rgb, 0.18f));
    EXPECT_EQ(thumb.vertices > 0, c.scroll_bar) << c.items;
    if (c.scroll_bar) {
      EXPECT_FLOAT_EQ(thumb.max.y - thumb.min.y, height() / 5 - 4);
    }
    // The selected row is filled with the soft accent colour.
    const Box selected = vertices_of(dl, u32(sv.theme.accent_soft));
    EXPECT_FLOAT_EQ(selected.min.y, state.rect.y + 4);
    EXPECT_FLOAT_EQ(selected.max.y, state.rect.y + 24);
  }
}

// With 10 rows, selecting row 15 scrolls so that it is the last row shown: top = 15 − 9 = 6.
// Selecting row 2, above that view, brings top up to 2.
TEST_F(CompletionPopupTest, SelectionStaysInViewAndWheelScrolls) {
  show(numbered(50), 15);
  draw();
  EXPECT_EQ(state.top, 6);
  EXPECT_EQ(targets.back().id, "code.completion:item15");
  lsp.completion.selected = 2;
  draw();
  EXPECT_EQ(state.top, 2);
  EXPECT_EQ(targets.front().id, "code.completion:item2");
  // The wheel moves the list only as far as the selection stays in view.
  lsp.completion.selected = 9;
  // The mouse is over the popup, so the wheel applies. From top 2, one notch down gives top 5, and
  // row 9 stays within rows 5–14.
  draw(ImVec2(state.rect.x + 20, state.rect.y + 20), false, -1.0f);
  EXPECT_EQ(state.top, 5);
}

// The popup's top sits 2 below the anchor line's bottom (100 + 16 + 2). Its left edge is the word
// start's x (170) minus 7·5 + 8, which gives 127. A short list is 260 wide.
TEST_F(CompletionPopupTest, PlacementWidthAndDetail) {
  show(numbered(3));
  draw();
  EXPECT_FLOAT_EQ(state.rect.y, anchor_y + 16 + 2);
  EXPECT_FLOAT_EQ(state.rect.x, 100 + 70 - (7 * 5 + 8));
  EXPECT_FLOAT_EQ(width(), 260);

  anchor_y = 700;  // would end closer than 8 to the bottom
  draw();
  // At anchor_y 700 the popup would run past 720 − 8, so it flips above the line, and its bottom
  // sits 2 above the anchor.
  EXPECT_FLOAT_EQ(state.rect.w, anchor_y - 2);

  anchor_y = 100;
  show(Json::array({{{"label", std::string(200, 'L')}, {"kind", 3}, {"detail", "int"}}}));
  ImDrawList* dl = draw();
  // A 200-character label caps the width at 640, which leaves no room to draw the detail.
  EXPECT_FLOAT_EQ(width(), 640);
  EXPECT_EQ(vertices_of(dl, u32(sv.theme.text_dim)).vertices, 0);  // no room for the detail

  // A shortened detail is drawn when it fits beside the label (a small
  // interface font here).
  sv.ui_font_size = 6;
  show(Json::array({{{"label", "a"}, {"kind", 3}, {"detail", std::string(60, 'd')}}}));
  dl = draw();
  const Box detail = vertices_of(dl, u32(sv.theme.text_dim));
  ASSERT_GT(detail.vertices, 0);
  // The detail's right edge stays within 12 of the popup's right edge; the 0.5 allows for glyph
  // rounding.
  EXPECT_LE(detail.max.x, state.rect.z - 12 + 0.5f);

  sv.ui_font_size = 13;
  sv.snippet_word = [](const LspDocument&) { return SnippetHint{"fn", std::string(120, 'w')}; };
  show(Json::array({{{"label", std::string(200, 'L')}}}));
  draw();
  // With a snippet hint the width can pass the 640 cap, and the hint's target is recorded after
  // the rows.
  EXPECT_GT(width(), 640);
  EXPECT_EQ(targets.back().id, "code.snippet-hint");
}

TEST_F(CompletionPopupTest, ClickAcceptsTheClickedRowAndDocumentationShows) {
  show(Json::array({{{"label", "setup"}}, {{"label", "image"}, {"documentation", "the *image*"}}}));
  draw();
  EXPECT_TRUE(overlays.empty());
  // The middle of the second row: the 4 padding, plus one 20-pixel row, plus half a row.
  const ImVec2 row1((state.rect.x + state.rect.z) / 2, state.rect.y + 4 + 20 + 10);
  draw(row1, true);
  EXPECT_EQ(accepted, 1);
  EXPECT_TRUE(state.focus_request);
  ImDrawList* dl = draw(row1);
  // Only after the click selects "image", which has documentation, does the overlay appear: at the
  // popup's right edge plus 6, holding the raw markdown text.
  EXPECT_GT(vertices_of(dl, u32(sv.theme.accent_soft)).vertices, 0);
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0].key, "completion-doc");
  EXPECT_TRUE(overlays[0].at);
  EXPECT_FLOAT_EQ(overlays[0].anchor.x, state.rect.z + 6);
  EXPECT_EQ(overlays[0].lines[0].text, "the *image*");
}

// Parameter 1 is the active one. Label "y" gives a second line, a three-byte glyph followed by two
// spaces and the name. "z", which the signature label lacks, and "f", which it does contain, give
// only the signature line. The overlay is drawn above the anchor.
TEST_F(CompletionPopupTest, SignatureShowsTheActiveParameter) {
  const struct {
    const char* param;
    size_t lines;
  } cases[] = {{"y", 2}, {"z", 1}, {"f", 1}};
  for (const auto& c : cases) {
    const Json r = {{"signatures", Json::array({{{"label", "f(x, y)"},
                                                {"parameters", Json::array({{{"label", "x"}}, {{"label", c.param}}})},
                                                {"activeParameter", 1}}})}};
    lsp.client.store_signature_help(&r);
    lsp.signature_popup_open = true;
    draw();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].key, "signature");
    EXPECT_TRUE(overlays[0].above);
    ASSERT_EQ(overlays[0].lines.size(), c.lines) << c.param;
    EXPECT_EQ(overlays[0].lines[0].text, "f(x, y)");
    if (c.lines == 2) {
      EXPECT_EQ(overlays[0].lines[1].text, "\xEF\x83\x9A  y");
    }
  }
  // Losing focus closes both popups; they stay closed afterwards.
  show(numbered(3));
  code_popups_lost_focus(lsp);
  ImDrawList* dl = draw();
  EXPECT_TRUE(overlays.empty());
  // No bg_raised vertices means the completion box itself was not drawn.
  EXPECT_EQ(vertices_of(dl, u32(sv.theme.bg_raised)).vertices, 0);
}

// The script answers initialize, one completion request with two items, and one resolve. The popup
// runs over three frames, and the client is updated after each. Item 0, the one selected, gets the
// resolved documentation and detail, and the server receives exactly one completionItem/resolve.
TEST(LspPopupResolve, SelectedRowIsResolvedOncePerList) {
  Json script;
  script["on"]["initialize"] = steps({{{"result", Json::object()}}});
  script["on"]["textDocument/completion"] = *json_parse(R"([{"result":[{"label":"a"},{"label":"b"}]}])");
  script["on"]["completionItem/resolve"] = *json_parse(R"([{"result":{"documentation":"doc of a","detail":"d"}}])");
  FakeServerSession s(script);
  LinesDoc text({""});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  s.lsp.request_completion(doc, true, false);
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.completion.reply_awaited; }));
  ImGuiFrame frame;
  PopupServices sv;
  sv.ui_font = frame.font;
  PopupState state;
  for (int i = 0; i < 3; ++i) {
    code_completion_popup(s.lsp, state, sv, frame.begin());
    s.lsp.update();
  }
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.resolve_generation == 1; }));
  EXPECT_EQ(s.lsp.client.completion_items[0].documentation, "doc of a");
  EXPECT_EQ(s.lsp.client.completion_items[0].detail, "d");
  // received_methods is read only after the barrier succeeds.
  ASSERT_TRUE(s.barrier());
  int resolves = 0;
  for (const std::string& m : s.received_methods()) resolves += m == "completionItem/resolve";
  EXPECT_EQ(resolves, 1);
}

}  // namespace
}  // namespace tovek::lsp
