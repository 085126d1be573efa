// The name prompt's operations: Save Scene As never writes over a file and
// lists the scene once, Save Script As, and quitting with an edited scene
// that never had a file.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/settings/file_ops.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/settings.h"
#include "editor/shell/unsaved_prompts.h"
#include "engine/project/project_config.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test starts from a project whose project.json and in-memory scene list both hold only
// scenes/a.scene.json, with quit confirmation switched on; TearDown puts the global quit setting
// back and closes every code document before the base fixture's own TearDown.
class NamePrompts : public OpenScenesTest {
 protected:
  void SetUp() override {
    OpenScenesTest::SetUp();
    // GlobalSettings outlives the test, so its value is kept here and restored in TearDown.
    confirmBefore = GlobalSettings.confirm_quit;
    GlobalSettings.confirm_quit = true;
    // The file on disk and state.project.scenes get the same list, so a test can tell a change
    // written to project.json apart from one made only in memory.
    WriteText((root / "project.json").string(), R"({"name": "Game", "scenes": ["scenes/a.scene.json"]})");
    state.project.scenes = {"scenes/a.scene.json"};
  }
  void TearDown() override {
    GlobalSettings.confirm_quit = confirmBefore;
    Code_CloseAll();
    OpenScenesTest::TearDown();
  }
  bool confirmBefore = true;
};

// Save As of an edited scene must log "Saved" then "Opened" as the last two lines, write the
// edited value into the new file, append its path to project.json and point the current scene at
// it.
TEST_F(NamePrompts, SaveSceneAsWritesListsAndNeverOverwrites) {
  Edit(33);
  // The expected messages show a bare name being placed under scenes/ with .scene.json appended.
  ASSERT_TRUE(Editor_SaveSceneAs(&state, "level2"));
  ASSERT_GE(state.log.size(), 2u);
  EXPECT_EQ(state.log[state.log.size() - 2].message, "Saved scene as scenes/level2.scene.json");
  EXPECT_EQ(state.log.back().message, "Opened scene scenes/level2.scene.json");
  const std::string written = File("level2.scene.json");
  EXPECT_NE(written.find("33"), std::string::npos);
  ProjectConfig config;
  ASSERT_TRUE(Project_ParseConfig(ReadText((root / "project.json").string()), &config));
  EXPECT_EQ(config.scenes.back(), "scenes/level2.scene.json");
  EXPECT_EQ(state.scene->filePath, "scenes/level2.scene.json");

  // Second half: a fresh edit followed by Save As onto a file that exists must fail with exactly
  // one Error line, leave the file as first written and not list the scene a second time.
  Edit(44);
  const size_t lines = state.log.size();
  // A name typed as the full path is used as it stands, with no second extension added, as the
  // "already exists" message shows.
  EXPECT_FALSE(Editor_SaveSceneAs(&state, "scenes/level2.scene.json"));
  EXPECT_EQ(state.log.size(), lines + 1);
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
  EXPECT_EQ(state.log.back().message, "scenes/level2.scene.json already exists");
  EXPECT_EQ(File("level2.scene.json"), written);
  ASSERT_TRUE(Project_ParseConfig(ReadText((root / "project.json").string()), &config));
  EXPECT_EQ(std::count(config.scenes.begin(), config.scenes.end(), "scenes/level2.scene.json"), 1);
}

TEST_F(NamePrompts, AFailedProjectWriteIsOneErrorAndNoSuccess) {
  fs::remove(root / "project.json");
  // A folder holding an entry now stands where project.json was, so writing the project file
  // cannot succeed.
  fs::create_directories(root / "project.json/kept");  // a folder where the file was
  const size_t lines = state.log.size();
  EXPECT_FALSE(Editor_SaveSceneAs(&state, "level3"));
  // Exactly one new line, the error: no "Saved" or "Opened" line may follow a failed project
  // write.
  ASSERT_EQ(state.log.size(), lines + 1);
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
  EXPECT_EQ(state.project.scenes, std::vector<std::string>{"scenes/a.scene.json"});
}

// Save Script As writes the buffer's text, unsaved edit included, to the new file, while the open
// document stays on hero.lua, still modified, and hero.lua on disk is untouched.
TEST_F(NamePrompts, SaveScriptAsCopiesTheDocumentAndKeepsItsOwnFile) {
  WriteText((root / "scripts/hero.lua").string(), "return {}\n");
  Code_Doc* doc = Editor_OpenScript(&state, "scripts/hero.lua");
  ASSERT_NE(doc, nullptr);
  // Inserts at the start of the buffer in a new undo group, so the document differs from its file.
  buffer_insert_text(&doc->buffer, 0, 0, "-- new\n", buffer_begin_group(&doc->buffer));
  ASSERT_TRUE(Editor_SaveScriptAs(&state, "hero2"));
  EXPECT_EQ(ReadText((root / "scripts/hero2.lua").string()), "-- new\nreturn {}\n");
  EXPECT_EQ(ReadText((root / "scripts/hero.lua").string()), "return {}\n");
  // Writing a copy does not count as saving the document's own file.
  EXPECT_TRUE(code_doc_modified(*doc));
  // Saving as the document's own existing file is refused like any other existing file, and
  // nothing is written.
  EXPECT_FALSE(Editor_SaveScriptAs(&state, "scripts/hero.lua"));
  EXPECT_EQ(state.log.back().message, "scripts/hero.lua already exists");
  EXPECT_EQ(ReadText((root / "scripts/hero.lua").string()), "return {}\n");
}

TEST_F(NamePrompts, SaveScriptAsCleansThePathAndRefusesHiddenNamesAndPathsOutsideTheProject) {
  WriteText((root / "scripts/hero.lua").string(), "return {}\n");
  ASSERT_NE(Editor_OpenScript(&state, "scripts/hero.lua"), nullptr);
  // Beside the project, named after it, so no other test's files are in the way.
  const std::string outside = "../" + root.filename().string() + "_outside/x";
  // Each case pairs the text typed into the prompt with the message expected as the last log line.
  struct Case {
    std::string typed;
    std::string message;  // the last log line
  } cases[] = {
      {"scripts/", "scripts/.lua: a script's name can't be empty or begin with \".\""},
      {".", "scripts/..lua: a script's name can't be empty or begin with \".\""},
      {"scripts/.hidden", "scripts/.hidden.lua: a script's name can't be empty or begin with \".\""},
      {outside, outside + ".lua is not a path inside the project"},
      {"scripts/../scripts/x", "Saved script as scripts/x.lua"},
  };
  // The return value is not checked; only the last log line is, with the typed text printed on
  // failure.
  for (const Case& k : cases) {
    Editor_SaveScriptAs(&state, k.typed);
    EXPECT_EQ(state.log.back().message, k.message) << k.typed;
  }
  // Only the last case writes: its ../ segment stays inside the project and folds away, and the
  // copy holds the unedited document text.
  EXPECT_EQ(ReadText((root / "scripts/x.lua").string()), "return {}\n");
  // The refused outside path must not have created its folder beside the project.
  EXPECT_FALSE(fs::exists(root.parent_path() / (root.filename().string() + "_outside")));
  // None of the refused hidden names may have left a file starting with '.' in scripts/.
  for (const auto& entry : fs::directory_iterator(root / "scripts"))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A scene with no file that has been edited blocks quitting; Save All from the quit prompt opens
// the Save Scene As prompt instead of quitting, and once that scene is saved, quitting goes
// through.
TEST_F(NamePrompts, AnEditedSceneWithoutAFileIsAskedForAndSavedAsBeforeQuitting) {
  c->filePath.clear();  // a scene the project never saved
  // Taken after the path is cleared, the baseline makes the scene's current contents count as
  // unedited, as the immediate quit below shows.
  Editor_SetSceneBaseline(&state, c);
  Editor_RequestQuit(&state);
  EXPECT_TRUE(state.quitConfirmed);  // unedited: nothing to lose
  state.quitConfirmed = false;
  Edit(12);
  EXPECT_EQ(Editor_UnsavedSceneCount(&state), 1);
  // With false the count leaves out scenes that have no file: the one edited scene here has none,
  // so the count falls from 1 to 0.
  EXPECT_EQ(Editor_UnsavedSceneCount(&state, false), 0);
  Editor_RequestQuit(&state);
  ASSERT_TRUE(state.quitPromptOpen);
  EXPECT_FALSE(state.quitConfirmed);
  // Save All cannot write a scene with no path, so it opens the name prompt and holds off the
  // quit.
  QuitPrompt_SaveAll(&state);
  EXPECT_FALSE(state.quitConfirmed);
  EXPECT_EQ(prompt.kind, Prompt_Kind::SaveSceneAs);
  ASSERT_TRUE(Editor_SaveSceneAs(&state, "kept"));
  EXPECT_NE(File("kept.scene.json").find("12"), std::string::npos);
  // After Save As the scene has a file and matches it, so nothing is left unsaved.
  EXPECT_EQ(Editor_UnsavedSceneCount(&state), 0);
  Editor_RequestQuit(&state);
  EXPECT_TRUE(state.quitConfirmed);
}

}  // namespace
