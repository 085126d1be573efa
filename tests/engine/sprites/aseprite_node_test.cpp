/*
 * Tests AsepriteNode and the Aseprite resource cache without a GPU. It covers sharing and release,
 * error logging, missing and broken files under Ase_CheckForChanges, hot reload, sheet layout,
 * layer overrides, tag playback with events, and the Lua script functions. Sprite builds a 1×1
 * document whose frame i has red = i, with four tags, two slices and user data. Events records
 * each onFrame, onLooped and onFinished call as text in order. MakeNode subscribes after
 * Scene_CallReady, so only changes made by later updates or calls are recorded.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/aseprite_resource.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/sprites/aseprite_writer.h"
#include "tests/engine/test_support.h"

using namespace ase_test;

namespace {

// Frames 1×1 pixels of distinct colours (red = frame index) with tags, a
// pivot slice and user data.
File Sprite(int frames, uint16_t duration = 100) {
  File f;
  f.width = 1;
  f.height = 1;
  for (int i = 0; i < frames; ++i) {
    Frame& fr = f.AddFrame(duration);
    if (i == 0) {
      Bytes vec;  // a vector of two points
      vec.u32(2).u16(0x0E).i32(1).i32(2).i32(3).i32(4);
      fr.chunks = {
          Layer("body"), UserText("body data"), Layer("hat", 0),
          Tags({{0, 3, 2, 2, "pp"}, {2, 5, 0, 0, "fwd"}, {1, 4, 1, 0, "rev"}, {1, 1, 0, 3, "one"}}),
          UserData(nullptr, nullptr, 1, Bytes().u32(0).u32(1).raw(Prop("points", 0x11, vec.s)).s),
          Slice("feet", true, true, {{3, 0, 0, 1, 1, 0, 0, 1, 1, 5, 6}, {4, 10, 20, 1, 1, 0, 0, 1, 1, 1, 2}}),
          Slice("origin", false, true, {{0, 1, 1, 1, 1, 0, 0, 0, 0, 2, 3}, {4, 5, 5, 1, 1, 0, 0, 0, 0, -1, -1}}),
      };
    }
    // Red carries the frame index as a byte, which identifies frames in sheet checks.
    fr.chunks.push_back(CelRaw(0, 0, 0, 1, 1, Fill(1, (uint8_t)i, 0, 0)));
    // Each cel is followed by its own user text, which aseprite_cel_data reads back.
    fr.chunks.push_back(UserText("cel " + std::to_string(i)));
  }
  return f;
}

void WriteFile(const std::string& path, const std::string& bytes) { WriteText(path, bytes); }


// Every event of a node in the order sent, as "event value" lines.
struct Events {
  struct Listener {
    Events* events;
    std::string name;
  };
  std::vector<std::string> lines;
  // Subscribe keeps a raw pointer to each Listener, so each is heap-allocated and keeps its
  // address while the vector grows.
  std::vector<std::unique_ptr<Listener>> listeners;

  void Listen(EventSubject* subject, const char* name) {
    listeners.push_back(std::make_unique<Listener>(Listener{this, name}));
    Subscribe(
        subject,
        [](Node*, const EventValue& value, GameContext*, void* user) {
          auto* l = static_cast<Listener*>(user);
          std::string text = l->name + " ";
          // String and integer values are appended after the name; any other value leaves only
          // "name ".
          if (auto* s = std::get_if<std::string_view>(&value)) text += *s;
          else if (auto* i = std::get_if<int64_t>(&value)) text += std::to_string(*i);
          l->events->lines.push_back(text);
        },
        listeners.back().get());
  }
  // The values of one event.
  std::vector<std::string> Of(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.starts_with(name + " ")) out.push_back(line.substr(name.size() + 1));
    return out;
  }
  void Clear() { lines.clear(); }
};

}  // namespace

class AsepriteNodeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The Game is created after the scene fixture and deleted after its teardown; each test starts
    // with a 6-frame sprite at path.
    game = new Game();
    ctx.game = game;
    path = dir / "hero.aseprite";
    WriteFile(path, Sprite(6).Write());
  }
  void TearDown() override {
    SceneTest::TearDown();
    delete game;
  }
  AsepriteNode* MakeNode(const std::string& animation = "", bool loop = false) {
    auto* node = static_cast<AsepriteNode*>(Node_CreateByTypeName(&scene, "aseprite", nullptr));
    node->file = Node_CopyString(node, path);
    node->animation = Node_CopyString(node, animation);
    node->loop = loop;
    // Pending nodes are flushed before ready runs, and only then do the listeners attach.
    Flush();
    Scene_CallReady(&scene, scene.rootNode, &ctx);
    events.Listen(&node->onFrame, "frame");
    events.Listen(&node->onLooped, "looped");
    events.Listen(&node->onFinished, "finished");
    return node;
  }
  // dt is in seconds while frame durations are in milliseconds: 0.1 s against 100 ms frames
  // advances one frame per step.
  void Step(AsepriteNode* node, int times, float dt = 0.1f) {
    for (int i = 0; i < times; ++i) AsepriteNode_Update(node, &ctx, dt);
  }
  Ase_Cache& cache() { return game->resourceManager.aseprite; }

  ScratchDir dir;
  std::string path;
  Game* game = nullptr;
  Events events;
};

// --- Resources ------------------------------------------------------------------

TEST_F(AsepriteNodeTest, ResourcesAreSharedAndFreedWithTheirLastHolder) {
  ResourceManager* rm = &game->resourceManager;
  Ase_Resource* a = ResourceManager_LoadAseprite(rm, path);
  Ase_Resource* b = ResourceManager_LoadAseprite(rm, path);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Two loads of one path share one record with a count of 2. It leaves the cache only when the
  // second release drops the count to zero.
  EXPECT_EQ(a->refs, 2);
  EXPECT_NE(a->modTime, 0);
  Ase_ReleaseResource(a);
  EXPECT_EQ(cache().resources.size(), 1u);
  Ase_ReleaseResource(b);
  EXPECT_TRUE(cache().resources.empty());
}

TEST_F(AsepriteNodeTest, UnreadableFilesAreLoggedAndNotKept) {
  LogCapture log;
  std::string shortFile = dir / "short.aseprite";
  WriteFile(shortFile, Sprite(1).Write().substr(0, 127));
  std::string missing = dir / "missing.aseprite";
  EXPECT_EQ(ResourceManager_LoadAseprite(&game->resourceManager, shortFile), nullptr);
  EXPECT_EQ(ResourceManager_LoadAseprite(&game->resourceManager, missing), nullptr);
  // Each failure is logged once with its reason, and neither file is kept in the cache.
  EXPECT_EQ(log.Count(LogLevel::Error,
                      "Can't read the Aseprite file " + shortFile + ": not an Aseprite file (too short)"),
            1);
  EXPECT_EQ(log.Count(LogLevel::Error, "Aseprite file not found: " + missing), 1);
  EXPECT_TRUE(cache().resources.empty());
}

// A node whose file is missing reports it once, however often it updates,
// and reads nothing until the change check sees the file appear; a file that
// does not parse is held back the same way until it changes.
TEST_F(AsepriteNodeTest, AMissingFileIsReportedOnceAndLoadedWhenItAppears) {
  LogCapture log;
  path = dir / "later.aseprite";
  AsepriteNode* node = MakeNode();
  // Ninety updates still give only one "not found" line.
  Step(node, 90);
  EXPECT_EQ(node->res, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Aseprite file not found: " + path), 1);
  WriteFile(path, "broken");
  Step(node, 3);
  // The broken file is not read by updates alone; only the first error has been logged.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 1);  // not read before the check
  Ase_CheckForChanges(&game->resourceManager);
  Step(node, 3);
  EXPECT_EQ(node->res, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Can't read the Aseprite file " + path), 1);
  // The modification time is unchanged, so the file stays held back and no new error appears; the
  // total is still two.
  Ase_CheckForChanges(&game->resourceManager);  // unchanged: still held back
  Step(node, 3);
  EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 2);
  WriteFile(path, Sprite(2).Write());
  // Moving the time 5 s ahead lets the check notice a change made within the same second.
  SetModTime(path, time(nullptr) + 5);
  Ase_CheckForChanges(&game->resourceManager);
  Step(node, 1);
  ASSERT_NE(node->res, nullptr);
  EXPECT_EQ(node->res->doc->frames.count, 2);
  // A successful load removes the path from the failed list.
  EXPECT_TRUE(cache().failed.empty());
}

TEST_F(AsepriteNodeTest, HotReloadReplacesTheDocumentOnce) {
  ResourceManager* rm = &game->resourceManager;
  Ase_Resource* res = ResourceManager_LoadAseprite(rm, path);
  ASSERT_NE(res, nullptr);
  LogCapture log;
  WriteFile(path, "broken");
  SetModTime(path, time(nullptr) + 5);
  // A parse failure on reload keeps the old six-frame document and version 0.
  Ase_CheckForChanges(rm);  // a broken file keeps the old document
  EXPECT_EQ(res->version, 0);
  EXPECT_EQ(res->doc->frames.count, 6);
  WriteFile(path, Sprite(2).Write());
  SetModTime(path, time(nullptr) + 10);
  Ase_CheckForChanges(rm);
  // A second check with no new change must not reload again, so version is 1 and "Reloaded" is
  // logged once.
  Ase_CheckForChanges(rm);
  EXPECT_EQ(res->version, 1);
  EXPECT_EQ(res->doc->frames.count, 2);
  EXPECT_EQ(log.Count(LogLevel::Info, "Reloaded " + path), 1);
  Ase_ReleaseResource(res);
}

TEST_F(AsepriteNodeTest, SheetLayoutAndLayerOverrides) {
  const std::pair<int64_t, int64_t> columns[] = {{0, 1}, {1, 1}, {5, 3}, {9, 3}, {10, 4}};
  // Worked columns: 5 frames fit 3×2, 9 fit 3×3, and 10 need 4 columns; 0 and 1 frames both give
  // 1.
  for (auto [frames, cols] : columns) EXPECT_EQ(Ase_SheetColumns(frames), cols) << frames;

  File f = Sprite(5);
  // Three layers are inserted before "body" and "hat", giving S, O, S, body, hat; O and hat are
  // the ones with layer flags 0.
  f.frames[0].chunks.insert(f.frames[0].chunks.begin(), {Layer("S"), Layer("O", 0), Layer("S")});
  Ase_Load_Result r = Ase_Load(f.Write());
  ASSERT_TRUE(r.doc);
  std::span<bool> flags = Ase_LayerOverrides(r.doc.get(), "S, O", "O", Temp_Allocator());
  ASSERT_EQ(flags.size(), 5u);
  // Per-layer visibility: both S layers are hidden by the first list. O is in both lists and comes
  // out visible. body and hat keep their own flags (visible and hidden).
  EXPECT_EQ(std::vector<bool>(flags.begin(), flags.end()), (std::vector<bool>{false, true, false, true, false}));
  // Lists holding only spaces and commas name no layer, so no override span is returned.
  EXPECT_TRUE(Ase_LayerOverrides(r.doc.get(), " , ,", "  ", Temp_Allocator()).empty());

  int64_t cols = 0;
  Image sheet = Ase_SheetImage(r.doc.get(), "", "", &cols);
  ASSERT_NE(sheet.data, nullptr);
  EXPECT_EQ(cols, 3);
  // Five 1×1 frames at 3 columns make a 3×2 sheet with one spare cell.
  EXPECT_EQ(sheet.width, 3);
  EXPECT_EQ(sheet.height, 2);
  auto* px = static_cast<uint8_t*>(sheet.data);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(px[k * 4], k) << "cell " << k;  // red = frame index
  EXPECT_EQ(px[5 * 4 + 3], 0);  // the spare cell stays transparent
  UnloadImage(sheet);

  // Texture loading takes frame 0 through the same reader.
  ResourceManager_Init(&game->resourceManager);
  // After init the image hook must be set; loading frame 0 through it leaves no resource in the
  // cache.
  ASSERT_NE(Resource_AsepriteImage, nullptr);
  Image first{};
  ASSERT_TRUE(Resource_AsepriteImage(&game->resourceManager, path, &first));
  EXPECT_EQ(first.width, 1);
  EXPECT_EQ(static_cast<uint8_t*>(first.data)[3], 255);
  UnloadImage(first);
  EXPECT_TRUE(cache().resources.empty());

  // Thumbnails read the file straight from disk.
  Image thumb = Ase_LoadFileImage(path);
  EXPECT_EQ(thumb.width, 1);
  UnloadImage(thumb);
  // A path that does not exist gives an image with null data.
  EXPECT_EQ(Ase_LoadFileImage(dir / "none.aseprite").data, nullptr);
}

// --- Playback -------------------------------------------------------------------

TEST_F(AsepriteNodeTest, PingPongTagWithTwoRepeats) {
  AsepriteNode* node = MakeNode("pp");
  ASSERT_NE(node->res, nullptr);
  EXPECT_EQ(node->tag, 0);
  EXPECT_TRUE(node->playing);
  Step(node, 10);
  // Tag pp covers frames 0 to 3 with 2 repeats: it goes up to 3, loops, comes back down to 0 and
  // finishes. Only eight events arrive in ten steps because playback stops.
  EXPECT_EQ(events.lines, (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "looped pp", "frame 2",
                                                     "frame 1", "frame 0", "finished pp"}));
  EXPECT_FALSE(node->playing);
}

TEST_F(AsepriteNodeTest, DirectionsRepeatsAndLooping) {
  struct Case {
    const char* tag;
    bool loop;
    int steps;
    std::vector<std::string> frames;
    int looped, finished;
  };
  // "one" is a single frame with 3 repeats: it loops twice and finishes without further changes.
  // An empty or unknown tag plays the whole file, and with loop on, the unknown tag wraps from 5
  // to 0.
  const Case cases[] = {
      {"fwd", false, 6, {"2", "3", "4", "5"}, 0, 1},
      {"fwd", true, 9, {"2", "3", "4", "5", "2", "3", "4", "5", "2", "3"}, 2, 0},
      {"rev", true, 5, {"4", "3", "2", "1", "4", "3"}, 1, 0},
      {"one", false, 4, {"1"}, 2, 1},  // "1" is the start; no changes after it
      {"", false, 7, {"1", "2", "3", "4", "5"}, 0, 1},  // the whole file once
      {"nothing such", true, 7, {"1", "2", "3", "4", "5", "0", "1"}, 1, 0},
  };
  for (const Case& c : cases) {
    events.Clear();
    AsepriteNode* node = MakeNode("", c.loop);
    // Starting each case from frame 0 makes a jump to a tag's first frame show as a change; fwd
    // first reports 2.
    node->frame = 0;
    AsepriteNode_Play(node, c.tag);
    Step(node, c.steps);
    EXPECT_EQ(events.Of("frame"), c.frames) << c.tag << " loop " << c.loop;
    EXPECT_EQ((int)events.Of("looped").size(), c.looped) << c.tag;
    EXPECT_EQ((int)events.Of("finished").size(), c.finished) << c.tag;
  }
}

TEST_F(AsepriteNodeTest, StepLimitSpeedAndOrigin) {
  WriteFile(path, Sprite(200, 1).Write());
  AsepriteNode* node = MakeNode("", true);
  Step(node, 1, 1.0f);
  // 200 frames of 1 ms over a 1 s update give 1000 ms, yet only 64 frames advance; the other 936
  // ms stay in elapsed.
  EXPECT_EQ(node->frame, 64);  // at most 64 frames per update
  EXPECT_FLOAT_EQ(node->elapsed, 1000 - 64);
  node->speed = 0;
  Step(node, 3);
  // With speed 0 the frame stays at 64, but the node still counts as playing.
  EXPECT_EQ(node->frame, 64);
  EXPECT_TRUE(node->playing);

  node->pivotSlice = "origin";
  node->frame = 3;
  // Frame 3 still uses the slice key from frame 0: x 1 + pivot 2 = 3. At frame 4 the frame-4 key
  // gives y 5 + pivot −1 = 4.
  EXPECT_EQ(AsepriteNode_Origin(node).x, 1 + 2);
  node->frame = 4;
  EXPECT_EQ(AsepriteNode_Origin(node).y, 5 - 1);
  node->pivotSlice = "nothing such";
  node->pivot = {0.5f, 1};
  // An unknown pivot slice falls back to the node's own pivot.
  EXPECT_EQ(AsepriteNode_Origin(node).x, 0.5f);
  EXPECT_EQ(Node_OriginSize(node, &ctx).x, 1);
}

TEST_F(AsepriteNodeTest, ClearingTheFileReleasesTheResource) {
  AsepriteNode* node = MakeNode("pp");
  ASSERT_EQ(cache().resources.size(), 1u);
  node->file = "";
  Step(node, 3);
  EXPECT_EQ(node->res, nullptr);
  EXPECT_TRUE(cache().resources.empty());
  // Clearing the file drops the resource from the cache and resets the frame to 0.
  EXPECT_EQ(node->frame, 0);
}

// --- Script functions -----------------------------------------------------------

class AsepriteScriptTest : public AsepriteNodeTest {
 protected:
  void SetUp() override {
    AsepriteNodeTest::SetUp();
    StartScripts();
  }
  void Bind(Node* node, const char* name) {
    // Exposes the node to Lua as a global, so expressions can call its methods.
    push_node_userdata(scripts.L, node);
    lua_setglobal(scripts.L, name);
  }
};

TEST_F(AsepriteScriptTest, SetFrameClampsAndSendsOneChange) {
  WriteFile(path, Sprite(4).Write());
  AsepriteNode* node = MakeNode("");
  Bind(node, "a");
  node->elapsed = 50;
  // Frame 99 is clamped to the last of 4 frames, 3. That sends one change and resets elapsed to 0.
  EXPECT_EQ(Eval("(a:aseprite_set_frame(99))"), "nil");
  EXPECT_EQ(Eval("a:aseprite_frame()"), "3");
  EXPECT_EQ(events.lines, std::vector<std::string>{"frame 3"});
  EXPECT_EQ(node->elapsed, 0);
  node->elapsed = 50;
  Eval("(a:aseprite_set_frame(99))");
  // Setting the same frame again sends no event but still clears elapsed.
  EXPECT_EQ(events.lines.size(), 1u);
  EXPECT_EQ(node->elapsed, 0);

  Node* plain = Add("plain");
  Flush();
  Bind(plain, "p");
  // A node of another type answers with frame 0, no info and not playing.
  EXPECT_EQ(Eval("p:aseprite_frame()"), "0");
  EXPECT_EQ(Eval("p:aseprite_info()"), "nil");
  EXPECT_EQ(Eval("p:aseprite_is_playing()"), "false");
}

TEST_F(AsepriteScriptTest, PlaybackInfoSlicesAndUserData) {
  AsepriteNode* node = MakeNode("");
  Bind(node, "a");
  // Lua tables are 1-based, so tags[1] is "pp" and tags[3] is "rev". The "points" property belongs
  // to tag "pp", since the user data follows the Tags chunk. Slice "feet" has no key before frame
  // 3, while frame 9 uses its frame-4 key. "origin" is written without centres.
  const std::pair<const char*, const char*> cases[] = {
      {"(a:aseprite_play('fwd'))", "nil"},
      {"a:aseprite_frame()", "2"},
      {"a:aseprite_is_playing()", "true"},
      {"(a:aseprite_stop())", "nil"},
      {"a:aseprite_is_playing()", "false"},
      {"(a:aseprite_resume())", "nil"},
      {"a:aseprite_is_playing()", "true"},
      {"a:aseprite_info().width", "1"},
      {"#a:aseprite_info().frames", "6"},
      {"a:aseprite_info().tags[1].direction", "Ping_Pong"},
      {"a:aseprite_info().tags[3].direction", "Reverse"},
      {"a:aseprite_info().tags[1].repeats", "2"},
      {"a:aseprite_info().layers[2]", "hat"},
      {"#a:aseprite_info().tags[1].user.properties.points", "2"},
      {"a:aseprite_info().tags[1].user.properties.points[2].y", "4"},
      {"a:aseprite_info().tags[2].user.color[4]", "255"},
      {"a:aseprite_slice('feet', 1)", "nil"},
      {"a:aseprite_slice('feet', 3).pivot.y", "6"},
      {"a:aseprite_slice('feet', 9).x", "10"},
      {"a:aseprite_slice('feet', 9).center.width", "1"},
      {"a:aseprite_slice('origin', 0).center", "nil"},
      {"a:aseprite_slice('nothing', 0)", "nil"},
      {"a:aseprite_layer_data('body').text", "body data"},
      {"a:aseprite_layer_data('nobody')", "nil"},
      {"a:aseprite_cel_data('body', 4).text", "cel 4"},
      {"a:aseprite_cel_data('body', 40)", "nil"},
      {"a:aseprite_cel_data('body').text", "cel 2"},  // the current frame
  };
  for (auto [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
  // Calling without the required slice name raises a Lua error, which shows up in Eval's text.
  EXPECT_NE(Eval("a:aseprite_slice()").find("error"), std::string::npos);  // a required name
}

TEST_F(AsepriteScriptTest, LayerVisibilityRewritesTheLists) {
  AsepriteNode* node = MakeNode("");
  Bind(node, "a");
  node->hideLayers = "C";
  node->showLayers = "H, B";
  // Hiding H removes it from the show list and appends it to the hide list; the lists are
  // rewritten comma-separated without spaces.
  Eval("(a:aseprite_set_layer_visible('H', false))");
  EXPECT_EQ(std::string(node->showLayers), "B");
  EXPECT_EQ(std::string(node->hideLayers), "C,H");
  // Showing C does the reverse: C leaves the hide list and goes to the end of the show list.
  Eval("(a:aseprite_set_layer_visible('C', true))");
  EXPECT_EQ(std::string(node->showLayers), "B,C");
  EXPECT_EQ(std::string(node->hideLayers), "H");
}
