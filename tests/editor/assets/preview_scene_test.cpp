// Where the Script tab finds a script used: scene files (parents before
// children, by a substring of the file name) and component files (once
// each), read again only when a file changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/assets/preview_scene.h"
#include "editor/shell/editor_state.h"
#include "engine/base/log.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Flattens each reference into one "source|container|node name|node type" line, so a whole result
// compares as a single string and a failing check prints every row.
std::string rows(const std::vector<Script_Ref>& refs) {
  std::string out;
  for (const Script_Ref& r : refs) out += r.source + "|" + r.container + "|" + r.nodeName + "|" + r.nodeType + "\n";
  return out;
}

}  // namespace

// The root's reference comes before its children's, and matching is by substring:
// "scripts/my_player.lua" counts for "player.lua" while "scripts/enemy.lua" does not.
TEST(PreviewScene, SceneFileReferencesComeParentFirstBySubstring) {
  std::vector<Script_Ref> refs;
  find_script_refs_in_json_node(
      R"({"root": {"type": "Node", "name": "root", "script": {"path": "scripts/player.lua"},
          "children": [{"type": "TextureNode", "name": "Kid", "script": {"path": "scripts/my_player.lua"}},
                       {"name": "Other", "script": {"path": "scripts/enemy.lua"}},
                       {"script": {"path": "scripts/player.lua"}}]}})",
      "level.scene.json", "player.lua", &refs);
  // The last child has neither a name nor a type, and it is reported as Node for both.
  EXPECT_EQ(rows(refs),
            "Scene File|level.scene.json|root|Node\nScene File|level.scene.json|Kid|TextureNode\n"
            "Scene File|level.scene.json|Node|Node\n");
  refs.clear();
  // Text that fails to parse adds no reference and does not fail the call.
  find_script_refs_in_json_node("{not json", "bad.scene.json", "player.lua", &refs);
  EXPECT_TRUE(refs.empty());
}

TEST(PreviewScene, ComponentsCountOnceAndUnchangedFilesAreNotReadAgain) {
  // Only fatal messages reach stderr while the files below are read, one of them not JSON; the
  // level goes back to Info at the end.
  Log_SetStderrLevel(LogLevel::Fatal);
  const fs::path root = Test_TempDir("tovek_script_refs_");
  EditorState state;
  state.projectDir = root.string();
  WriteText((root / "scenes/a.scene.json").string(), R"({"root": {"name": "r", "script": {"path": "scripts/hud.lua"}}})");
  WriteText((root / "scenes/b.scene.json").string(), R"({"root": {"name": "r"}})");
  // A component file counts once however often the name appears in it. Even a file that is not
  // JSON counts, as the expected rows show: it is named after itself and typed Component.
  WriteText((root / "components/c.component.json").string(), R"({"type": "Label", "note": "uses hud.lua twice: hud.lua"})");
  WriteText((root / "components/d.component.json").string(), "not json but hud.lua");
  std::vector<Script_Ref> refs = Preview_ScriptRefs(&state, "hud.lua");
  // Sorting by container keeps the check independent of the order in which the files are visited.
  std::sort(refs.begin(), refs.end(), [](const Script_Ref& a, const Script_Ref& b) { return a.container < b.container; });
  EXPECT_EQ(rows(refs),
            "Scene File|a.scene.json|r|Node\nComponent|c.component.json|c.component.json|Label\n"
            "Component|d.component.json|d.component.json|Component\n");
  // Unchanged files are not read again, so a second identical query leaves the read counter where
  // it was.
  const int64_t reads = Preview_RefFileReads();
  EXPECT_EQ(Preview_ScriptRefs(&state, "hud.lua").size(), 3u);
  EXPECT_EQ(Preview_RefFileReads(), reads);
  // Rewriting one file adds its reference, four in all, at the cost of exactly one more read.
  WriteText((root / "scenes/b.scene.json").string(), R"({"root": {"name": "s", "script": {"path": "hud.lua"}}, "x": 1})");
  EXPECT_EQ(Preview_ScriptRefs(&state, "hud.lua").size(), 4u);
  EXPECT_EQ(Preview_RefFileReads(), reads + 1);
  EXPECT_EQ(Preview_ScriptRefs(&state, "other.lua").size(), 0u);
  fs::remove_all(root);
  Log_SetStderrLevel(LogLevel::Info);
}
