// The test driver's script language on a GUI context without a window: the
// script format, targets, chords, check expressions and the per-frame timing
// of commands, read from the GUI input events each step queues.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/drive/test_drive.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "engine/osx/files.h"
#include "tests/editor/drive/drive_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

TEST(DriveScriptText, LinesAreTrimmedAndPlaceholdersReplacedInOrder) {
  // Arguments after the text are the screenshot folder, the project and the crash folder. Blanks
  // and a trailing \r are trimmed, and blank and comment lines are kept, so index + 1 is the
  // script's line number. The final newline adds no fifth line.
  const std::vector<std::string> lines =
      Drive_SplitScript("  # note \r\n\nclick $SHOTS/a\r\nlog $PROJECT $CRASHDIR $PROJECT\n", "/s/$PROJECT", "proj", "/c");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "# note");
  EXPECT_EQ(lines[1], "");
  // $SHOTS first: a "$PROJECT" inside the screenshots folder is replaced too.
  EXPECT_EQ(lines[2], "click /s/proj/a");
  // Every occurrence of a placeholder is replaced, not just the first.
  EXPECT_EQ(lines[3], "log proj /c proj");
}

TEST(DriveScriptText, Pairs) {
  const struct {
    const char* text;
    bool ok;
    float x, y;
  } cases[] = {{"1,2", true, 1, 2},      {" -3.5 , 4 ", true, -3.5f, 4}, {"1,2,3", false, 0, 0},
               {"a,1", false, 0, 0},     {"1", false, 0, 0},             {",", false, 0, 0},
               {"1e2,0", true, 100, 0}};
  // The parse needs exactly two comma-separated numbers, with blanks around them allowed and
  // exponents accepted. Three parts, a non-number, one value or empty parts are refused. Values
  // are compared only when the parse succeeds.
  for (const auto& c : cases) {
    ImVec2 v(-1, -1);
    EXPECT_EQ(parse_vec2(c.text, &v), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(v.x, c.x) << c.text;
    EXPECT_EQ(v.y, c.y) << c.text;
  }
}

TEST(DriveScriptText, Chords) {
  Drive_Chord chord;
  ASSERT_TRUE(parse_chord("ctrl+shift+z", &chord));
  // Each modifier adds two entries, its mod flag and its left key, in the order written. The last
  // part is the main key.
  EXPECT_EQ(chord.mods, (std::vector<ImGuiKey>{ImGuiMod_Ctrl, ImGuiKey_LeftCtrl, ImGuiMod_Shift, ImGuiKey_LeftShift}));
  EXPECT_EQ(chord.key, ImGuiKey_Z);
  const struct {
    const char* text;
    ImGuiKey key;
  } keys[] = {{"CMD+S", ImGuiKey_S}, {"f12", ImGuiKey_F12}, {"/", ImGuiKey_Slash}, {"return", ImGuiKey_Enter},
              {"7", ImGuiKey_7},     {"pagedown", ImGuiKey_PageDown}, {"alt+lbracket", ImGuiKey_LeftBracket}};
  // Key names are matched regardless of case, "cmd" is accepted as a modifier, and names such as
  // return, pagedown and lbracket map to their keys.
  for (const auto& k : keys) {
    ASSERT_TRUE(parse_chord(k.text, &chord)) << k.text;
    EXPECT_EQ(chord.key, k.key) << k.text;
  }
  ASSERT_TRUE(parse_chord("super+a", &chord));
  EXPECT_EQ(chord.mods, (std::vector<ImGuiKey>{ImGuiMod_Super, ImGuiKey_LeftSuper}));
  // Refused: an unknown key or modifier, empty text, an F key past F12 or with a leading zero, and
  // a trailing plus with no key.
  for (const char* bad : {"ctrl+foo", "foo+s", "", "f13", "f01", "ctrl+"}) EXPECT_FALSE(parse_chord(bad, &chord)) << bad;
}

TEST(DriveScriptText, Expressions) {
  // The "scene" query answers the edited scene's path.
  const struct {
    const char* value;
    const char* expression;
    bool holds;
  } cases[] = {
      {"", "scene ==", true},
      {"x", "scene ==", false},
      {"x", "scene !=", true},
      {"1.5,2.6", "scene ~= 1.2,3", true},
      {"1.8,3", "scene ~= 1.2,3", false},
      {"10.3,20", "scene ~= 10, 20.4", true},
      {"10,20,0", "scene ~= 10, 20.4", false},
      {"a,b", "scene ~= a,b", false},
      {"xa == by", "scene contains a == b", true},  // split at " contains " first
      {"abc", "scene !contains d", true},
      {"10", "scene >= 2", true},
      {"10", "scene <= 2", false},
      {"abc", "scene <= 2", false},
      {"2.0000001", "scene <= 2", true},  // compared as 32-bit floats
      {"true", "scene", true},
      {"True", "scene", false},
      {"a b\tc\nd", "scene == a\\sb\\tc\\nd", true},
  };
  // "~=" needs two numbers on each side, each close to its counterpart: 1.5 against 1.2 and 20
  // against 20.4 hold, 1.8 against 1.2 does not. ">=" and "<=" fail on non-numbers. A bare query
  // holds only for the exact text "true". In the expression, \s, \t and \n stand for blank, tab
  // and newline.
  for (const auto& c : cases) {
    GlobalEditor.scenePath = c.value;
    const Drive_Eval e = drive_eval(c.expression);
    EXPECT_EQ(e.holds, c.holds) << c.expression << " with " << c.value;
    // The query's value is returned whether or not the expression holds, and no error is set for a
    // known query.
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.error, "");
  }
  // An unknown query gives an error instead of a comparison.
  const Drive_Eval unknown = drive_eval("no.such == 1");
  EXPECT_FALSE(unknown.holds);
  EXPECT_EQ(unknown.error, "unknown query \"no.such\"");
  // Clears the global scene path so later tests start with no scene.
  GlobalEditor.scenePath.clear();
}

TEST(DriveScriptText, QuotedValues) {
  EXPECT_EQ(drive_quote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}

TEST(DriveScriptText, CalloutsLayout) {
  const std::vector<Drive_Callout> callouts = {{"Menu \"File\"", ImVec2(10.4f, 20.6f), ImVec2(110.5f, 40.4f)},
                                               {"b", ImVec2(0, 0), ImVec2(56, 56)}};
  // x and y are the rounded min (10.4 -> 10, 20.6 -> 21). w and h are the rounded size: 110.5 -
  // 10.4 = 100.1 -> 100, and 40.4 - 20.6 = 19.8 -> 20.
  EXPECT_EQ(drive_callouts_json(callouts, 1600, 900),
            "{\n  \"width\": 1600,\n  \"height\": 900,\n  \"callouts\": [\n"
            "    {\"label\": \"Menu \\\"File\\\"\", \"x\": 10, \"y\": 21, \"w\": 100, \"h\": 20},\n"
            "    {\"label\": \"b\", \"x\": 0, \"y\": 0, \"w\": 56, \"h\": 56}\n  ]\n}\n");
}

// A run of the driver over GUI frames without a window.
class DriveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A GUI context with no window, plus a fresh folder for the script's screenshots and report.
    DriveTest_StartGui();
    dir = Test_TempDir("tovek_drive_");
  }
  void TearDown() override {
    DriveTest_StopGui();
    // Several tests set the global scene path, so it is cleared here as well as in the DriveRun
    // tests.
    GlobalEditor.scenePath.clear();
    fs::remove_all(dir);
  }

  // Records `id` at min..max inside a window from y 100 to 500.
  static void row_in_window(const char* id, ImVec2 min, ImVec2 max) {
    Drive_ItemRect(id, false, min, max);
    // Takes the entry just recorded to add a clip. Its x range 0..200 is where the scroll test's
    // pointer x of 100 comes from.
    Drive_Rect& r = GlobalDrive.recording[id];
    r.has_clip = true;
    r.clip_min = ImVec2(0, 100);
    r.clip_max = ImVec2(200, 500);
  }

  // The script path only names the report ("# t.drive"). Screenshots, annotation files and
  // index.md go into `dir`.
  void start(std::vector<std::string> lines) { TestDrive_Start((dir / "t.drive").string(), dir.string(), lines); }

  // One frame: the driver's step, the GUI frame with `draw`, the end of
  // frame. Gives the input events the step queued.
  std::vector<ImGuiInputEvent> frame() {
    // The step runs before NewFrame, so the events it queues are the ones this frame takes in.
    // They are copied before NewFrame processes the queue. `ended` becomes true one frame after
    // the script has finished.
    ended = drive_exec(&state);
    std::vector<ImGuiInputEvent> events(GImGui->InputEventsQueue.begin(), GImGui->InputEventsQueue.end());
    ImGui::NewFrame();
    if (draw) draw();
    ImGui::EndFrame();
    // Closes the driver's frame after the GUI's. The next step then finds items recorded while
    // drawing this frame, as the click test shows.
    TestDrive_EndFrame();
    return events;
  }
  // The seven frames before the first command.
  void settle() {
    for (int i = 0; i < 7; ++i) frame();
  }

  static std::vector<ImGuiInputEvent> of_type(const std::vector<ImGuiInputEvent>& events, ImGuiInputEventType type) {
    std::vector<ImGuiInputEvent> out;
    for (const ImGuiInputEvent& e : events)
      if (e.Type == type) out.push_back(e);
    return out;
  }
  // Key and down state pairs in queue order, used to compare chord presses and releases.
  static std::vector<std::pair<ImGuiKey, bool>> keys(const std::vector<ImGuiInputEvent>& events) {
    std::vector<std::pair<ImGuiKey, bool>> out;
    for (const ImGuiInputEvent& e : of_type(events, ImGuiInputEventType_Key)) out.emplace_back(e.Key.Key, e.Key.Down);
    return out;
  }

  // Editor state handed to every step. Tests set its viewport fields directly.
  EditorState state;
  fs::path dir;
  bool ended = false;
  // Optional drawing between NewFrame and EndFrame. Counters in these lambdas include the seven
  // settle frames.
  std::function<void()> draw;
};

// With no commands, the eighth frame marks the run finished, but the loop ends only in the ninth,
// and the report is then on disk.
TEST_F(DriveRun, CommentsOnlyFinishInTheEighthFrameAndEndTheLoopAfter) {
  start(Drive_SplitScript("# nothing\n\n  \r\n", dir.string(), "p", "c"));
  settle();
  EXPECT_FALSE(GlobalDrive.finished);
  frame();
  EXPECT_TRUE(GlobalDrive.finished);
  EXPECT_FALSE(ended);
  frame();
  EXPECT_TRUE(ended);
  EXPECT_EQ(TestDrive_ExitStatus(), 0);
  std::string index;
  ASSERT_TRUE(File_ReadAll((dir / "index.md").string(), &index));
  EXPECT_EQ(index, "# t.drive\n\n**0 passed, 0 failed**\n\n");
}

// Checks and logs don't end a frame's step, but a screenshot does, so "log two" waits for the next
// frame.
TEST_F(DriveRun, ChecksAndLogsRunInOneFrameAndAScreenshotEndsIt) {
  GlobalEditor.scenePath = "a";
  start({"expect scene == a", "log one", "expect scene == b", "screenshot", "log two"});
  settle();
  frame();
  EXPECT_EQ(GlobalDrive.passed, 1);
  EXPECT_EQ(GlobalDrive.failed, 1);
  EXPECT_EQ(GlobalDrive.line, 4);
  ASSERT_EQ(GlobalDrive.report.size(), 4u);
  EXPECT_EQ(GlobalDrive.report[0], "- ✅ scene == a");
  EXPECT_EQ(GlobalDrive.report[1], "**one**");
  EXPECT_EQ(GlobalDrive.report[2], "- ❌ FAIL line 3: expect scene == b - got \"a\"");
  // A screenshot with no label is named "shot".
  EXPECT_EQ(GlobalDrive.report[3], "![shot](01_shot.png)");
  frame();
  EXPECT_EQ(GlobalDrive.report.back(), "**two**");
  EXPECT_TRUE(GlobalDrive.finished);
  // The run finished, yet one failed check makes the exit status 1.
  EXPECT_EQ(TestDrive_ExitStatus(), 1);
}

// "wait 1" costs no frame, so "a" is logged in the first frame. "wait 2" leaves the second frame
// empty, and "b" comes in the third.
TEST_F(DriveRun, WaitOfOneDoesNotDelayAndWaitOfTwoSkipsTwoFrames) {
  start({"wait 1", "log a", "wait 2", "log b"});
  settle();
  frame();
  EXPECT_EQ(GlobalDrive.report, std::vector<std::string>{"**a**"});
  frame();
  EXPECT_EQ(GlobalDrive.report.size(), 1u);
  frame();
  EXPECT_EQ(GlobalDrive.report.back(), "**b**");
}

TEST_F(DriveRun, ClickOnAnItemDrawnFromTheThirdFrame) {
  int drawn = 0;
  draw = [&] {
    // The drawing counter includes settle frames, so the button first appears in the tenth frame
    // overall, the third after settling.
    if (++drawn >= 10) Drive_ItemRect("ok.button", false, ImVec2(100, 200), ImVec2(140, 220));
  };
  start({"click @ok.button", "log after"});
  settle();
  std::vector<std::vector<ImGuiInputEvent>> frames;
  // Stops once the log line runs. The collected frames are 8 to 16 overall.
  for (int i = 0; i < 10 && GlobalDrive.report.empty(); ++i) frames.push_back(frame());
  // Frames 8 and 9 look for it; frame 10 drew it, so frame 11 moves onto it.
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_EQ(GlobalDrive.failed, 0);
  // The pointer sits at the centre of the 100..140 by 200..220 rect.
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 120);
  EXPECT_EQ(ImGui::GetIO().MousePos.y, 210);
  // frames[4] is frame 12: the press comes a frame after the move, and the release a frame after
  // the press.
  const auto press = of_type(frames[4], ImGuiInputEventType_MouseButton);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_TRUE(press[0].MouseButton.Down);
  const auto release = of_type(frames[5], ImGuiInputEventType_MouseButton);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_FALSE(release[0].MouseButton.Down);
  EXPECT_TRUE(of_type(frames[6], ImGuiInputEventType_MouseButton).empty());
  // Two frames without events, then the next line.
  EXPECT_EQ(GlobalDrive.report, std::vector<std::string>{"**after**"});
}

// The search lasts ten frames. Nine pass without a failure, the tenth records it, and the next
// line runs in that same frame.
TEST_F(DriveRun, ClickOnAnItemNeverDrawnFailsInItsTenthFrame) {
  start({"click @never.drawn", "log after"});
  settle();
  for (int i = 0; i < 9; ++i) frame();
  EXPECT_EQ(GlobalDrive.failed, 0);
  frame();
  EXPECT_EQ(GlobalDrive.failed, 1);
  ASSERT_EQ(GlobalDrive.report.size(), 2u);
  EXPECT_EQ(GlobalDrive.report[0], "- ❌ FAIL line 1: click @never.drawn - target not found");
  EXPECT_EQ(GlobalDrive.report[1], "**after**");
}

TEST_F(DriveRun, KeyChordPressesInOrderAndReleasesNextFrame) {
  start({"key ctrl+shift+z", "key ctrl+foo"});
  settle();
  // All keys go down in one frame: the modifiers in the order written, then the key. The next
  // frame releases the key first, then the modifiers in the same order.
  const auto pressed = keys(frame());
  EXPECT_EQ(pressed, (std::vector<std::pair<ImGuiKey, bool>>{{ImGuiMod_Ctrl, true},
                                                             {ImGuiKey_LeftCtrl, true},
                                                             {ImGuiMod_Shift, true},
                                                             {ImGuiKey_LeftShift, true},
                                                             {ImGuiKey_Z, true}}));
  const auto released = keys(frame());
  EXPECT_EQ(released, (std::vector<std::pair<ImGuiKey, bool>>{{ImGuiKey_Z, false},
                                                              {ImGuiMod_Ctrl, false},
                                                              {ImGuiKey_LeftCtrl, false},
                                                              {ImGuiMod_Shift, false},
                                                              {ImGuiKey_LeftShift, false}}));
  // The bad chord's line runs in the third frame because the release took the second. It fails
  // with the whole chord text quoted.
  frame();
  ASSERT_EQ(GlobalDrive.report.size(), 1u);
  EXPECT_EQ(GlobalDrive.report[0], "- ❌ FAIL line 2: key ctrl+foo - unknown key \"ctrl+foo\"");
}

TEST_F(DriveRun, WaitUntilTimesOutAfterItsFramesWithTheLastValue) {
  GlobalEditor.scenePath = "x";
  // An unknown query in wait-until doesn't fail at once. It times out like any other, with an
  // empty last value.
  start({"wait-until scene == y timeout=5", "wait-until no.query timeout=2"});
  settle();
  // timeout=5 passes four frames without failing and fails in the fifth, reporting the value last
  // seen.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(GlobalDrive.failed, 0);
  frame();
  EXPECT_EQ(GlobalDrive.failed, 1);
  EXPECT_EQ(GlobalDrive.report[0], "- ❌ FAIL line 1: wait-until scene == y timeout=5 - timed out after 5 frames; last value \"x\"");
  frame();
  EXPECT_EQ(GlobalDrive.failed, 2);
  EXPECT_EQ(GlobalDrive.report[1], "- ❌ FAIL line 2: wait-until no.query timeout=2 - timed out after 2 frames; last value \"\"");
}

TEST_F(DriveRun, WaitUntilPassesWithTheFramesItWaited) {
  int n = 0;
  draw = [&] {
    // The counter includes settle frames, so the value changes while drawing the tenth frame. The
    // check in the eleventh sees it after waiting through frames 8 to 10, hence "after 3 frames".
    if (++n == 10) GlobalEditor.scenePath = "ready";
  };
  start({"wait-until scene == ready"});
  settle();
  for (int i = 0; i < 4 && !GlobalDrive.finished; ++i) frame();
  ASSERT_EQ(GlobalDrive.report.size(), 1u);
  EXPECT_EQ(GlobalDrive.report[0], "- ✅ scene == ready (after 3 frames)");
}

TEST_F(DriveRun, QuitSkipsTheRestAndKeepsTheChecks) {
  start({"expect scene == x", "quit", "log never"});
  settle();
  frame();
  // quit ends the run in the same frame. Lines after it don't run, but earlier failures still make
  // the status 1.
  EXPECT_TRUE(GlobalDrive.finished);
  EXPECT_EQ(GlobalDrive.report, std::vector<std::string>{"- ❌ FAIL line 1: expect scene == x - got \"\""});
  EXPECT_EQ(TestDrive_ExitStatus(), 1);
}

TEST_F(DriveRun, ItemBelowItsWindowIsScrolledIntoViewBeforeTheClick) {
  float top = 560;  // a row of a window from y 100 to 500, starting below it
  // With trickling off, every event queued in a step is applied in that frame, so the draw sees
  // the wheel at once.
  ImGui::GetIO().ConfigInputTrickleEventQueue = false;
  draw = [&] {
    if (ImGui::GetIO().MouseWheel < 0) top -= 40;  // the wheel moves the content up
    row_in_window("list.row", ImVec2(10, top), ImVec2(90, top + 20));
  };
  start({"click @list.row"});
  settle();
  // Each notch moves the row up 40 pixels: from 560..580 to 520..540, then 480..500 (bottom not
  // yet 2 pixels inside 500), then 440..460. That is three notches, and the click goes to the
  // row's centre, 50,450.
  int wheels = 0;
  for (int i = 0; i < 10; ++i) {
    // Each scrolling frame queues one notch down, with the pointer at the window's centre,
    // 100,300.
    const auto wheel = of_type(frame(), ImGuiInputEventType_MouseWheel);
    if (wheel.empty()) break;
    ++wheels;
    EXPECT_EQ(wheel[0].MouseWheel.WheelY, -1);
    EXPECT_EQ(GlobalDrive.mouse.x, 100);  // the window's centre
    EXPECT_EQ(GlobalDrive.mouse.y, 300);
  }
  // Until its bottom is 2 pixels inside the window's bottom edge.
  EXPECT_EQ(wheels, 3);
  EXPECT_EQ(GlobalDrive.mouse.x, 50);  // the row's centre
  EXPECT_EQ(GlobalDrive.mouse.y, 450);
  EXPECT_EQ(GlobalDrive.failed, 0);
}

TEST_F(DriveRun, ItemTallerThanMostOfItsWindowIsNotScrolled) {
  draw = [] { row_in_window("big", ImVec2(0, 450), ImVec2(100, 700)); };
  start({"click @big"});
  settle();
  // The row is 250 tall in a 400-tall window, so it is not scrolled. The pointer goes to its
  // centre, (450 + 700) / 2 = 575, though part of it is below the window.
  EXPECT_TRUE(of_type(frame(), ImGuiInputEventType_MouseWheel).empty());
  EXPECT_EQ(GlobalDrive.mouse.y, 575);
}

// A button in a child window that its scrolling parent shows only in part
// counts as out of view (the child's own rect holds it); the driver scrolls
// the parent until the button shows, then clicks it.
TEST_F(DriveRun, ATargetInAChildClippedByItsParentIsScrolledIntoViewAndClicked) {
  int clicks = 0;
  float shownTop = 0, shownBottom = 0;
  draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("outer", nullptr, ImGuiWindowFlags_NoTitleBar);
    // Without mouse scrolling of its own, the child passes wheel events on to the outer window,
    // whose 100-pixel view clips the button.
    ImGui::BeginChild("##tall", ImVec2(0, 400), ImGuiChildFlags_None, ImGuiWindowFlags_NoScrollWithMouse);
    // Pushes the button to y 300 in a 400-tall child, well below the outer window's shown range at
    // first.
    ImGui::Dummy(ImVec2(10, 300));
    if (ImGui::Button("deep")) ++clicks;
    // Records the last item, the button, under the id "deep".
    Drive_Item("deep");
    ImGui::EndChild();
    // Read after the child ends, so it is the outer window's shown range that the final checks
    // compare against.
    shownTop = ImGui::GetWindowPos().y;
    shownBottom = shownTop + ImGui::GetWindowSize().y;
    ImGui::End();
  };
  start({"click @deep"});
  settle();
  for (int i = 0; i < 40 && clicks == 0; ++i) frame();
  EXPECT_EQ(clicks, 1);
  const Drive_Rect* r = Drive_Find("deep");
  ASSERT_NE(r, nullptr);
  // After scrolling, the recorded rect lies within the outer window's shown range.
  EXPECT_GE(r->min.y, shownTop);
  EXPECT_LE(r->max.y, shownBottom);
  EXPECT_EQ(GlobalDrive.failed, 0);
}

TEST_F(DriveRun, DragMovesInEqualStepsOntoTheSecondTarget) {
  // Four steps from 0,0 to 100,40, each adding 25,10.
  start({"drag 0,0 100,40 4"});
  settle();
  frame();  // pointer onto the first target
  const auto press = of_type(frame(), ImGuiInputEventType_MouseButton);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_TRUE(press[0].MouseButton.Down);
  for (int step = 1; step <= 4; ++step) {
    frame();
    EXPECT_EQ(GlobalDrive.mouse.x, 25.0f * step);
    EXPECT_EQ(GlobalDrive.mouse.y, 10.0f * step);
  }
  // The release comes in the frame after the last step.
  const auto release = of_type(frame(), ImGuiInputEventType_MouseButton);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_FALSE(release[0].MouseButton.Down);
}

TEST_F(DriveRun, WorldTargetsAndOffsetsAndAnnotations) {
  state.viewportOrigin = Vector2{100, 50};
  state.viewportSize = Vector2{400, 300};
  state.viewZoom = 2;
  state.viewTarget = Vector2{10, 10};
  ImVec2 p;
  // The numbers fit x = 100 + 400/2 + (20 - 10) * 2 + 5 = 325 and y = 50 + 300/2 + (10 - 10) * 2 +
  // 0 = 200.
  ASSERT_TRUE(drive_target(&state, "@world:20,10+5,0", &p));
  EXPECT_EQ(p.x, 325);
  EXPECT_EQ(p.y, 200);
  // A world target needs both coordinates, and node targets fail while no scene is loaded.
  EXPECT_FALSE(drive_target(&state, "@world:20", &p));
  EXPECT_FALSE(drive_target(&state, "@node:Player+bad", &p));  // no scene
  Drive_Rect r;
  // A plain point becomes a 56 by 56 rect centred on it: 30 - 28 = 2 and 40 + 28 = 68.
  ASSERT_TRUE(drive_target_rect(&state, "30,40", &r));
  EXPECT_EQ(r.min.x, 2);
  EXPECT_EQ(r.max.y, 68);
  start({"annotate 30,40 A label", "annotate @nothing B", "screenshot menu", "screenshot menu"});
  settle();
  frame();
  EXPECT_EQ(GlobalDrive.report[0], "- ❌ FAIL line 2: annotate @nothing B - annotate: target not found: @nothing");
  EXPECT_TRUE(GlobalDrive.callouts.empty());  // written with the screenshot
  frame();
  EXPECT_EQ(GlobalDrive.report[1], "![menu](01_menu.png)");
  // The pending callout is written with the first screenshot only. The second shot with the same
  // label gets the next number, 02.
  EXPECT_TRUE(fs::exists(dir / "01_menu.annotations.json"));
  EXPECT_EQ(GlobalDrive.report[2], "![menu](02_menu.png)");
}

TEST_F(DriveRun, HoldKeepsModifiersDownUntilRelease) {
  start({"hold shift+ctrl+nope+alt", "release", "type a\\sb", "game-args --a  --b", "dialog-files x\\sy z", "frobnicate"});
  settle();
  // Only shift and ctrl go down. Neither "nope" nor the "alt" after it is pressed.
  EXPECT_EQ(keys(frame()), (std::vector<std::pair<ImGuiKey, bool>>{{ImGuiMod_Shift, true},
                                                                   {ImGuiKey_LeftShift, true},
                                                                   {ImGuiMod_Ctrl, true},
                                                                   {ImGuiKey_LeftCtrl, true}}));
  EXPECT_TRUE(keys(frame()).empty());
  EXPECT_EQ(keys(frame()).size(), 4u);  // released
  frame();
  // "type a\sb" sends three characters, with \s sent as a blank.
  const auto text = of_type(frame(), ImGuiInputEventType_Text);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[1].Text.Char, unsigned(' '));
  frame();
  frame();
  // game-args splits on blanks and drops the empty part from the double space.
  EXPECT_EQ(state.gameExtraArgs, (std::vector<std::string>{"--a", "--b"}));
  ASSERT_EQ(driveDialogAnswers.size(), 1u);
  // dialog-files queues one answer list, in which \s decodes to a blank inside a name.
  EXPECT_EQ(driveDialogAnswers.front(), (std::vector<std::string>{"x y", "z"}));
  EXPECT_EQ(GlobalDrive.report.back(), "- ❌ FAIL line 6: frobnicate - unknown command \"frobnicate\"");
}

TEST_F(DriveRun, ExecCommandsDropsAndUsageErrors) {
  // Registers the actions so command lines can look them up by name.
  Actions_Init();
  start({"exec true", "exec false", "exec /nonexistent/program", "command no.such", "command edit.undo",
         "scroll 10,10", "drag 1,1", "window-size 1280", "drop-files 5,6", "drop-files 5,6 a\\sb c"});
  settle();
  // All these lines run in one frame. The last drop-files sets the drop point and pointer and
  // leaves two wait frames, so the run is not finished yet.
  frame();
  const std::vector<std::string> expected = {
      "- ✅ exec true",
      "- ❌ FAIL line 2: exec false - exit code 1 (exit status 1)",
      "- ❌ FAIL line 3: exec /nonexistent/program - could not start: ",
      "- ❌ FAIL line 4: command no.such - no action \"no.such\"",
      "- ❌ FAIL line 5: command edit.undo - action \"edit.undo\" is disabled",
      "- ❌ FAIL line 6: scroll 10,10 - scroll <target> <dy>",
      "- ❌ FAIL line 7: drag 1,1 - drag <from> <to>",
      "- ❌ FAIL line 8: window-size 1280 - window-size <width> <height> (200 or more each)",
      "- ❌ FAIL line 9: drop-files 5,6 - drop-files <target> <path>...",
  };
  ASSERT_EQ(GlobalDrive.report.size(), expected.size());
  // Only the prefix is compared because the could-not-start line ends with a system message.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(GlobalDrive.report[i].substr(0, expected[i].size()), expected[i]);
  EXPECT_EQ(driveDrop.paths, (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(driveDrop.pos.x, 5);
  EXPECT_EQ(GlobalDrive.mouse.y, 6);
  EXPECT_EQ(GlobalDrive.wait_frames, 2);
  EXPECT_FALSE(GlobalDrive.finished);
}

// The lines that play the window system's keyboard and slow frames: the
// clock moves on by the frame's length every frame, key repeat takes the
// given delay and rate, the window's own input can reach the GUI, and lines
// that are no such thing say why.
TEST_F(DriveRun, FrameClockKeyRepeatAndKeyboardLines) {
  // Key repeat is a global setting of the backend, so it is saved here and restored at the end.
  const imgui_impl_raylib::Key_Repeat saved = imgui_impl_raylib::key_repeat();
  imgui_impl_raylib::input_override = true;  // as a script's start leaves it
  start({"frame-clock 125", "key-repeat 450 62.5", "wait 3", "keyboard +ctrl s", "keyboard +nosuch",
         "frame-clock fast", "key-repeat 450", "window-click @nothing", "window-input idle", "window-input sometimes",
         "frame-clock off"});
  settle();
  frame();
  // frame-clock takes milliseconds and keeps nanoseconds: 125 -> 125000000.
  EXPECT_EQ(GlobalDrive.frame_ns, 125000000);
  const int64_t at = GlobalDrive.clock_ns;
  frame();
  // Each frame moves the driver's clock on by exactly one frame length.
  EXPECT_EQ(GlobalDrive.clock_ns - at, 125000000);
  // key-repeat takes milliseconds and stores seconds: 450 -> 0.45 and 62.5 -> 0.0625.
  EXPECT_EQ(imgui_impl_raylib::key_repeat().delay, 0.45f);
  EXPECT_EQ(imgui_impl_raylib::key_repeat().interval, 0.0625f);
  // Runs the remaining lines. "window-input idle" and "frame-clock off" raise no failure, and the
  // latter sets the frame length back to 0.
  for (int i = 0; i < 20 && !GlobalDrive.finished; ++i) frame();
  const std::vector<std::string> expected = {
      "- ❌ FAIL line 4: keyboard +ctrl s - keyboard: expected +key or -key, got \"s\"",
      "- ❌ FAIL line 5: keyboard +nosuch - keyboard: expected +key or -key, got \"+nosuch\"",
      "- ❌ FAIL line 6: frame-clock fast - frame-clock <ms> or frame-clock off",
      "- ❌ FAIL line 7: key-repeat 450 - key-repeat <delay ms> <interval ms>",
      "- ❌ FAIL line 8: window-click @nothing - target not found",
      "- ❌ FAIL line 10: window-input sometimes - window-input busy, idle or off",
  };
  EXPECT_EQ(GlobalDrive.report, expected);
  EXPECT_EQ(GlobalDrive.frame_ns, 0);
  // The window's own input reaches the GUI from "window-input" on.
  EXPECT_EQ(GlobalDrive.window_input, Drive_WindowInput::Idle);
  // Once "window-input" has run, the backend no longer overrides the window's own input.
  EXPECT_FALSE(imgui_impl_raylib::input_override);
  imgui_impl_raylib::set_key_repeat(saved);
  imgui_impl_raylib::set_clock(nullptr);
}

// Whether a process of the group is still running (an ended one that its new
// parent has not reaped yet counts as gone).
bool group_runs(pid_t group) {
  // Scans /proc for a process whose group id matches and that is not a zombie.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that aren't processes, or processes that ended meanwhile, have no readable stat and
    // are skipped.
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may contain blanks or ')', so fields are read only after the
    // last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0, pgrp = 0;
    // After the ')' come the state letter, the parent id and the process group id. 'Z' marks an
    // ended process not yet reaped.
    if (rest >> state >> parent >> pgrp && pgrp == group && state != 'Z') return true;
  }
  return false;
}

TEST_F(DriveRun, ExecThatTimesOutEndsEverythingItsProgramStarted) {
  // The program starts a grandchild in its own process group, notes both
  // ids, and waits for it. Both hold the writing end of a pipe: its reader
  // sees the end once neither runs.
  const fs::path ids = dir / "ids";
  const fs::path program = dir / "spawner.sh";
  // $$ is read back as the group id, and $! is the background sleep.
  std::ofstream(program) << "sleep 1000 &\necho $$ $! > '" << ids.string() << "'\nwait\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Only the write end is inherited by the program and its grandchild, because the read end closes
  // on exec.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // Shortens the timeout to 2 s for this run. It is put back after the frame so other tests keep
  // 120 s.
  driveExecTimeoutMs = 2000;
  start({"exec sh " + program.string()});
  settle();
  frame();
  driveExecTimeoutMs = 120 * 1000;
  // The test drops its own write end, so the only writers left are the spawned processes.
  close(fds[1]);
  ASSERT_EQ(GlobalDrive.report.size(), 1u);
  EXPECT_EQ(GlobalDrive.report[0],
            "- ❌ FAIL line 1: exec sh " + program.string() + " - exit code -1 (timed out after 2 s)");
  pid_t group = 0, grandchild = 0;
  std::ifstream(ids) >> group >> grandchild;
  ASSERT_GT(grandchild, 0) << "the program had not started its grandchild";

  pollfd p{fds[0], POLLIN, 0};
  const bool allGone = poll(&p, 1, 30'000) == 1;  // a watchdog only: a survivor fails the test
  char byte = 0;
  // A read of 0 bytes is end of file, meaning no process holds the write end any more.
  EXPECT_TRUE(allGone && read(fds[0], &byte, 1) == 0) << "a process of the group still runs";
  EXPECT_FALSE(group_runs(group));
  close(fds[0]);
  if (!allGone) kill(grandchild, SIGKILL);  // nothing is left behind when the test fails
}

}  // namespace
