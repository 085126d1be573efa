// The Code window driven by scripts under a display: the Ship node's script
// badge opens scripts/ship.lua, the script types and runs commands, saves
// with Ctrl+S and checks the file's bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

// Starts the editor as a child process under a display and drives it with a .drive script from the
// source tree. Before each run the test writes scripts/ship.lua, and the script checks the
// editor's behaviour and the saved bytes.
class CodeDrive : public Editor_DriveTest {
 protected:
  // The prefix names the temporary directory holding project and root.
  CodeDrive() : Editor_DriveTest("tovek_code_drive_") {}

  // Runs `script` with scripts/ship.lua holding `text`; the run's output.
  void Run(const char* script, const std::string& text) {
    // Binary mode stops newline translation, so the file holds exactly the bytes the script
    // compares after saving.
    std::ofstream(project / "scripts/ship.lua", std::ios::binary) << text;
    Editor_Child child;
    // --shots sends the script's screenshots to root/shots, where the tests look for the named PNG
    // files.
    ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/code" / script,
                            {"--shots", (root / "shots").string()}));
    // A run passes only if the child exits with 0 and its output reports " 0 failed". The child's
    // text is printed on failure.
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(" 0 failed"), std::string::npos) << child.text;
  }
};

TEST_F(CodeDrive, ASimulatedScriptErrorMarksItsLineUntilTheScriptIsSaved) {
  Run("code_runtime_diags.drive", "return {\n  update = function(self, dt)\n    error(\"boom\")\n  end,\n}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_runtime-diag.png"));
}

TEST_F(CodeDrive, ShowInInspectorFlashesTheGetPropertyPathOnTheScriptsNode) {
  // The get_property call with the string "position" is the text the script acts on to flash a
  // path in the inspector.
  Run("code_show_in_inspector.drive",
      "return {\n  ready = function(self)\n    self.node:get_property(\"position\")\n  end,\n}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_show-in-inspector.png"));
}

TEST_F(CodeDrive, TheNodePickerOfAQuickFixWritesThePathFromTheScriptsNode) {
  // The get_node call holding a quoted node path is where the quick fix's picker writes its path.
  Run("code_actions.drive", "return {\n  ready = function(self)\n    local sky = self.node:get_node(\"Skye\")\n  end,\n}\n");
  EXPECT_TRUE(fs::exists(root / "shots/03_code-actions-picker.png"));
}

TEST_F(CodeDrive, AnOpenerAtTheLineEndTypesItsPairAndTheCloserStepsOver) {
  Run("code_pairs.drive", "local function f() end\nlocal x = f\nreturn {}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_code-window.png"));
}

TEST_F(CodeDrive, EnterBetweenThenAndEndLeavesTheCaretOnAnIndentedMiddleLine) {
  Run("code_enter.drive", "if a then end\nreturn {}\n");
}

TEST_F(CodeDrive, ToggleCommentTwiceRestoresTheTextAndUndoRemovesATypingRun) {
  Run("code_comment.drive", "    local a\n        local b\n    local c\nreturn {}\n");
}

TEST_F(CodeDrive, LineCommandsLeaveTheTextOfALongStringAlone) {
  Run("code_line_strings.drive", "local a = 1\nlocal s = [[\nx\n]]\nlocal b = 2\nreturn {}\n");
}

TEST_F(CodeDrive, FindCountsMatchesAndReplaceAllUndoesInOneStep) {
  // The "äb" comment puts multi-byte characters ahead of the matches that find counts.
  Run("code_find.drive", "-- aaaa äb\n-- foo foo foo foo foo foo\n-- foo foo foo foo foo foo\nreturn {}\n");
}

TEST_F(CodeDrive, ACostlyRegexIsCutShortAndTheBarSaysSo) {
  // A 30000-character comment line gives the regex a subject long enough to be cut short.
  Run("code_find_cut.drive", "-- " + std::string(30000, 'a') + "\nreturn {}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_regex-cut.png"));
}

TEST_F(CodeDrive, TheWordAtTheCaretIsMarkedInTheTextAndOnTheRuler) {
  std::string text = "local speed = 1\nspeed = speed + 2\n";
  // 120 filler lines push the last use of speed well below the first two lines, so the ruler has a
  // separate mark to show.
  for (int i = 0; i < 120; ++i) text += "-- filler line " + std::to_string(i) + "\n";
  Run("code_caret_word.drive", text + "print(speed)\nreturn {}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_caret-word.png"));
}

TEST_F(CodeDrive, FoldChipsAndSoftWrapChangeTheDisplayRows) {
  // f's four-line body can fold, and the 400-character string line wraps over several rows.
  Run("code_fold_wrap.drive", "function f()\n  a()\n  b()\n  c()\nend\nlocal s = \"" + std::string(400, 'x') +
                                  " y\"\nreturn {}");
  EXPECT_TRUE(fs::exists(root / "shots/01_folded.png"));
}

TEST_F(CodeDrive, ClosingAModifiedTabAsksAndDontSaveLeavesTheFile) {
  Run("code_close_prompt.drive", "local a = 1\nlocal b = 2\nreturn {}\n");
}

TEST_F(CodeDrive, TheClipboardHistoryPastesAnOlderWholeLineCopy) {
  Run("code_clip_history.drive", "local a = 1\nlocal b = 2\nreturn {}\n");
}

TEST_F(CodeDrive, LocalHistoryRestoresAnOlderSave) {
  Run("code_history.drive", "return {}\n");
}

TEST_F(CodeDrive, TheContextMenuWrapsTheSelectedLinesInDo) {
  Run("code_context_menu.drive", "local a = 1\nreturn a\n");
}

TEST_F(CodeDrive, AScrolledFunctionKeepsItsHeaderPinned) {
  std::string text = "function f()\n";
  // 80 body lines let the view scroll past the line "function f()" while still inside f.
  for (int i = 0; i < 80; ++i) text += "  x = " + std::to_string(i) + "\n";
  Run("code_sticky.drive", text + "end\nreturn {}\n");
}

TEST_F(CodeDrive, SavingAScriptReloadsItAlone) {
  Run("code_save_reload.drive", "return {}\n");
}

TEST_F(CodeDrive, TheTabMenuPinsTheTab) {
  Run("code_tab_menu.drive", "return {}\n");
}

TEST_F(CodeDrive, AScriptChangedOnDiskIsReloadedOrAskedAbout) {
  // The two files are written to the test root, not inside the project, for the script to open and
  // change.
  std::ofstream(root / "outside_one.lua", std::ios::binary) << "return 1\n";
  std::ofstream(root / "outside_two.lua", std::ios::binary) << "return 2\n";
  Run("code_disk_change.drive", "return {}\n");
}

TEST_F(CodeDrive, AddCursorBelowAndUndoCursorChangeTheCarets) {
  Run("code_carets.drive", "local a = 1\nlocal b = 2\nreturn {}\n");
}

TEST_F(CodeDrive, FindUsagesOfTheScriptShowsTheUsagesWindow) {
  Run("code_usages.drive", "return {}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_usages.png"));
}

TEST_F(CodeDrive, EngineCallsGetParameterHintsAndCardsFromTheShippedAnnotations) {
  Run("code_engine_hints.drive",
      "local function demo(n)\nn:set_position(10, 20)\nTween.to(n, \"rotation\", 90, 1)\n"
      "Scene.change_scene(\"main\")\nend\nreturn { ready = function(self) end }\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_engine-hints.png"));
}

TEST_F(CodeDrive, F1OpensTheReferenceForTheSymbolUnderTheCaretAndEscapeClosesIt) {
  Run("code_reference.drive", "Log.warn(\"hi\")\nlocal s = Scene.get_name\nreturn {}\n");
  EXPECT_TRUE(fs::exists(root / "shots/01_code-reference.png"));
}

// A scene of a scripted Player, a plain Door and a TextureNode Enemy, the
// Player's script holding `script`.
void write_drop_scene(const fs::path& project, const std::string& script) {
  // Only Player carries a script, so drops land in scripts/player.lua. Door is a plain Node and
  // Enemy a TextureNode, giving node references of two types.
  std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [
        {"type": "Node", "name": "Player", "script": {"path": "scripts/player.lua"}},
        {"type": "Node", "name": "Door"},
        {"type": "TextureNode", "name": "Enemy"}]}})";
  std::ofstream(project / "scripts/player.lua") << script;
}

}  // namespace

// Nodes dragged from the Scene panel into a script become node properties
// and typed references.
TEST_F(CodeDrive, NodesDroppedIntoAScriptBecomePropertiesAndTypedLocals) {
  // The empty properties table and the empty update body give the drops their places in the text.
  write_drop_scene(project,
      "local Player = {}\nPlayer.properties = {\n}\n\nfunction Player:update(dt)\n\nend\n\nreturn Player\n");
  Run("code_node_drops.drive", "return {}\n");
}

// Nothing dropped goes into the text of a long string.
TEST_F(CodeDrive, NodesAndEventsDroppedIntoALongStringAreRefused) {
  // The [[ ]] long string holds an empty line where a drop would otherwise land.
  write_drop_scene(project, "local Player = {}\nfunction Player:ready()\n    local s = [[\n\n]]\n    print(s)\n\nend\n\n"
                            "return Player\n");
  Run("code_string_drops.drive", "return {}\n");
}

// The same drops into a script that returns its table directly.
TEST_F(CodeDrive, NodesDroppedOnAReturnedTablesPropertiesBecomeProperties) {
  // The properties sit in a returned table literal, with one property already present.
  write_drop_scene(project,
                   "return {\n  properties = {\n    speed = { type = \"float\", default = 1 },\n  },\n\n"
                   "  update = function(self, dt)\n    local x = 1\n  end,\n}\n");
  Run("code_node_drops_returned.drive", "return {}\n");
}

// Assets, inspector property labels and event rows dragged into a script
// become Lua at the drop position.
TEST_F(CodeDrive, AssetsPropertiesAndEventsDroppedIntoAScriptBecomeLua) {
  std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [{"type": "Node", "name": "Player", "script": {"path": "scripts/player.lua"}}]}})";
  // The directory must exist before the stream can create jump.wav. The four bytes only make an
  // audio asset file that can be dragged.
  fs::create_directories(project / "audio");
  std::ofstream(project / "audio/jump.wav", std::ios::binary) << "RIFF";
  std::ofstream(project / "scripts/player.lua")
      << "local Player = {}\nPlayer.properties = {\n    speed = { type = \"number\", default = 5 },\n}\n\n"
         "function Player:ready()\n\nend\n\nfunction Player:update(dt)\n\nend\n\nreturn Player\n";
  Run("code_drops.drive", "return {}\n");
  EXPECT_TRUE(fs::exists(root / "shots/02_property-drop.png"));
}
