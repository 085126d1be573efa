// The GUI fonts built ahead on a worker thread, before any GUI context, give
// the atlas and fonts that loading them into a context gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/shell/gui_fonts.h"

namespace {

struct Gui_Fonts_Picture {
  std::vector<unsigned char> pixels;
  int width = 0, height = 0;
  std::vector<std::string> fonts;  // GlobalFonts: name, size, glyph height, a few advances
};

// The atlas texture of the current context and what GlobalFonts hold.
Gui_Fonts_Picture picture_of_current() {
  Gui_Fonts_Picture p;
  unsigned char* pixels = nullptr;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &p.width, &p.height);
  p.pixels.assign(pixels, pixels + size_t(p.width) * size_t(p.height) * 4);
  for (ImFont* font : GlobalFonts) {
    if (font == nullptr) {
      p.fonts.push_back("none");
      continue;
    }
    EXPECT_EQ(font->ContainerAtlas, ImGui::GetIO().Fonts);
    ImFontBaked* baked = font->GetFontBaked(font->LegacySize);
    std::string line = std::string(font->GetDebugName()) + " " + std::to_string(font->LegacySize);
    for (const ImWchar c : {ImWchar('A'), ImWchar('g'), ImWchar(0x2192), ImWchar(0xF04B)}) {
      line += " " + std::to_string(baked->GetCharAdvance(c));
    }
    p.fonts.push_back(line);
  }
  return p;
}

TEST(GuiFonts, BuiltAheadMatchesLoadedIntoAContext) {
  // The fonts folder beside the editor executable.
  const std::string exeDir = std::filesystem::path(TOVEK_EDITOR_EXE).parent_path().string();
  ImGuiContext* outer = ImGui::GetCurrentContext();
  // The fonts below die with their contexts: the outer context's stay the
  // ones later tests of this process draw with.
  struct KeepFonts {
    ImFont* kept[GUI_FONT_COUNT];
    KeepFonts() { std::copy(std::begin(GlobalFonts), std::end(GlobalFonts), kept); }
    ~KeepFonts() { std::copy(std::begin(kept), std::end(kept), GlobalFonts); }
  } keepFonts;

  ImGui::SetCurrentContext(nullptr);
  ImGui::CreateContext();
  GuiFonts_Load(exeDir);
  const Gui_Fonts_Picture loaded = picture_of_current();
  ImGui::DestroyContext();

  ImGui::SetCurrentContext(nullptr);  // the worker runs with no context, as at start-up
  std::future<ImFontAtlas*> ahead = GuiFonts_BuildAhead(exeDir);
  ImFontAtlas* atlas = ahead.get();
  ASSERT_NE(atlas, nullptr);
  ASSERT_TRUE(atlas->TexIsBuilt);
  ImGuiContext* context = GuiFonts_CreateContext(atlas);
  EXPECT_EQ(ImGui::GetIO().Fonts, atlas);
  EXPECT_EQ(atlas->OwnerContext, context);
  const Gui_Fonts_Picture built = picture_of_current();
  ImGui::DestroyContext();  // deletes the atlas with the context

  ImGui::SetCurrentContext(outer);
  EXPECT_EQ(built.width, loaded.width);
  EXPECT_EQ(built.height, loaded.height);
  EXPECT_TRUE(built.pixels == loaded.pixels);
  EXPECT_EQ(built.fonts, loaded.fonts);
  ASSERT_EQ(loaded.fonts.size(), size_t(GUI_FONT_COUNT));
  EXPECT_NE(loaded.fonts[GUI_FONT_REGULAR], "none");
  EXPECT_NE(loaded.fonts[GUI_FONT_MONO], "none");  // the monospace file ships beside the editor
  EXPECT_GT(loaded.width * loaded.height, 0);
}

}  // namespace
