/*
 * Builds the editor's five GUI fonts into an ImGui atlas. Each text face is read from disk into a
 * buffer kept for the process, and the icon font is merged into the regular, bold and small faces.
 * GuiFonts_LoadInto works on any atlas and GuiFonts_Load on the current context's.
 * GuiFonts_BuildAhead runs it on a worker thread and rasterises the texture, then
 * GuiFonts_CreateContext hands that atlas to a new context.
 */
#include "editor/shell/gui_fonts.h"

#include <vector>

#include <imgui.h>

#include "editor/shell/resources.h"
#include "engine/osx/files.h"
#include "ui/icon_enum.h"

ImFont* GlobalFonts[GUI_FONT_COUNT] = {};

namespace {

// The font files stay loaded for the atlas's life; the atlas does not own them.
std::vector<std::vector<uint8_t>>& font_files() {
  static std::vector<std::vector<uint8_t>> files;
  return files;
}

// Each range is an inclusive pair of code points, and the list ends with 0: Latin-1, general
// punctuation and arrows for text, and the private-use area for icons.
const ImWchar kTextRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0};
const ImWchar kIconRanges[] = {0xE000, 0xF8FF, 0};

ImFont* add_text_font(ImFontAtlas* atlas, const std::string& path, float size) {
  std::vector<uint8_t> bytes;
  // A missing path, an unreadable file or an empty one falls back to ImGui's built-in font at the
  // requested size, so every text slot gets a font.
  if (path.empty() || !File_ReadAll(path, &bytes) || bytes.empty()) {
    ImFontConfig config;
    config.SizePixels = size;
    return atlas->AddFontDefault(&config);
  }
  font_files().push_back(std::move(bytes));
  // When the outer vector grows it moves the inner vectors, and each keeps its buffer, so the
  // pointer handed to the atlas stays valid; the atlas must not free it.
  std::vector<uint8_t>& kept = font_files().back();
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.OversampleH = 2;
  config.OversampleV = 1;
  return atlas->AddFontFromMemoryTTF(kept.data(), int(kept.size()), size, &config, kTextRanges);
}

void merge_icons(ImFontAtlas* atlas, float size, float min_advance) {
  ImFontConfig config;
  // Merge mode adds the icon glyphs to the font added last, so each call must come right after the
  // text face it belongs to.
  config.MergeMode = true;
  config.FontDataOwnedByAtlas = false;
  config.GlyphMinAdvanceX = min_advance;
  config.PixelSnapH = true;
  atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(ui::ICON_FONT_DATA), int(ui::ICON_FONT_SIZE),
                                             size, &config, kIconRanges);
}

}  // namespace

std::string GuiFonts_Find(const std::string& exeDir, const char* file) {
  // The resource folder is tried before the executable's fonts folder.
  for (const std::string& candidate : {Resource_Path({"fonts", file}), Path_Join(Path_Join(exeDir, "fonts"), file)}) {
    if (File_IsRegular(candidate)) return candidate;
  }
  return "";
}

void GuiFonts_Load(const std::string& exeDir) { GuiFonts_LoadInto(ImGui::GetIO().Fonts, exeDir); }

void GuiFonts_LoadInto(ImFontAtlas* atlas, const std::string& exeDir) {
  const std::string regular = GuiFonts_Find(exeDir, "OpenSans-Regular.ttf");
  const std::string semibold = GuiFonts_Find(exeDir, "OpenSans-Semibold.ttf");
  GlobalFonts[GUI_FONT_REGULAR] = add_text_font(atlas, regular, 15.0f);
  merge_icons(atlas, 12.9f, 15.0f);
  GlobalFonts[GUI_FONT_BOLD] = add_text_font(atlas, semibold, 15.0f);
  merge_icons(atlas, 12.9f, 15.0f);
  // No Medium face ships: the small font is Regular at 12.5 px.
  GlobalFonts[GUI_FONT_SMALL] = add_text_font(atlas, regular, 12.5f);
  merge_icons(atlas, 10.75f, 12.5f);
  GlobalFonts[GUI_FONT_SMALL_BOLD] = add_text_font(atlas, semibold, 11.0f);
  GlobalFonts[GUI_FONT_MONO] = nullptr;
  const std::string mono_in_resources = GuiFonts_Find(exeDir, "DejaVuSansMono.ttf");
  // The fixed system paths are tried first and the bundled copy last; when no copy is bundled,
  // that entry is empty and the empty check skips it.
  for (const std::string& path : {std::string("/System/Library/Fonts/SFNSMono.ttf"), std::string("/System/Library/Fonts/Menlo.ttc"),
                                  std::string("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                                  std::string("C:/Windows/Fonts/consola.ttf"), mono_in_resources}) {
    if (!path.empty() && File_IsRegular(path)) {
      GlobalFonts[GUI_FONT_MONO] = add_text_font(atlas, path, 14.0f);
      break;
    }
  }
}

std::future<ImFontAtlas*> GuiFonts_BuildAhead(const std::string& exeDir) {
  return std::async(std::launch::async, [exeDir] {
    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    GuiFonts_LoadInto(atlas, exeDir);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The slow rasterising runs here on the worker, so the texture data is ready when the context
    // takes the atlas.
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);  // the texture the GUI back end uploads
    return atlas;
  });
}

ImGuiContext* GuiFonts_CreateContext(ImFontAtlas* atlas) {
  ImGuiContext* context = ImGui::CreateContext(atlas);
  // The context owns the atlas as if it had made it: it updates it each frame
  // and deletes it with itself.
  atlas->OwnerContext = context;
  return context;
}
