// The inspector driven by scripts in the editor child under a display, each
// on a small scene of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <raylib.h>

#include "tests/editor/editor_process_support.h"
#include "tests/engine/skeleton/spine_samples.h"
#include "tests/engine/sprites/aseprite_writer.h"

namespace fs = std::filesystem;

namespace {

// Each test writes a small scene into the project that the Editor_DriveTest base provides. It then
// runs one drive script in an editor child process and checks three things: the exit code, the
// script's own pass/fail summary, and that one named screenshot was saved.
class InspectorDrive : public Editor_DriveTest {
 protected:
  InspectorDrive() : Editor_DriveTest("tovek_inspector_drive_") {}
  // The main scene holds `children` (scene-file node records) under its root.
  void Scene(const char* children) {
    // `children` is pasted between the brackets as it is, so it must be valid JSON node records
    // separated by commas. The file is overwritten on each call. The stream is a temporary, so it
    // is flushed and closed at the end of the statement, before Run starts the child that reads
    // it.
    std::ofstream(project / "scenes/main.scene.json")
        << R"({"name": "main", "root": {"type": "Node", "name": "root", "children": [)" << children << "]}}";
  }
  // Runs a script of tests/editor/drive/ and checks its closing count.
  void Run(const char* script, const char* summary, const char* shot) {
    // ASSERT_TRUE inside this void helper returns only from Run, not from the test, so checks that
    // a test makes after Run still execute.
    Editor_Child child;
    const fs::path shots = root / "shots";
    ASSERT_TRUE(StartDriven(&child, DriveScript(script), {"--shots", shots.string()}));
    // child.text is streamed into each failure message so the child's output shows what went
    // wrong.
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    // The whole summary, counts included, must match. A drive script that gains or loses a check
    // needs its expected count changed here as well.
    EXPECT_NE(child.text.find(summary), std::string::npos) << child.text;
    // The shot is looked up under the folder passed as --shots. Its presence shows the script
    // reached the step that saves it.
    EXPECT_TRUE(fs::exists(shots / shot)) << child.text;
  }
};

}  // namespace

TEST_F(InspectorDrive, TagTypedOnTwoNodesIsOneUndoStep) {
  // B sits at x 40 so the two nodes do not overlap on screen.
  Scene(R"({"type": "Node", "name": "A"}, {"type": "Node", "name": "B", "position": [40, 0]})");
  Run("insp_tags.drive", "insp_tags.drive: 7 passed, 0 failed", "01_tags-added.png");
}

TEST_F(InspectorDrive, NameFieldFollowsARenameMadeElsewhere) {
  Scene(R"({"type": "TextureNode", "name": "Ship", "position": [200, 360]})");
  Run("insp_name.drive", "insp_name.drive: 3 passed, 0 failed", "01_name-field.png");
}

TEST_F(InspectorDrive, LinkedScaleKeepsItsRatio) {
  Scene(R"({"type": "Node", "name": "N", "position": [100, 100], "scale": [2, 1]})");
  Run("insp_transform.drive", "insp_transform.drive: 6 passed, 0 failed", "01_transform.png");
}

TEST_F(InspectorDrive, HoveredRowFillsTheHelpPane) {
  Scene(R"({"type": "AsepriteNode", "name": "Sprite", "position": [200, 200]})");
  Run("insp_help.drive", "insp_help.drive: 4 passed, 0 failed", "01_help.png");
}

TEST_F(InspectorDrive, ScriptPropertyEditsResetsAndHelp) {
  Scene(R"({"type": "TextureNode", "name": "Ship", "position": [200, 360],
            "script": {"path": "scripts/ship.lua", "properties": {"speed": 180}}})");
  Run("insp_script.drive", "insp_script.drive: 8 passed, 0 failed", "01_script.png");
}

TEST_F(InspectorDrive, NewShaderIsNamedAfterTheNode) {
  // The same name appears twice, once at the root and once under Group. The shader file is still
  // expected under a single name derived from the node's name.
  Scene(R"({"type": "TextureNode", "name": "Glow Orb", "position": [200, 200]},
           {"type": "Node", "name": "Group", "children": [
             {"type": "TextureNode", "name": "Glow Orb", "position": [300, 200]}]})");
  Run("insp_material.drive", "insp_material.drive: 13 passed, 0 failed", "01_material.png");
  // The shader the script created is read back from disk after the child has quit.
  std::ifstream in(project / "shaders/glow_orb.fs");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Exactly 23 lines are expected. Index 1 is the second line of the file, the header comment
  // naming the shader after the node.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[1], "// glow_orb: a fragment shader for a node's Material (Inspector > Material).");
}

TEST_F(InspectorDrive, DisconnectRemovesTheConnection) {
  // The scene starts with one connection already made, so the script has something to disconnect.
  Scene(R"({"type": "Node", "name": "Door", "connections": [
             {"signal": "entered_tree", "target": "..", "method": "on_door_entered_tree"}]})");
  Run("insp_signals.drive", "insp_signals.drive: 7 passed, 0 failed", "01_signals.png");
}

TEST_F(InspectorDrive, SceneSettingsWithNothingSelected) {
  Scene(R"({"type": "Node", "name": "A"})");
  Run("insp_scene.drive", "insp_scene.drive: 7 passed, 0 failed", "01_scene.png");
}

TEST_F(InspectorDrive, StateMachineSectionEditsAreUndoSteps) {
  // The state machine has one parameter, two states and one transition, so the section has rows to
  // edit and undo.
  Scene(R"({"type": "StateMachineNode", "name": "Brain", "state_machine": {
              "initial": "idle", "params": [["speed", 0]],
              "states": [{"name": "idle"}, {"name": "run"}],
              "transitions": [{"from": "idle", "to": "run", "when": [[">", "speed", 1]]}]}})");
  Run("insp_state_machine.drive", "insp_state_machine.drive: 10 passed, 0 failed", "02_state-machine.png");
}

TEST_F(InspectorDrive, JointBodyBIsPickedAmongBodies) {
  // Only Floor and Crate are body node types; Zone is an area. The joint sits under Floor.
  Scene(R"({"type": "StaticBodyNode", "name": "Floor", "position": [200, 400], "children": [
             {"type": "JointNode", "name": "Hinge"}]},
           {"type": "DynamicBodyNode", "name": "Crate", "position": [200, 200]},
           {"type": "AreaNode", "name": "Zone", "position": [400, 200]})");
  Run("insp_physics.drive", "insp_physics.drive: 6 passed, 0 failed", "01_joint-bodies.png");
}

TEST_F(InspectorDrive, CharacterMoverRadiusAndHeightKeepTheTypedValues) {
  Scene(R"({"type": "CharacterMoverNode", "name": "Hero", "position": [300, 300]})");
  Run("insp_mover.drive", "insp_mover.drive: 6 passed, 0 failed", "02_height.png");
}

TEST_F(InspectorDrive, AScriptAttachedToAComponentInstanceSaysItIsAnOverrideAndApplies) {
  // The component file holds a node with one child. Both instances in the scene load it, and the
  // Lua script only returns an empty table.
  fs::create_directories(project / "components");
  std::ofstream(project / "components/enemy.component.json")
      << R"({"type": "Node", "name": "Enemy", "children": [{"type": "Node", "name": "Eye"}]})" << "\n";
  std::ofstream(project / "scripts/ai.lua") << "return {}\n";
  Scene(R"({"component": "components/enemy.component.json", "name": "enemy", "position": [200, 200]},
           {"component": "components/enemy.component.json", "name": "enemy2", "position": [400, 200]})");
  Run("insp_script_override.drive", "insp_script_override.drive: 10 passed, 0 failed", "02_script-override-small.png");
}

TEST_F(InspectorDrive, CameraFollowTargetPickedAndReset) {
  Scene(R"({"type": "CameraNode", "name": "Cam", "position": [300, 300]},
           {"type": "Node", "name": "Hero", "position": [200, 200]})");
  Run("insp_camera.drive", "insp_camera.drive: 6 passed, 0 failed", "01_camera-follow.png");
}

TEST_F(InspectorDrive, SpriteTextureAndTextFontPicked) {
  fs::create_directories(project / "textures");
  fs::create_directories(project / "fonts");
  // A 32 x 16 red PNG is exported as the texture on offer. The image is unloaded right after,
  // because ExportImage only needs it while writing.
  Image image = GenImageColor(32, 16, RED);
  ASSERT_TRUE(ExportImage(image, (project / "textures/ship.png").c_str()));
  UnloadImage(image);
  // The font file holds plain text, not font data.
  std::ofstream(project / "fonts/ui.ttf") << "not really a font";
  Scene(R"({"type": "TextureNode", "name": "Ship", "position": [200, 200]},
           {"type": "TextNode", "name": "Label", "position": [300, 300]})");
  Run("insp_images.drive", "insp_images.drive: 5 passed, 0 failed", "01_sprite.png");
}

TEST_F(InspectorDrive, PathPointsTimerAndNavigation) {
  Scene(R"({"type": "PathNode", "name": "Road", "position": [100, 100],
             "points": [[0, 0, 0, 0, 0, 0], [100, 0, 0, 0, 0, 0]]},
           {"type": "TimerNode", "name": "Clock", "timer": {"duration": 2.5}},
           {"type": "NavigationRegionNode", "name": "Grid", "position": [0, 0]})");
  Run("insp_points.drive", "insp_points.drive: 8 passed, 0 failed", "01_path-points.png");
}

TEST_F(InspectorDrive, SkeletonFileAnimationAndBoneAttachment) {
  fs::create_directories(project / "anims");
  // The Spine sample JSON and atlas texts come from spine_samples.h and are written side by side,
  // next to an empty JSON config.
  std::ofstream(project / "anims/hero.json") << SPINE_38;
  std::ofstream(project / "anims/hero.atlas") << SPINE_ATLAS;
  std::ofstream(project / "anims/config.json") << "{}";
  Scene(R"({"type": "SkeletonNode", "name": "Hero", "position": [300, 300]})");
  Run("insp_skeleton.drive", "insp_skeleton.drive: 8 passed, 0 failed", "01_skeleton.png");
}

TEST_F(InspectorDrive, AsepriteTagPivotAndLayer) {
  using namespace ase_test;
  // The file gets four frames, each created with AddFrame(100). Only the first frame carries
  // chunks: two layers, a tag named walk and a slice named feet. `continue` skips the chunks for
  // frames 1 to 3.
  File file;
  for (int i = 0; i < 4; ++i) {
    Frame& frame = file.AddFrame(100);
    if (i > 0) continue;
    frame.chunks.push_back(Layer("body"));
    frame.chunks.push_back(Layer("fx"));
    frame.chunks.push_back(Tags({{0, 3, 0, 0, "walk"}}));
    frame.chunks.push_back(Slice("feet", false, true, {{0, 0, 0, 4, 4, 0, 0, 0, 0, 2, 4}}));
  }
  fs::create_directories(project / "sprites");
  // The file is written in binary mode so the bytes from Write reach the disk unchanged.
  std::ofstream(project / "sprites/hero.aseprite", std::ios::binary) << file.Write();
  Scene(R"({"type": "AsepriteNode", "name": "Sprite", "position": [300, 300]})");
  Run("insp_aseprite.drive", "insp_aseprite.drive: 5 passed, 0 failed", "01_aseprite.png");
}

TEST_F(InspectorDrive, LdtkProjectPickedAndWorldMode) {
  fs::create_directories(project / "levels");
  // A sample LDtk project is copied from the source tree, which TOVEK_SOURCE_DIR locates.
  fs::copy_file(fs::path(TOVEK_SOURCE_DIR) / "tests/engine/ldtk_doc/samples/Entities.ldtk", project / "levels/Entities.ldtk");
  Scene(R"({"type": "LdtkLevelNode", "name": "Level"})");
  Run("insp_ldtk.drive", "insp_ldtk.drive: 6 passed, 0 failed", "01_ldtk.png");
}

TEST_F(InspectorDrive, AnimationPlayerDefaultAndPreview) {
  // Both animations have empty frame lists; the script needs only their names.
  Scene(R"({"type": "AnimationPlayerNode", "name": "Player", "position": [300, 300],
             "animations": [{"name": "idle", "frames": []}, {"name": "run", "frames": []}]})");
  Run("insp_anim_player.drive", "insp_anim_player.drive: 4 passed, 0 failed", "01_anim-player.png");
}

TEST_F(InspectorDrive, SoundFileAndAnimationFramesFromAFolder) {
  fs::create_directories(project / "audio");
  fs::create_directories(project / "textures/flip");
  // A silent wave is built by hand: 800 frames of 16-bit mono at 8000 Hz is a tenth of a second.
  // wave.data only points into `samples`, so the vector must stay alive until ExportWave returns.
  Wave wave = {};
  std::vector<short> samples(800, 0);
  wave.frameCount = 800;
  wave.sampleRate = 8000;
  wave.sampleSize = 16;
  wave.channels = 1;
  wave.data = samples.data();
  ASSERT_TRUE(ExportWave(wave, (project / "audio/beep.wav").c_str()));
  // Two 8 x 8 PNGs go in textures/flip so the frame animation has a folder of images to load.
  for (const char* name : {"a.png", "b.png"}) {
    Image image = GenImageColor(8, 8, BLUE);
    ASSERT_TRUE(ExportImage(image, (project / "textures/flip" / name).c_str()));
    UnloadImage(image);
  }
  Scene(R"({"type": "SoundNode", "name": "Beep", "position": [200, 200]},
           {"type": "FrameAnimationNode", "name": "Flip", "position": [300, 300]})");
  Run("insp_media.drive", "insp_media.drive: 4 passed, 0 failed", "01_frames.png");
}
