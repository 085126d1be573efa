// Draws the five built-in prompt sheets: one 64-pixel cell per prompt that
// Binding_GlyphCell can name, labelled with the cell's name, and an atlas
// text beside each PNG (y counted up from the bottom of the image).
//
//   make_prompt_sheets <output folder>     (needs a display for the font)

#include <raylib.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input_glyphs.h"

namespace {

constexpr int CELL = 64;

std::set<std::string> cells_of(const char* sheet) {
  std::set<std::string> names;
  auto take = [&](const InputBinding& b, const char* pad) {
    std::string s, c;
    if (Binding_GlyphCell(b, sheet, pad, &s, &c) && s == sheet) names.insert(c);
  };
  for (const char* pad : {"", "DualShock 4"}) {
    for (int k = 0; k < 512; ++k) take(Binding_Key(k), pad);
    for (int m = 0; m < 8; ++m) take(Binding_Mouse(m), pad);
    for (int b = 0; b < INPUT_PAD_BUTTONS; ++b) take(Binding_PadButton(b), pad);
    for (int a = 0; a < INPUT_PAD_AXES; ++a)
      for (bool positive : {false, true}) take(Binding_PadAxis(a, positive, 0.25f), pad);
  }
  return names;
}

Color family_colour(const std::string& sheet) {
  if (sheet == "xbox") return Color{16, 124, 16, 255};
  if (sheet == "playstation") return Color{0, 55, 145, 255};
  if (sheet == "switch") return Color{200, 20, 30, 255};
  if (sheet == "steamdeck") return Color{40, 40, 60, 255};
  return Color{70, 70, 70, 255};
}

// The label: the cell name without its sheet prefix, a word per line.
std::vector<std::string> label_lines(const std::string& sheet, const std::string& cell) {
  std::string rest = cell;
  size_t us = rest.find('_');
  std::vector<std::string> lines;
  // The two PlayStation generations keep a short mark of their own.
  if (rest.rfind("playstation4_", 0) == 0) lines.push_back("ps4");
  if (rest.rfind("playstation5_", 0) == 0) lines.push_back("ps5");
  if (rest.rfind(sheet, 0) == 0 || rest.rfind("playstation", 0) == 0) rest = rest.substr(us + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('_', start);
    if (end == std::string::npos) end = rest.size();
    lines.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool write_sheet(const std::string& folder, const char* sheet) {
  std::set<std::string> names = cells_of(sheet);
  int columns = (int)std::ceil(std::sqrt((double)names.size()));
  int rows = ((int)names.size() + columns - 1) / columns;
  int width = columns * CELL, height = rows * CELL;
  Image image = GenImageColor(width, height, BLANK);
  std::string atlas = "<TextureAtlas imagePath=\"" + std::string(sheet) + ".png\">\n";
  int i = 0;
  for (const std::string& name : names) {
    int x = i % columns * CELL, y = i / columns * CELL;
    ++i;
    Color colour = family_colour(sheet);
    ImageDrawRectangle(&image, x + 2, y + 2, CELL - 4, CELL - 4, colour);
    ImageDrawRectangleLines(&image, Rectangle{(float)x + 2, (float)y + 2, CELL - 4, CELL - 4}, 2,
                            RAYWHITE);
    std::vector<std::string> lines = label_lines(sheet, name);
    int top = y + CELL / 2 - (int)lines.size() * 6;
    for (const std::string& line : lines) {
      int w = MeasureText(line.c_str(), 10);
      ImageDrawText(&image, line.c_str(), x + (CELL - w) / 2, top, 10, RAYWHITE);
      top += 12;
    }
    char element[256];
    std::snprintf(element, sizeof element,
                  "  <SubTexture name=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n",
                  name.c_str(), x, height - y - CELL, CELL, CELL);
    atlas += element;
  }
  atlas += "</TextureAtlas>\n";
  std::string base = folder + "/" + sheet;
  bool ok = ExportImage(image, (base + ".png").c_str()) &&
            SaveFileText((base + ".xml").c_str(), atlas.c_str());
  UnloadImage(image);
  std::printf("%s: %zu cells, %dx%d\n", sheet, names.size(), width, height);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_prompt_sheets <output folder>\n");
    return 2;
  }
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  SetTraceLogLevel(LOG_WARNING);
  InitWindow(64, 64, "prompt sheets");
  bool ok = true;
  for (const char* sheet : PROMPT_SHEET_NAMES) ok = write_sheet(argv[1], sheet) && ok;
  CloseWindow();
  return ok ? 0 : 1;
}
