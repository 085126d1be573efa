// The logic of the inspector's sections without a window: the kind
// dispatch, handler names and lines, disconnecting, shader labels, the
// new-shader template and files, the scene colour bytes, joint bodies,
// camera groups and shakes, previews, path handles, timers and grids.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/inspector/inspector_animation_player.h"
#include "editor/inspector/inspector_aseprite.h"
#include "editor/inspector/inspector_audio.h"
#include "editor/inspector/inspector_camera.h"
#include "editor/inspector/inspector_images.h"
#include "editor/inspector/inspector_material.h"
#include "editor/inspector/inspector_navigation.h"
#include "editor/inspector/inspector_physics.h"
#include "editor/inspector/inspector_points.h"
#include "editor/inspector/inspector_resources.h"
#include "editor/inspector/inspector_scene.h"
#include "editor/inspector/inspector_script.h"
#include "editor/inspector/inspector_signals.h"
#include "editor/inspector/inspector_skeleton.h"
#include "editor/inspector/inspector_timer.h"
#include "engine/core/node_registry.h"
#include "engine/core/signals.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/script/script_manager.h"
#include "engine/render/path_node.h"
#include "engine/sprites/aseprite_file.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace fs = std::filesystem;

namespace {

// Fixture on top of the scene-state test base: it adds node creation by kind, an optional
// temporary project folder and a text form of a node's signal connections.
class InspectorSections : public SceneStateTest {
 protected:
  // Closes every open code document first, because the handler and shader tests open files inside
  // the project folder; the folder is removed only when Project set it, and the base teardown runs
  // last.
  void TearDown() override {
    Code_CloseAll();
    if (!folder.empty()) fs::remove_all(folder);
    SceneStateTest::TearDown();
  }
  // Creates a node of the registered kind under the given parent and names it; tests rely on the
  // name for handler names and log lines.
  Node* Make(const char* kind, const char* name, Node* parent = nullptr) {
    Node* node = Node_CreateByTypeName(&scene, kind, parent);
    Node_SetName(node, name);
    return node;
  }
  void Project() {
    // The process id in the folder name keeps concurrent test runs from sharing one project
    // folder; setting projectDir makes the relative script and shader paths of the tests resolve
    // inside it.
    folder = fs::temp_directory_path() / ("tovek_sections_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    state.projectDir = folder.string();
  }
  // Joins every connection as signal->target:method in vector order, so one string comparison
  // checks both which connections remain and their order.
  std::string Connections(const Node* node) const {
    std::string out;
    for (const Signal_Connection& c : node->signalConnections)
      out.append(c.signal).append("->").append(c.target).append(":").append(c.method).append(";");
    return out;
  }
  fs::path folder;
};

// Reads a file into its lines without line endings; a missing file gives an empty vector because
// the first getline fails.
std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Expected names are on_, the node name in snake case, then _ and the event: capitals start a new
// word ("PlayerShip" becomes "player_ship") while "HUD" stays one word, and spaces and dots become
// underscores.
TEST(SignalHandlerName, SnakeCaseNodeAndEvent) {
  const struct {
    const char* node;
    const char* event;
    const char* handler;
  } cases[] = {{"PlayerShip", "body_entered", "on_player_ship_body_entered"},
               {"My Node 2", "entered_tree", "on_my_node_2_entered_tree"},
               {"HUD", "timeout", "on_hud_timeout"},
               {"a.b", "x", "on_a_b_x"}};
  for (const auto& c : cases) EXPECT_EQ(Signal_HandlerName(c.node, c.event), c.handler) << c.node;
}

TEST(SignalHandlerLine, DefinitionLineOfTheMethod) {
  const std::string text =
      "local Player = {}\n-- Player:on_hit( in a comment\nfunction Player:on_hit(value, source)\n  return 1\nend\n"
      "function Player.on_timeout()\nend\n";
  EXPECT_EQ(Signal_HandlerLine(text, "on_hit"), 2);
  EXPECT_EQ(Signal_HandlerLine(text, "on_timeout"), 5);
  EXPECT_EQ(Signal_HandlerLine(text, "on_missing"), -1);
  EXPECT_EQ(Signal_HandlerLine(text, ""), -1);
  // A call inside another function's line is not the definition; a keyed
  // header is, and the class the script returns is the one searched.
  const std::string calls =
      "function Other:on_hit()\nend\nlocal f = function() Player:on_hit() end\n"
      "Player[\"on_hit-2\"] = function(self)\nend\nfunction Player:on_hit()\nend\nreturn Player\n";
  EXPECT_EQ(Signal_HandlerLine(calls, "on_hit"), 5);
  EXPECT_EQ(Signal_HandlerLine(calls, "on_hit-2"), 3);
  // An implicit handler must match the whole name on_<event>, so on_entered_treeX is no handler
  // for entered_tree.
  EXPECT_TRUE(Signal_HasImplicitHandler("function Player:on_entered_tree()\nend", "entered_tree"));
  EXPECT_FALSE(Signal_HasImplicitHandler("function Player:on_entered_treeX()\nend", "entered_tree"));
}

TEST_F(InspectorSections, DisconnectRemovesOneConnectionAndKeepsTheOthersInOrder) {
  Node* target = Make("Node", "Target");
  Node* node = Make("Node", "Source");
  Node_AddConnection(node, "entered_tree", "../Target", "on_a");
  Node_AddConnection(node, "entered_tree", "../Target", "on_b");
  Node_AddConnection(node, "exited_tree", "../Target", "on_a");
  (void)target;
  // Copied out so the argument stays valid while the vector shrinks; removing on_b must leave the
  // other two connections in their original order.
  const Signal_Connection copy = node->signalConnections[1];
  // Each disconnect is expected to push exactly one undo entry.
  const size_t undos = state.history.undoStack.size();
  Signals_Disconnect(&state, node, copy);
  EXPECT_EQ(Connections(node), "entered_tree->../Target:on_a;exited_tree->../Target:on_a;");
  EXPECT_EQ(state.history.undoStack.size(), undos + 1);
  EXPECT_EQ(LastLog(), "Disconnected Source.entered_tree from on_b");
  Signals_Disconnect(&state, node, node->signalConnections[1]);  // a copy is taken before the erase
  EXPECT_EQ(Connections(node), "entered_tree->../Target:on_a;");
}

TEST_F(InspectorSections, ConnectProposalTargetsTheNearestScriptedNode) {
  Node* owner = Make("Node", "Owner");
  Node* middle = Make("Node", "Middle", owner);
  Node* button = Make("Node", "PlayerShip", middle);
  int script = 0;  // only its presence counts
  owner->scriptInstance = &script;
  // The proposal climbs from the source: Middle has no script, so Owner, the nearest scripted
  // ancestor, is the target, and the method is the source's generated handler name.
  Signal_ConnectProposal p = Signals_ConnectProposal(button, "body_entered");
  EXPECT_EQ(p.source, button);
  EXPECT_EQ(p.signal, "body_entered");
  EXPECT_EQ(p.target, owner);
  EXPECT_EQ(p.method, "on_player_ship_body_entered");
  button->scriptInstance = &script;
  EXPECT_EQ(Signals_ConnectProposal(button, "x").target, button);  // the node itself first
  button->scriptInstance = nullptr;
  owner->scriptInstance = nullptr;
  EXPECT_EQ(Signals_ConnectProposal(button, "x").target, button);  // none scripted: the node itself
  // A 200-character name would give a longer handler; the proposed method is expected to be cut to
  // 127 characters.
  Node_SetName(button, std::string(200, 'a'));
  EXPECT_EQ(Signals_ConnectProposal(button, "x").method.size(), 127u);
}

TEST_F(InspectorSections, OpenHandlerPutsTheCaretInTheMethodsBody) {
  Project();
  fs::create_directories(folder / "scripts");
  std::ofstream(folder / "scripts/door.lua") << "local Door = {}\n\nfunction Door:on_hit(value, source)\n"
                                                "  print(value)\nend\n\nreturn Door\n";
  Node* door = Make("Node", "Door");
  ScriptInstance instance;
  instance.modulePath = "scripts/door.lua";
  door->scriptInstance = &instance;
  // The module path is relative; the script is looked up under the project folder that Project
  // set.
  Signals_OpenHandler(&state, door, "on_hit");
  Code_Doc* doc = Code_ActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->buffer.cursors.back().line, 3);
  EXPECT_EQ(doc->buffer.cursors.back().col, 4);
  Signals_OpenHandler(&state, door, "on_missing");  // opened, the caret left alone
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.back().line, 3);
  // Cleared before the stack instance goes out of scope, so the node never keeps a pointer to it.
  door->scriptInstance = nullptr;
}

// The handlers found in one pass give the answers of a search per event.
TEST(SignalImplicitHandlers, OnePassAnswersAsASearchPerEvent) {
  // Real headers mixed with near misses: a method reference without a call, a space before the
  // parenthesis, a longer name, a 300-letter name and a bare ":on_" at the very end.
  const std::string text =
      "function P:on_entered_tree()\nend\nfunction P:on_body_entered(b) end\nlocal t = self:on_timeout\n"
      "x:on_hit (\nfunction P:on_entered_treeX()\nend\n:on_" + std::string(300, 'a') + "()\n:on_";
  const std::vector<std::string> found = Signal_ImplicitHandlers(text);
  // The result is sorted, which the binary_search below needs; the on_timeout reference, the
  // 300-letter name and the trailing ":on_" give nothing, and "x:on_hit (" gives "hit " with its
  // space.
  EXPECT_EQ(found, (std::vector<std::string>{"body_entered", "entered_tree", "entered_treeX", "hit "}));
  // Each event, found or not, must get the same answer from the sorted list as from the per-event
  // search.
  for (const char* event : {"entered_tree", "body_entered", "timeout", "hit", "hit ", "entered_treeX", "exited_tree"}) {
    EXPECT_EQ(std::binary_search(found.begin(), found.end(), std::string(event)), Signal_HasImplicitHandler(text, event))
        << event;
  }
  EXPECT_TRUE(Signal_ImplicitHandlers("").empty());
}

// The cached script text gets a new version when its file changes.
TEST_F(InspectorSections, ScriptTextVersionsFollowTheFile) {
  Project();
  fs::create_directories(folder / "scripts");
  const fs::path file = folder / "scripts/zone.lua";
  std::ofstream(file) << "local Zone = {}\nfunction Zone:on_body_entered(b)\nend\nreturn Zone\n";
  const Script_Text& first = Script_CachedScript(file.string());
  const uint64_t version = first.version;
  // A read file gets a non-zero version, and reading again without a change returns that same
  // version.
  EXPECT_NE(version, 0u);
  EXPECT_EQ(Script_CachedScript(file.string()).version, version);
  std::ofstream(file) << "local Zone = {}\nfunction Zone:on_body_exited(b)\nend\nreturn Zone\n";
  // The modification time is pushed 5 seconds forward so the rewrite counts as a change even where
  // file times cannot tell two writes in one second apart.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  const Script_Text& second = Script_CachedScript(file.string());
  EXPECT_NE(second.version, version);
  EXPECT_EQ(Signal_ImplicitHandlers(second.text), (std::vector<std::string>{"body_exited"}));
  // A file that does not exist gives version 0.
  EXPECT_EQ(Script_CachedScript((folder / "missing.lua").string()).version, 0u);
}

TEST(ShaderLabel, NoneBuiltinOrPath) {
  // An empty path reads None, builtin: names are capitalised with the built-in suffix, and any
  // other path is shown as it is.
  EXPECT_EQ(shader_label(""), "None");
  EXPECT_EQ(shader_label("builtin:flash"), "Flash (built-in)");
  EXPECT_EQ(shader_label("builtin:crt"), "Crt (built-in)");
  EXPECT_EQ(shader_label("shaders/glow.fs"), "shaders/glow.fs");
}

TEST(ShaderTemplate, TwentyThreeLinesNamedAfterTheFile) {
  // lines[1] is the template's second line, carrying the given name; no $NAME$ placeholder may
  // remain in the text.
  const std::string text = Shader_TemplateText("glow_orb");
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 23u);
  // The text ends in a newline, so getline yields exactly 23 lines with no empty tail.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[1], "// glow_orb: a fragment shader for a node's Material (Inspector > Material).");
  EXPECT_EQ(lines[6], "// \"time\" is set automatically (seconds). Lua: node:set_shader_param(name, ...).");
  EXPECT_EQ(lines[16], "uniform float strength;  // range 0 1 default 0.5");
  EXPECT_EQ(text.find("$NAME$"), std::string::npos);
}

TEST_F(InspectorSections, NewShaderTakesTheNextFreeNumberedFile) {
  Project();
  // The first call takes the plain name; the second finds glow_orb.fs taken and adds the suffix
  // _2, which the new file's header also carries.
  EXPECT_EQ(Editor_NewShader(&state, "glow_orb"), "shaders/glow_orb.fs");
  EXPECT_EQ(Editor_NewShader(&state, "glow_orb"), "shaders/glow_orb_2.fs");
  const std::vector<std::string> second = Lines(folder / "shaders/glow_orb_2.fs");
  ASSERT_EQ(second.size(), 23u);
  EXPECT_EQ(second[1], "// glow_orb_2: a fragment shader for a node's Material (Inspector > Material).");
  EXPECT_EQ(LastLog(), "Created shaders/glow_orb_2.fs");
  ASSERT_NE(Code_ActiveDoc(), nullptr);  // opened where its parameters are declared
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.back().line, 17);
}

TEST_F(InspectorSections, NewShaderThatCannotBeWrittenLogsAndGivesNothing) {
  Project();
  // A regular file named shaders stands where the shaders folder must be created, so writing
  // fails; the call returns an empty path and logs the failure.
  std::ofstream(folder / "shaders") << "a file where the folder should be";
  EXPECT_EQ(Editor_NewShader(&state, "glow"), "");
  EXPECT_EQ(LastLog(), "Could not create shaders/glow.fs");
}

TEST(SceneSettings, ColourBytesAndPresets) {
  // 0.5 * 255 is 127.5: the background byte expected is 127 and the ambient one 128, so the two
  // conversions round that half differently, while 1.0 and 0.0 map to 255 and 0.
  EXPECT_EQ(Scene_BackgroundByte(0.5f), 127);
  EXPECT_EQ(Scene_AmbientByte(0.5f), 128);
  EXPECT_EQ(Scene_BackgroundByte(1.0f), 255);
  EXPECT_EQ(Scene_AmbientByte(0.0f), 0);
  // Presets are chosen by index; preset 0 is expected with alpha 0 and preset 1 with alpha 255.
  const Color dusk = Scene_AmbientPreset(1);
  EXPECT_EQ(dusk.r, 150);
  EXPECT_EQ(dusk.a, 255);
  EXPECT_EQ(Scene_AmbientPreset(0).a, 0);
  EXPECT_EQ(Scene_AmbientPreset(3).b, 12);
}

TEST(KindSections, EveryRowNamesARegisteredKind) {
  const char* kinds[] = {"JointNode",       "StaticBodyNode",     "DynamicBodyNode",    "CharacterMoverNode",
                         "AreaNode",        "CameraNode",         "AdvancedCameraNode", "TextureNode",
                         "NineSliceNode",   "ParallaxNode",       "FrameAnimationNode", "TextNode",
                         "DialogueNode",    "LineNode",           "PathNode",           "NavigationRegionNode",
                         "TimerNode",       "MusicNode",          "SoundNode",          "TileMapNode",
                         "StateMachineNode", "SkeletonNode",       "AsepriteNode",       "AnimationPlayerNode",
                         "LdtkLevelNode"};
  // Every listed kind needs both an inspector section and registered type info, so no row names a
  // kind the registry lacks; plain Node and LightNode have no section.
  for (const char* kind : kinds) {
    EXPECT_NE(Inspector_KindSection(kind), nullptr) << kind;
    EXPECT_NE(Node_TypeInfoByName(kind), nullptr) << kind;
  }
  EXPECT_EQ(Inspector_KindSection("Node"), nullptr);
  EXPECT_EQ(Inspector_KindSection("LightNode"), nullptr);
}

TEST_F(InspectorSections, JointBodiesAreBodiesButNotAreas) {
  // Static, dynamic and character bodies can be joined; an area or a plain node cannot.
  EXPECT_TRUE(Joint_BodyCandidate(Make("StaticBodyNode", "S")));
  EXPECT_TRUE(Joint_BodyCandidate(Make("DynamicBodyNode", "D")));
  EXPECT_TRUE(Joint_BodyCandidate(Make("CharacterMoverNode", "C")));
  EXPECT_FALSE(Joint_BodyCandidate(Make("AreaNode", "A")));
  EXPECT_FALSE(Joint_BodyCandidate(Make("Node", "N")));
  Node* body = Make("StaticBodyNode", "Floor");
  // With a node the preview is its name; without one, a non-empty path reads "missing: " plus the
  // path, and an empty path reads Parent or None by the third argument.
  EXPECT_EQ(Joint_BodyPreview(body, "", true), "Floor");
  EXPECT_EQ(Joint_BodyPreview(nullptr, "../Gone", true), "missing: ../Gone");
  EXPECT_EQ(Joint_BodyPreview(nullptr, "", true), "Parent");
  EXPECT_EQ(Joint_BodyPreview(nullptr, "", false), "None");
}

TEST(CameraSections, GroupListAndShake) {
  // Appending to an empty list gives the path alone; otherwise entries are joined with ", ".
  EXPECT_EQ(AdvCam_GroupAppend("", "../A"), "../A");
  EXPECT_EQ(AdvCam_GroupAppend("../A", "../B"), "../A, ../B");
  // Trauma from 0.2 is expected at 0.8, and from 0.7 at the cap of 1.0.
  EXPECT_FLOAT_EQ(AdvCam_ShakeTrauma(0.7f), 1.0f);
  EXPECT_FLOAT_EQ(AdvCam_ShakeTrauma(0.2f), 0.8f);
}

TEST(SpriteSection, PreviewKeepsProportions) {
  // The height keeps the source's ratio to the preview width: 160 * 80 / 320 = 40 and 100 * 80 /
  // 320 = 25; with the zero width taken as 1, 50 * 10 / 1 = 500.
  const Vector2 wide = Sprite_PreviewSize({320, 80}, 400);
  EXPECT_FLOAT_EQ(wide.x, 160);
  EXPECT_FLOAT_EQ(wide.y, 40);
  const Vector2 narrow = Sprite_PreviewSize({320, 80}, 100);
  EXPECT_FLOAT_EQ(narrow.x, 100);
  EXPECT_FLOAT_EQ(narrow.y, 25);
  EXPECT_FLOAT_EQ(Sprite_PreviewSize({0, 10}, 50).y, 500);  // a width of 0 counts as 1
}

TEST_F(InspectorSections, PathPointsTurnSmoothAndSharp) {
  struct Case {
    std::vector<Vector2> points;
    bool closed;
    size_t index;
    Vector2 out;
  };
  // The expected handles fit a quarter of the vector from the point's previous neighbour to its
  // next: ((40,80) - (0,0)) / 4 = (10,20), and (100,0) / 4 = (25,0) at the open start; where that
  // vector is zero, as on a closed two-point path or a lone point, (30,0) is expected.
  const Case cases[] = {{{{0, 0}, {100, 0}}, false, 0, {25, 0}},
                        {{{0, 0}, {100, 0}}, true, 0, {30, 0}},
                        {{{5, 5}}, false, 0, {30, 0}},
                        {{{0, 0}, {40, 0}, {40, 80}}, false, 1, {10, 20}}};
  for (const Case& c : cases) {
    auto* path = static_cast<PathNode*>(Make("PathNode", "P"));
    // The new PathNode's default points are cleared so only the case's points count; each one
    // starts with zero handles.
    path->points.clear();
    for (Vector2 p : c.points) path->points.push_back(Path_Point{p, {}, {}});
    path->closed = c.closed;
    // Toggling once makes the point smooth with in_ the mirror of out; toggling again returns both
    // handles to zero.
    Path_ToggleSmooth(path, c.index);
    const Path_Point& p = path->points[c.index];
    EXPECT_FLOAT_EQ(p.out.x, c.out.x);
    EXPECT_FLOAT_EQ(p.out.y, c.out.y);
    EXPECT_FLOAT_EQ(p.in_.x, -c.out.x);
    EXPECT_FLOAT_EQ(p.in_.y, -c.out.y);
    Path_ToggleSmooth(path, c.index);
    EXPECT_EQ(path->points[c.index].out.x, 0);
    EXPECT_EQ(path->points[c.index].in_.y, 0);
  }
}

TEST_F(InspectorSections, TimerSecondsAndBlockedCells) {
  // The argument is in nanoseconds: 2 500 000 000 / 1 000 000 000 = 2.5 seconds.
  EXPECT_FLOAT_EQ(Timer_Seconds(2'500'000'000), 2.5f);
  EXPECT_FLOAT_EQ(Timer_Seconds(0), 0);
  auto* region = static_cast<NavigationRegionNode*>(Make("NavigationRegionNode", "Nav"));
  EXPECT_EQ(NavRegion_BlockedCount(region), 0);
  // Three of the six cells are non-zero, so a 3 x 2 grid over them counts 3 blocked.
  uint8_t cells[6] = {0, 1, 0, 2, 0, 1};
  // The region's own buffer and size are saved and restored afterwards, so its teardown releases
  // its own cells and never the stack array.
  uint8_t* own = region->blocked;
  const int64_t size[2] = {region->cells[0], region->cells[1]};
  region->blocked = cells;
  region->cells[0] = 3;
  region->cells[1] = 2;
  EXPECT_EQ(NavRegion_BlockedCount(region), 3);
  region->blocked = own;
  region->cells[0] = size[0];
  region->cells[1] = size[1];
}

TEST_F(InspectorSections, SkeletonFilesAreDragonBonesOrSpineWithAnAtlas) {
  Project();
  // Only hero has an atlas beside it; dragon_ske.json is kept for its _ske suffix, and
  // config.json, with neither, is left out.
  std::ofstream(folder / "hero.atlas") << "atlas";
  const std::vector<std::string_view> json = {"hero.json", "dragon_ske.json", "config.json"};
  EXPECT_EQ(skeleton_files(state.projectDir, json), (std::vector<std::string>{"hero.json", "dragon_ske.json"}));
}

TEST(SkeletonSection, PreviewTimeAndBoneDepths) {
  // Time advances by the second argument times the third: 1 + 2 * 0.5 = 2; a speed of 0 still
  // moves 0.01, 1.9 + 0.2 passes a duration of 2 and wraps to 0, and a duration of 0 never wraps,
  // so 5 + 1 = 6.
  EXPECT_FLOAT_EQ(Skeleton_PreviewTime(0, 0, 1, 2), 0.01f);  // speed 0 still moves
  EXPECT_FLOAT_EQ(Skeleton_PreviewTime(1, 2, 0.5f, 3), 2);
  EXPECT_FLOAT_EQ(Skeleton_PreviewTime(1.9f, 1, 0.2f, 2), 0);  // past the end: back to 0
  EXPECT_FLOAT_EQ(Skeleton_PreviewTime(5, 1, 1, 0), 6);        // no duration: never wraps
  // Each entry is a bone's parent index, -1 for a root; a bone's depth is its parent's plus one,
  // so bone 5 under root 4 has depth 1.
  EXPECT_EQ(Skeleton_BoneDepths({-1, 0, 1, 0, -1, 4}), (std::vector<int>{0, 1, 2, 1, 0, 1}));
}

TEST(AsepriteSection, TagLabelsLayerListsAndSliceKeys) {
  Ase_Document doc;
  // Four frames of 100 ms each give the 400 ms the labels show.
  Ase_Frame frames[4];
  for (Ase_Frame& f : frames) f.duration = 100;
  doc.frames = {frames, 4};
  Ase_Tag walk;
  walk.name = "walk";
  walk.to = 3;
  // A repeats of 0 reads as loops and 2 as x2; the direction is printed by its enumerator name.
  EXPECT_EQ(Ase_TagLabel(&doc, walk), "walk  (frames 0-3, Forward, loops, 400 ms)");
  walk.repeats = 2;
  walk.to = 9;  // frames past the end add nothing
  walk.direction = Ase_Direction::Ping_Pong;
  EXPECT_EQ(Ase_TagLabel(&doc, walk), "walk  (frames 0-9, Ping_Pong, x2, 400 ms)");

  std::string hide = "bg", show;
  // The fourth argument is the wanted visibility and the fifth the file's: hiding a visible layer
  // adds it to the hide list and showing it again takes it out, while a layer hidden in the file
  // goes to the show list when shown.
  Ase_SetLayer(&hide, &show, "fx", false, true);
  EXPECT_EQ(hide, "bg,fx");
  Ase_SetLayer(&hide, &show, "fx", true, true);
  EXPECT_EQ(hide, "bg");
  EXPECT_EQ(show, "");
  Ase_SetLayer(&hide, &show, "ghost", true, false);
  EXPECT_EQ(show, "ghost");
  Ase_SetLayer(&hide, &show, "ghost", false, false);  // back to the file's state: in neither list
  EXPECT_EQ(show, "");

  Ase_Slice_Key keys[2];
  keys[0].frame = 0;
  keys[0].x = 1;
  keys[1].frame = 5;
  keys[1].x = 2;
  Ase_Slice slice;
  slice.keys = {keys, 2};
  // The key in force is the last one whose frame is at or before the asked frame, so frame 4 still
  // uses the key of frame 0.
  EXPECT_EQ(Ase_SliceKeyAt(slice, 4).x, 1);
  EXPECT_EQ(Ase_SliceKeyAt(slice, 5).x, 2);
  keys[0].frame = 3;
  EXPECT_EQ(Ase_SliceKeyAt(slice, 1).x, 0);  // before every key: all zero
}

TEST(AnimationPlayerSection, RateFallsBackToThePlayerThenTwelve) {
  // A positive first rate wins, otherwise the second; when neither is positive the rate is 12.
  EXPECT_FLOAT_EQ(AnimPlayer_Rate(24, 8), 24);
  EXPECT_FLOAT_EQ(AnimPlayer_Rate(0, 8), 8);
  EXPECT_FLOAT_EQ(AnimPlayer_Rate(-1, 0), 12);
}
