// The editor run as a process under a display: project opening, the console
// lines of a missing project, and the open-scene list across two runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/project/tovek_package.h"
#include "editor/shell/dock_layout.h"
#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class EditorShell : public Editor_ChildTest {
 protected:
  EditorShell() : Editor_ChildTest("tovek_editor_shell_") {}

  // Runs the editor on a project until start-up is over, then quits it.
  std::string run_once(const fs::path& project) {
    Editor_Child child;
    EXPECT_TRUE(child.start({"--hidden", "--project", project.string()}, home()));
    EXPECT_TRUE(child.wait_for("Tovek GUI Editor initialized")) << child.text;
    EXPECT_EQ(child.quit(), 0) << child.text;
    return child.text;
  }

  static std::string read(const fs::path& path) { return ReadText(path.string()); }
};

TEST_F(EditorShell, DockLayoutIsKeptInTheGuiSettingsFileAcrossRestarts) {
  const fs::path project = CopyDemo();
  const fs::path ini = root / "home/imgui.ini";  // the working directory's
  run_once(project);
  Dock_Editor dock;
  std::string error;
  ASSERT_TRUE(Dock_FromSettingsText(read(ini), &dock, &error)) << error << read(ini);
  // The console's splitter dragged 150 pixels up, as a user would between runs.
  const Dock_Node* console = dock.space.leaf_of(WINDOW_CONSOLE);
  ASSERT_NE(console, nullptr);
  const float before = console->rect.h;
  ASSERT_TRUE(dock.space.drag_splitter(console->parent, -150));
  const float dragged = dock.space.leaf_of(WINDOW_CONSOLE)->rect.h;
  ASSERT_FLOAT_EQ(dragged, before + 150);
  std::ofstream(ini) << Dock_SettingsText(dock);

  run_once(project);
  Dock_Editor again;
  ASSERT_TRUE(Dock_FromSettingsText(read(ini), &again, &error)) << error << read(ini);
  EXPECT_FLOAT_EQ(again.space.leaf_of(WINDOW_CONSOLE)->rect.h, dragged);
}

TEST_F(EditorShell, FolderWithoutProjectJsonOpensAnEmptySceneAndWritesNoTabList) {
  const fs::path empty = root / "not_a_project";
  fs::create_directories(empty);
  const std::string out = run_once(empty);
  EXPECT_NE(out.find("[ProjectLoader] Missing project.json in directory: " + empty.string()), std::string::npos) << out;
  EXPECT_NE(out.find("No project found at " + empty.string() + ", initialized empty scene"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(empty / ".tovek/open_scenes.json"));
  EXPECT_FALSE(fs::exists(empty / ".tovek"));
}

TEST_F(EditorShell, ValidProjectWritesItsTabsAtQuitAndReopensThem) {
  const fs::path project = CopyDemo();
  const std::string first = run_once(project);
  EXPECT_NE(first.find("Loaded project: " + project.string()), std::string::npos) << first;
  // Loading the text and icon fonts at every size says nothing.
  EXPECT_EQ(first.find("FONT:"), std::string::npos) << first;
  const fs::path list = project / ".tovek/open_scenes.json";
  ASSERT_TRUE(fs::exists(list));
  EXPECT_NE(read(list).find("\"active\": \"scenes/main.scene.json\""), std::string::npos) << read(list);

  // A second scene tab, active: the next run opens both and writes them back.
  {
    std::ofstream out(list);
    out << R"({"open": ["scenes/main.scene.json", "scenes/second.scene.json", "scenes/gone.scene.json"],
               "active": "scenes/second.scene.json"})";
  }
  run_once(project);
  const std::string again = read(list);
  EXPECT_NE(again.find("\"scenes/main.scene.json\""), std::string::npos) << again;
  EXPECT_NE(again.find("\"scenes/second.scene.json\""), std::string::npos) << again;
  EXPECT_EQ(again.find("gone.scene.json"), std::string::npos) << again;
  EXPECT_EQ(again,
            "{\"open\": [\"scenes/main.scene.json\", \"scenes/second.scene.json\"], "
            "\"active\": \"scenes/second.scene.json\"}\n");  // one line in the file's layout
}

TEST_F(EditorShell, UntrustedProjectScriptCannotStartAProcess) {
  const fs::path project = CopyDemo();
  const fs::path marker = root / "started";
  {
    std::ofstream script(project / "scripts/ship.lua", std::ios::app);
    script << "\nlocal ok, err = pcall(function() return os.execute('touch " << marker.string() << "') end)\n"
           << "print('execute blocked: ' .. tostring(not ok))\n"
           << "pcall(function() local p = io.popen('touch " << marker.string() << "'); if p then p:close() end end)\n"
           << "pcall(function() os.exit(0) end)\n";
  }
  // run_once expects the editor to reach the end of its start-up: os.exit
  // must not have ended it.
  const std::string out = run_once(project);
  EXPECT_FALSE(fs::exists(marker)) << out;
}

TEST_F(EditorShell, SettingsListTheOpenProjectFirst) {
  const fs::path project = CopyDemo();
  run_once(project);
  const std::string settings = read(root / "home/.config/tovek_editor/settings.ini");
  EXPECT_NE(settings.find("\n[recent_projects]\n0 = " + project.string() + "\n"), std::string::npos) << settings;
}

TEST_F(EditorShell, WithoutProjectFlagTheFirstRecentProjectWithItsFileOpens) {
  const fs::path project = CopyDemo();
  const fs::path lost = root / "lost";
  fs::create_directories(lost);  // lost its project.json
  fs::create_directories(root / "home/.config/tovek_editor");
  std::ofstream(root / "home/.config/tovek_editor/settings.ini")
      << "[recent_projects]\n0 = " << lost.string() << "\n1 = " << project.string() << "\n";
  // A resource folder that is no checkout: the recent projects are asked.
  fs::create_directories(root / "resources");
  Editor_Child child;
  ASSERT_TRUE(child.start({"--hidden"}, home(),
                          {"TOVEK_EDITOR_RESOURCES=" + (root / "resources").string()}));
  EXPECT_TRUE(child.wait_for("Tovek GUI Editor initialized")) << child.text;
  EXPECT_EQ(child.quit(), 0) << child.text;
  EXPECT_NE(child.text.find("Loaded project: " + project.string()), std::string::npos) << child.text;
  EXPECT_EQ(child.text.find("Missing project.json"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(project / ".tovek/open_scenes.json"));
}

// A .tovek package opens read-only with its scenes (their scripts read from
// it, not run); a truncated one gives a one-line error and the empty scene.
TEST_F(EditorShell, PackageOpensAndABrokenOneFallsBackToAnEmptyScene) {
  const fs::path project = CopyDemo();
  const std::string ship = read(project / "scripts/ship.lua");
  std::ofstream(project / "scripts/ship.lua") << "print('ship script read')\n" << ship;
  const fs::path package = root / "demo.tovek";
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(project.string(), package.string(), true));
  const std::string good = run_once(package);
  EXPECT_NE(good.find("Loaded project: " + package.string()), std::string::npos) << good;
  EXPECT_EQ(good.find("Could not open scene"), std::string::npos) << good;
  EXPECT_EQ(good.find("No project found"), std::string::npos) << good;
  EXPECT_NE(good.find("[Lua] ship script read"), std::string::npos) << good;  // its scene's script, from the package
  EXPECT_EQ(good.find("ship ready"), std::string::npos) << good;  // the editor's copy runs no ready()

  const std::string bytes = read(package);
  const fs::path cut = root / "cut.tovek";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const std::string broken = run_once(cut);
  EXPECT_NE(broken.find("[ProjectLoader] Failed to open .tovek archive: " + cut.string()), std::string::npos)
      << broken;
  EXPECT_NE(broken.find("No project found at " + cut.string() + ", initialized empty scene"), std::string::npos)
      << broken;
  EXPECT_EQ(read(cut), bytes.substr(0, bytes.size() / 2));  // left as it was
}

}  // namespace
