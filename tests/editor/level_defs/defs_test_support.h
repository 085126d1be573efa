#pragma once
// A copied sample LDtk project opened as the level editor's document for
// one test, with the panel's selection reset before and after, and typing
// into a text box of a headless frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory_resource>
#include <string>

#include "editor/level/level_state.h"
#include "editor/level_defs/level_defs.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

class DefsDocTest : public ::testing::Test {
 protected:
  // Opens a copy of `sample` (a file of tests/engine/ldtk_doc/samples).
  void Open(const std::string& sample) {
    dir = Test_TempDir("tovek_level_defs_");
    const std::filesystem::path source = std::filesystem::path(TOVEK_SOURCE_DIR) / "tests/engine/ldtk_doc/samples" / sample;
    path = dir / sample;
    std::filesystem::copy_file(source, path);
    std::string error;
    doc = Ldtk_Doc_Load(path.string(), std::pmr::new_delete_resource(), &error);
    ASSERT_NE(doc, nullptr) << error;
    GlobalLevel.doc = doc;
  }
  void SetUp() override {
    GlobalLevel = Level_State{};
    defs = Level_Defs_Sel{};
  }
  void TearDown() override {
    GlobalLevel = Level_State{};
    defs = Level_Defs_Sel{};
    Ldtk_Doc_Destroy(doc);
    doc = nullptr;
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  int64_t Steps() const { return int64_t(doc->undo.size()); }

  std::filesystem::path dir, path;
  Ldtk_Doc* doc = nullptr;
};

// Clicks the box `id`, selects its text, types `text` and presses Enter.
template <typename Draw>
bool Defs_TypeInto(Gui_Headless& gui, const char* id, const std::string& text, Draw draw) {
  if (!gui.click(id, draw)) return false;
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_A, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_A, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Delete, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Delete, false);
  io.AddInputCharactersUTF8(text.c_str());
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  return true;
}
