// Hover and rename against the stand-in language server, on a GUI context
// without a window: a diagnostic hovered for 450 ms of the injected clock
// shows one overlay inside the code area; a rename applied through its
// preview edits two files, which Save All then writes.

#include <gtest/gtest.h>
#include <imgui.h>

#include "editor/code/code_display.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_hover.h"
#include "editor/code/code_overlay.h"
#include "editor/code/code_peek.h"
#include "editor/code/code_rename.h"
#include "editor/code/code_window.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/palette.h"
#include "editor/shell/ui_style.h"
#include "tests/editor/code/code_lsp_support.h"
#include "tests/editor/code/code_window_support.h"
#include "tests/editor/gui_headless.h"
#include "text_editor/lsp/protocol.h"

namespace {

// Hover, peek, rename and overlay state are globals, so TearDown resets them before the base
// fixture closes the documents and the server.
class CodeLspFeatures : public Code_LspFixture {
 protected:
  // One LSP frame runs before each draw, so replies that have arrived are handled before the
  // window reads them.
  void Draw() {
    Code_LspFrame(&state);
    code_test_draw_window(&state);
  }
  void Frame(Gui_Headless& gui) {
    gui.frame([this] { Draw(); });
  }
  std::string Query(const char* q) {
    std::string a;
    Code_DriveQuery(q, &a);
    return a;
  }
  void TearDown() override {
    hover = Code_Hover{};
    peek = Code_Peek{};
    rename_state = Code_Rename{};
    code_overlays_reset();
    Code_LspFixture::TearDown();
  }
};

// One-line range with character columns and an exclusive end, as LSP ranges have. For example,
// range(0, 6, 11) covers "thing" (cols 6-10) in "local thing = 1".
Code_LspFixture::Json range(int line, int from, int to) {
  return {{"start", {{"line", line}, {"character", from}}}, {"end", {{"line", line}, {"character", to}}}};
}

TEST_F(CodeLspFeatures, ADiagnosticHoveredFor450MillisecondsShowsOneOverlay) {
  dir = Test_TempDir("tovek_code_hover_");
  const std::string main = (dir / "main.lua").string();
  // Severity 1 is an Error in the LSP diagnostic scale.
  Json diag = {{"range", range(0, 6, 11)}, {"severity", 1}, {"message", "undefined global 'thing'"}};
  Json publish = {{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", tovek::lsp::file_uri(main)}, {"diagnostics", Json::array({diag})}}}};
  Start({{"textDocument/didOpen", Json::array({{{"send", Json::array({publish})}}})}},
        {{"main.lua", "local thing = 1\nreturn thing\n"}});
  // Start's ASSERTs only return from Start itself, so the test must stop here on a fatal failure.
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc->path, main);
  ASSERT_TRUE(Pump([this] { return !GlobalCode.lsp.diagnostics(doc->lsp).empty(); }));
  Gui_Headless gui(1000, 700);
  // The first frame lays out the code area, so code_screen_pos has geometry to map from.
  Frame(gui);
  // Col 8 lies inside "thing" (cols 6-10). The offsets put the mouse inside that glyph cell, half
  // a line down.
  const Code_Point over = code_screen_pos(doc, 0, 8);
  ImGui::GetIO().AddMousePosEvent(over.x + 2, over.y + GlobalCode.line_h / 2);
  Frame(gui);
  // The code editor reads time from clock_ns. One nanosecond short of the wait must show nothing,
  // and the last nanosecond must show exactly one overlay.
  clock_ns += CODE_HOVER_WAIT_NS - 1;
  Frame(gui);
  EXPECT_EQ(Query("code.overlays"), "ok 0");
  clock_ns += 1;
  Frame(gui);
  EXPECT_EQ(Query("code.overlays"), "ok 1");
  EXPECT_NE(Drive_Find("code.overlay:hover"), nullptr);
}

// Where the frame drew in `colour`: the gutter, the text, the overview
// ruler and the status line under the text area.
struct Colour_Places {
  bool gutter = false, text = false, ruler = false, status = false;
};
// Looks only at vertices drawn in exactly this colour. Status is tested first, so vertices below
// the code area count as status even when they fall within the ruler's x span. Anything left of
// gutter_right counts as gutter, and the rest counts as text.
Colour_Places places_of(ImU32 colour, float gutter_right, ImVec2 ruler_a, ImVec2 ruler_b) {
  Colour_Places out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (const ImDrawList* list : data->CmdLists)
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col != colour) continue;
      const ImVec2 p = v.pos;
      if (p.y > GlobalCode.area_max.y) out.status = true;
      else if (p.x >= ruler_a.x && p.x <= ruler_b.x) out.ruler = true;
      else if (p.x < gutter_right) out.gutter = true;
      else out.text = true;
    }
  return out;
}

TEST_F(CodeLspFeatures, AnErrorIsUnderlinedDottedInTheGutterMarkedOnTheRulerAndCounted) {
  dir = Test_TempDir("tovek_code_problems_");
  const std::string main = (dir / "main.lua").string();
  // range(1, 7, 12) is "thing" in "return thing".
  Json diag = {{"range", range(1, 7, 12)}, {"severity", 1}, {"message", "undefined global 'thing'"}};
  Json publish = {{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", tovek::lsp::file_uri(main)}, {"diagnostics", Json::array({diag})}}}};
  Start({{"textDocument/didOpen", Json::array({{{"send", Json::array({publish})}}})}},
        {{"main.lua", "local x = 1\nreturn thing\n"}});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Pump([this] { return !GlobalCode.lsp.diagnostics(doc->lsp).empty(); }));
  EXPECT_EQ(code_problem_counts(*doc).errors, 1);
  Gui_Headless gui(1000, 700);
  Frame(gui);
  Frame(gui);
  ImVec2 ruler_a, ruler_b;
  // The ruler rectangle is derived from the code area's origin and size, as the frame drew it.
  code_overview_rect(ImVec2(GlobalCode.area_min.x, GlobalCode.area_min.y),
                     ImVec2(GlobalCode.area_max.x - GlobalCode.area_min.x, GlobalCode.area_max.y - GlobalCode.area_min.y),
                     &ruler_a, &ruler_b);
  // The gutter's right edge is taken as the x where text starts.
  const Colour_Places at = places_of(ImGui::GetColorU32(UI_DANGER), GlobalCode.text_origin.x, ruler_a, ruler_b);
  EXPECT_TRUE(at.gutter);
  EXPECT_TRUE(at.text);
  EXPECT_TRUE(at.ruler);
  EXPECT_TRUE(at.status);
}

TEST_F(CodeLspFeatures, ARenameAppliedThroughThePreviewRewritesTwoFiles) {
  dir = Test_TempDir("tovek_code_rename_");
  const std::string a = (dir / "a.lua").string(), b = (dir / "scripts/b.lua").string();
  // Three edits: "value" twice in a.lua, and once in b.lua at cols 10-14 after "local x = ".
  Json changes = {{tovek::lsp::file_uri(a), Json::array({{{"range", range(0, 6, 11)}, {"newText", "speed"}},
                                                          {{"range", range(1, 7, 12)}, {"newText", "speed"}}})},
                  {tovek::lsp::file_uri(b), Json::array({{{"range", range(0, 10, 15)}, {"newText", "speed"}}})}};
  Start({{"textDocument/rename", Json::array({{{"result", {{"changes", changes}}}}})}},
        {{"a.lua", "local value = 1\nreturn value\n"}, {"scripts/b.lua", "local x = value\n"}});
  if (HasFatalFailure()) return;
  // Col 8 is inside "value", which the rename dialog takes as its starting text.
  code_set_single_cursor(doc, {0, 8});
  Code_CmdRename(&state, doc);
  EXPECT_EQ(rename_state.text, "value");
  ASSERT_TRUE(code_rename_send("speed"));
  Gui_Headless gui(1000, 700);
  // Frames are drawn while pumping, because the apply button only appears once the server's reply
  // reaches the preview.
  ASSERT_TRUE(Pump([&] {
    Frame(gui);
    return Drive_Find("rename.apply") != nullptr;
  }));
  Frame(gui);  // the preview settles at its place
  Frame(gui);
  EXPECT_NE(Drive_Find("rename.line:1"), nullptr);
  ASSERT_TRUE(gui.click("rename.apply", [&] { Draw(); }));
  EXPECT_TRUE(HasLog(Editor_LogLevel::Info, "Renamed 3 occurrence(s) in 2 file(s)"));
  // b.lua is opened to take its edit, but a.lua stays active. The edits live only in the buffers,
  // so disk is unchanged until Save All writes both files and reports 2.
  EXPECT_EQ(GlobalCode.docs.size(), 2u);
  EXPECT_EQ(Code_ActiveDoc(), doc);  // b.lua opened behind it
  EXPECT_EQ(ReadText(a), "local value = 1\nreturn value\n");  // nothing written yet
  EXPECT_EQ(Code_SaveModified(&state), 2);
  EXPECT_EQ(ReadText(a), "local speed = 1\nreturn speed\n");
  EXPECT_EQ(ReadText(b), "local x = speed\n");
}

TEST_F(CodeLspFeatures, TypedLettersListCompletionsThatEnterInsertsAndParenthesesAskForTheSignature) {
  // Kind 3 is Function in the LSP completion kinds. Two completion replies are queued.
  Json items = Json::array({{{"label", "print"}, {"kind", 3}}, {{"label", "pairs"}, {"kind", 3}}});
  Json signature = {{"signatures", Json::array({{{"label", "print(value)"}, {"parameters", Json::array({{{"label", "value"}}})}}})},
                    {"activeSignature", 0},
                    {"activeParameter", 0}};
  Start({{"textDocument/completion", Json::array({{{"result", items}}, {{"result", items}}})},
         {"textDocument/signatureHelp", Json::array({{{"result", signature}}})}},
        {{"main.lua", "\n"}});
  if (HasFatalFailure()) return;
  Gui_Headless gui(1000, 700);
  Frame(gui);
  Frame(gui);
  // Typed characters reach the buffer only while the text area has focus.
  ASSERT_TRUE(GlobalCode.text_focused);
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("pr");
  Frame(gui);
  ASSERT_TRUE(Pump([&] {
    Frame(gui);
    return Query("code.completion") == "print,pairs";  // "pairs" holds p and r in order
  }));
  // Press and release happen in separate frames, so each key state is seen by a frame.
  io.AddKeyEvent(ImGuiKey_Enter, true);
  Frame(gui);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  Frame(gui);
  // Enter replaced the typed "pr" with the whole label and closed the list.
  EXPECT_EQ(doc->buffer.lines[0], "print");
  EXPECT_EQ(Query("code.completion"), "");
  // Typing "(" after a name asks for signature help, which shows as one overlay box.
  io.AddInputCharactersUTF8("(");
  Frame(gui);
  ASSERT_TRUE(Pump([&] {
    Frame(gui);
    return Query("code.signature") == "print(value)";
  }));
  EXPECT_EQ(Query("code.overlays"), "ok 1");  // the signature box
}

TEST_F(CodeLspFeatures, ReferencesFillThePaletteAndAPeekOpensItsChosenPlace) {
  dir = Test_TempDir("tovek_code_peek_");
  const std::string a = (dir / "a.lua").string(), b = (dir / "b.lua").string();
  Json locations = Json::array({{{"uri", tovek::lsp::file_uri(b)}, {"range", range(1, 6, 9)}},
                                {{"uri", tovek::lsp::file_uri(a)}, {"range", range(0, 6, 9)}}});
  Start({{"textDocument/references", Json::array({{{"result", locations}}, {{"result", locations}}})}},
        {{"a.lua", "local run = 1\n"}, {"b.lua", "-- b\nlocal run = 2\n"}});
  if (HasFatalFailure()) return;
  Code_CmdReferences(doc);
  ASSERT_TRUE(Pump([] { return !pal.locations.empty(); }));
  EXPECT_EQ(pal.title, "References");
  ASSERT_EQ(pal.locations.size(), 2u);
  EXPECT_EQ(pal.locations[0].detail, "b.lua:2");
  EXPECT_EQ(pal.locations[0].text, "local run = 2");
  EXPECT_EQ(pal.locations[0].column, 6);
  // Clearing the palette ensures that the peek below starts with no leftover locations.
  palette_clear_locations();
  pal.open = false;

  Gui_Headless gui(1000, 700);
  Frame(gui);
  Code_CmdPeek(doc, true);
  ASSERT_TRUE(Pump([&] {
    Frame(gui);
    return Drive_Find("code.peek-loc:1") != nullptr;
  }));
  ImGui::GetIO().AddKeyEvent(ImGuiKey_DownArrow, true);
  Frame(gui);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_DownArrow, false);
  Frame(gui);
  EXPECT_EQ(peek.selected, 1);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_UpArrow, true);
  Frame(gui);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_UpArrow, false);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
  Frame(gui);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
  Frame(gui);
  ASSERT_EQ(Code_ActiveDoc()->name, "b.lua");
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.front().line, 1);
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.front().col, 6);
}

TEST_F(CodeLspFeatures, TheServerFollowsTheProjectsTrust) {
  Start(Json::object(), {{"main.lua", "local a = 1\n"}});
  // Withdrawing trust stops the server on the next LSP frame and leaves it Failed, not restarting.
  state.projectTrusted = false;  // withdrawn: the server ends and stays off
  Code_LspFrame(&state);
  EXPECT_EQ(GlobalCode.lsp.state, tovek::lsp::LspState::Failed);
  EXPECT_FALSE(GlobalCode.lsp.client.running);
  state.projectTrusted = true;  // given again: it starts once more
  // Pump runs LSP frames, which start the server again once trust returns and reopen the document
  // on it.
  ASSERT_TRUE(Pump([] { return GlobalCode.lsp.state == tovek::lsp::LspState::Ready; }));
  EXPECT_TRUE(doc->lsp.opened_on_server);
}

TEST_F(CodeLspFeatures, AProjectTrustedBeforeIsTrustedWhenItOpens) {
  state.projectDir = Test_TempDir("tovek_code_trust_").string();
  dir = state.projectDir;
  // Start is not called here, but TearDown still assigns saved_settings back. Taking the copy now
  // keeps the trust entry added below from outliving the test.
  saved_settings = GlobalSettings;
  Plugins_ApplyStoredTrust(&state);
  EXPECT_FALSE(state.projectTrusted);
  // Stored trust is looked up under the project's key, so only the second apply finds it.
  GlobalSettings.plugin_trust[Plugins_TrustKey(&state)] = true;
  Plugins_ApplyStoredTrust(&state);
  EXPECT_TRUE(state.projectTrusted);
}

}  // namespace
