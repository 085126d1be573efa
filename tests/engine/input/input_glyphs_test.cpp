// Button prompts: the built-in sheets hold every cell a binding can name,
// references split and cut as they should, and scripts get the prompt that
// fits a player's device.

#include <gtest/gtest.h>
#include <raylib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_glyphs.h"
#include "tests/engine/input/input_test_support.h"

namespace {

// Every binding kind and code Binding_Glyph looks at, with and without a
// pad name that picks the older PlayStation labels.
TEST(PromptSheets, EveryCellABindingCanNameIsInItsSheet) {
  // Key codes 0 to 511, mouse codes -1 to 8, and pad buttons and axes from -1 up to their count
  // plus one, so each table's first and last entries and the codes just outside them are all
  // tried.
  std::vector<InputBinding> bindings;
  for (int k = 0; k < 512; ++k) bindings.push_back(Binding_Key(k));
  for (int m = -1; m < 9; ++m) bindings.push_back(Binding_Mouse(m));
  for (int b = -1; b < INPUT_PAD_BUTTONS + 2; ++b) bindings.push_back(Binding_PadButton(b));
  for (int a = -1; a < INPUT_PAD_AXES + 2; ++a)
    for (bool positive : {false, true}) bindings.push_back(Binding_PadAxis(a, positive, 0.25f));
  bindings.push_back(InputBinding{});
  int cells = 0;
  // Five of these families have sheets of their own, while "generic" and "none" must still land on
  // some existing sheet.
  for (const char* family : {"keyboard", "xbox", "playstation", "switch", "steamdeck", "generic", "none"}) {
    for (const char* pad : {"", "Sony DUALSHOCK 4", "Wireless Controller"}) {
      for (const InputBinding& b : bindings) {
        std::string sheet, cell;
        // Both calls must agree: a cell is named exactly when the glyph is non-empty, and then the
        // glyph is "prompts:" + sheet + "/" + cell, so it splits back into the same two parts.
        bool named = Binding_GlyphCell(b, family, pad, &sheet, &cell);
        std::string glyph = Binding_Glyph(b, family, pad);
        EXPECT_EQ(named, !glyph.empty()) << family << " " << (int)b.deviceType << " " << cell;
        if (!named) continue;
        ++cells;
        EXPECT_EQ(glyph, "prompts:" + sheet + "/" + cell);
        // The named sheet and cell must both exist in the built-in atlases, which catches a
        // binding table pointing at a cell no sheet draws; ASSERT stops here because the next
        // lookup would go through a null atlas.
        Prompt_Atlas* atlas = prompt_sheet(sheet);
        ASSERT_NE(atlas, nullptr) << sheet;
        ASSERT_TRUE(atlas->cells.count(cell)) << sheet << "/" << cell;
      }
    }
  }
  // A floor on named cells, so a change that named nothing could not pass the loop by skipping
  // every check.
  EXPECT_GT(cells, 300);
}

// The family decides what can be shown. Keyboard shows keys and mouse buttons only, pad families
// show only pad inputs, "generic" and "none" use the xbox sheet, and an unknown family gives "".
// Pad names match in any case, numpad digits share the plain digit cells, a mouse code with no
// cell of its own falls back to the plain mouse cell, and a trigger bound as an axis shows its
// trigger button.
TEST(PromptSheets, GlyphChoices) {
  struct Case {
    InputBinding binding;
    const char* family;
    const char* pad;
    const char* glyph;
  };
  const Case cases[] = {
      {Binding_Key(KEY_F12), "keyboard", "", "prompts:keyboard/keyboard_f12"},
      {Binding_Key(302), "keyboard", "", ""},  // F13
      {Binding_Key(KEY_KP_7), "keyboard", "", "prompts:keyboard/keyboard_7"},
      {Binding_Key(KEY_RIGHT_SUPER), "keyboard", "", "prompts:keyboard/keyboard_win"},
      {Binding_Key(KEY_SPACE), "xbox", "", ""},
      {Binding_Mouse(MOUSE_BUTTON_EXTRA), "keyboard", "", "prompts:keyboard/mouse_side_forward"},
      {Binding_Mouse(12), "keyboard", "", "prompts:keyboard/mouse"},
      {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_DOWN), "keyboard", "", ""},
      {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_DOWN), "switch", "", "prompts:switch/switch_button_b"},
      {Binding_PadButton(GAMEPAD_BUTTON_MIDDLE_LEFT), "playstation", "Sony DualShock 4",
       "prompts:playstation/playstation4_button_share"},
      {Binding_PadButton(GAMEPAD_BUTTON_MIDDLE_LEFT), "playstation", "", "prompts:playstation/playstation5_button_create"},
      {Binding_PadButton(GAMEPAD_BUTTON_MIDDLE_RIGHT), "playstation", "wireless controller",
       "prompts:playstation/playstation4_button_options"},
      {Binding_PadButton(GAMEPAD_BUTTON_MIDDLE), "playstation", "", ""},
      {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_UP), "generic", "", "prompts:xbox/xbox_button_y"},
      {Binding_PadButton(GAMEPAD_BUTTON_UNKNOWN), "xbox", "", ""},
      {Binding_PadAxis(GAMEPAD_AXIS_LEFT_Y, false, 0), "steamdeck", "", "prompts:steamdeck/steamdeck_stick_l_up"},
      {Binding_PadAxis(GAMEPAD_AXIS_RIGHT_X, true, 0), "none", "", "prompts:xbox/xbox_stick_r_right"},
      {Binding_PadAxis(GAMEPAD_AXIS_RIGHT_TRIGGER, true, 0), "switch", "", "prompts:switch/switch_button_zr"},
      {Binding_PadAxis(GAMEPAD_AXIS_LEFT_TRIGGER, true, 0), "playstation", "", "prompts:playstation/playstation_trigger_l2"},
      {Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_DOWN), "arcade", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Binding_Glyph(c.binding, c.family, c.pad), c.glyph) << c.family << " " << c.glyph;
}

TEST(PromptSheets, ReferencesSplitAndCellsAreCutFromTheirRows) {
  std::string_view sheet, cell;
  // split_prompt needs the "prompts:" prefix and a "/" after it, and it drops a trailing ".png"
  // from the cell.
  ASSERT_TRUE(split_prompt("prompts:xbox/xbox_button_a.png", &sheet, &cell));
  EXPECT_EQ(sheet, "xbox");
  EXPECT_EQ(cell, "xbox_button_a");
  // An empty sheet and cell still count as a split; only a missing prefix or slash fails.
  ASSERT_TRUE(split_prompt("prompts:/", &sheet, &cell));
  EXPECT_TRUE(sheet.empty() && cell.empty());
  EXPECT_FALSE(split_prompt("prompts:xbox", &sheet, &cell));
  EXPECT_FALSE(split_prompt("prompt:xbox/a", &sheet, &cell));
  EXPECT_FALSE(split_prompt("prompts", &sheet, &cell));

  // parse_atlas_attr returns the quoted value of the named attribute in the tag; a missing
  // attribute, or a value without its closing quote, gives "".
  EXPECT_EQ(parse_atlas_attr(R"(<SubTexture name="a" width="5" x="7")", "x"), "7");
  EXPECT_EQ(parse_atlas_attr(R"(<SubTexture name="a" x="7)", "x"), "");
  EXPECT_EQ(parse_atlas_attr(R"(<SubTexture name="a")", "y"), "");
  // The y of an atlas counts from the bottom: a cell at y 0 of a 640-pixel
  // image is cut from rows 576..639.
  auto cells = Prompt_ParseAtlas(R"(<TextureAtlas><SubTexture name="c" x="0" y="0" width="64" height="64"/>
      <SubTexture name="" x="1"/><SubTexture name="d" x="oops" y="10" width="8" height="4"/>
      <SubTexture name="c" x="64" y="0" width="64" height="64"/><SubTexture name="open")",
                                 640);
  // Five tags give two cells. The tag with an empty name and the last, unclosed tag are dropped,
  // and the second "c" replaces the first, which is why c's x is 64.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells["c"].x, 64);
  // 640 - 0 - 64 = 576, using the image height passed as the second argument.
  EXPECT_EQ(cells["c"].y, 576);
  // d keeps its cell although its x is unreadable; the bad number reads as 0.
  EXPECT_EQ(cells["d"].x, 0);
  // 640 - 10 - 4 = 626.
  EXPECT_EQ(cells["d"].y, 626);
  // Text without any SubTexture tag gives no cells.
  EXPECT_TRUE(Prompt_ParseAtlas("no cells", 10).empty());

  // With and without ".png" the same cell is cut, 32-bit RGBA.
  Image a{}, b{};
  // Prompt_Image cuts the cell's rectangle out of its sheet, so the image has exactly the
  // rectangle's size.
  ASSERT_TRUE(Prompt_Image("prompts:keyboard/keyboard_f12", &a));
  ASSERT_TRUE(Prompt_Image("prompts:keyboard/keyboard_f12.png", &b));
  const Rectangle& r = prompt_sheet("keyboard")->cells.at("keyboard_f12");
  EXPECT_EQ(a.width, (int)r.width);
  EXPECT_EQ(a.height, (int)r.height);
  EXPECT_EQ(a.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  // Four bytes a pixel, compared over the whole cut, so both references give the same pixels and
  // not just the same size.
  EXPECT_EQ(0, std::memcmp(a.data, b.data, (size_t)a.width * a.height * 4));
  // Each image Prompt_Image fills is the caller's to unload.
  UnloadImage(a);
  UnloadImage(b);
  Image none{};
  // An unknown cell, an unknown sheet and a reference without the prefix all fail, and sheet names
  // must match in case, so "Keyboard" finds nothing.
  EXPECT_FALSE(Prompt_Image("prompts:keyboard/nope", &none));
  EXPECT_FALSE(Prompt_Image("prompts:arcade/keyboard_f12", &none));
  EXPECT_FALSE(Prompt_Image("keyboard/keyboard_f12", &none));
  EXPECT_EQ(prompt_sheet("Keyboard"), nullptr);
}

// Each sheet has its fixed size and number of 64-pixel cells, all inside the
// image and apart from each other.
TEST(PromptSheets, SheetsHaveTheirSizesAndCellCounts) {
  // The atlas keeps the sheet's PNG bytes, so each sheet is decoded here to read its real size.
  struct Case {
    const char* sheet;
    int width, height;
    size_t cells;
  } cases[] = {{"keyboard", 1088, 1024, 257},
               {"xbox", 640, 640, 99},
               {"playstation", 768, 768, 136},
               {"switch", 704, 704, 112},
               {"steamdeck", 704, 704, 116}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    Prompt_Atlas* atlas = prompt_sheet(c.sheet);
    ASSERT_NE(atlas, nullptr);
    Image image = LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(atlas->image.data()),
                                      (int)atlas->image.size());
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    UnloadImage(image);
    EXPECT_EQ(atlas->cells.size(), c.cells);
    std::set<std::pair<int, int>> places;
    for (const auto& [name, r] : atlas->cells) {
      EXPECT_EQ(r.width, 64) << name;
      EXPECT_EQ(r.height, 64) << name;
      EXPECT_LE(r.x + r.width, c.width) << name;
      EXPECT_LE(r.y + r.height, c.height) << name;
      // A set of top-left corners: a second cell at the same place makes the insert fail.
      EXPECT_TRUE(places.insert({(int)r.x, (int)r.y}).second) << name;
    }
  }
}

// The prompts are drawn shapes, not filled squares: a cell's corners are
// clear; a face button shows its family's colour, a key cap a light legend
// on its dark body.
TEST(PromptSheets, PromptsAreShapesInTheirFamilysColours) {
  // Cuts a cell and copies it out as Color pixels. On a failed load the vector stays empty, so the
  // count below reads zero rather than touching null data.
  auto pixels = [](const std::string& reference) {
    Image image{};
    EXPECT_TRUE(Prompt_Image(reference, &image)) << reference;
    std::vector<Color> out;
    if (image.data) {
      const auto* p = static_cast<const Color*>(image.data);
      out.assign(p, p + (size_t)image.width * image.height);
    }
    UnloadImage(image);
    return out;
  };
  // Near means mostly opaque (alpha above 200) with each channel within 39 of the wanted colour.
  auto near = [](Color a, Color b) {
    return a.a > 200 && std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
  };
  for (int s = 0; s < PROMPT_SHEET_COUNT; ++s) {
    Prompt_Atlas* atlas = prompt_sheet(PROMPT_SHEET_NAMES[s]);
    ASSERT_NE(atlas, nullptr);
    Image sheet = LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(atlas->image.data()),
                                      (int)atlas->image.size());
    // The sheet is converted to 8-bit RGBA so its pixels can be read as Color.
    ImageFormat(&sheet, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const auto* p = static_cast<const Color*>(sheet.data);
    for (const auto& [name, r] : atlas->cells) {
      // Points three pixels in from each corner of a 64-pixel cell must be fully transparent,
      // which a filled square would fail.
      for (auto [dx, dy] : {std::pair{3, 3}, {60, 3}, {3, 60}, {60, 60}})
        EXPECT_EQ(p[(size_t)(r.y + dy) * sheet.width + (size_t)(r.x + dx)].a, 0) << name;
    }
    UnloadImage(sheet);
  }
  // keyboard_w is listed twice, once for its light legend and once for its dark cap.
  struct Case {
    const char* reference;
    Color colour;
  } cases[] = {{"prompts:xbox/xbox_button_a", {108, 192, 74, 255}},
               {"prompts:xbox/xbox_button_b", {224, 71, 60, 255}},
               {"prompts:xbox/xbox_button_x", {61, 143, 224, 255}},
               {"prompts:xbox/xbox_button_y", {242, 193, 46, 255}},
               {"prompts:playstation/playstation_button_cross", {127, 167, 230, 255}},
               {"prompts:playstation/playstation_button_circle", {232, 99, 107, 255}},
               {"prompts:playstation/playstation_button_square", {215, 135, 200, 255}},
               {"prompts:playstation/playstation_button_triangle", {62, 193, 168, 255}},
               {"prompts:keyboard/keyboard_w", {244, 244, 244, 255}},
               {"prompts:keyboard/keyboard_w", {46, 46, 52, 255}},
               {"prompts:switch/switch_button_a", {244, 244, 244, 255}}};
  for (const Case& c : cases) {
    std::vector<Color> cell = pixels(c.reference);
    int hits = (int)std::count_if(cell.begin(), cell.end(), [&](Color p) { return near(p, c.colour); });
    // More than 20 near pixels are enough, so a colour only has to be present in the drawing, not
    // to fill most of it.
    EXPECT_GT(hits, 20) << c.reference;
  }
}

// Pressing Q makes the keyboard player 1's last device, so the glyph is the key even with a pad
// plugged. A family argument overrides the device, and player 2 without a pad reads "none", which
// shows the xbox sheet. Action names match in any case, and a non-string name, an unknown action
// or one with nothing the device can show gives nil.
TEST_F(InputGameTest, GlyphScriptFunctionFollowsThePlayersDevice) {
  // Q for keys and the bottom face button for pads, so each glyph shows which device was picked.
  Input_DefineAction(&game->input, "dash", {Binding_Key(KEY_Q), Binding_PadButton(GAMEPAD_BUTTON_RIGHT_FACE_DOWN)});
  struct Case {
    const char* expr;
    const char* result;
  };
  device.PlugPad(0, "Xbox Pad");
  Frame();
  device.SetKey(KEY_Q, true);
  Frame();
  const Case keyboard[] = {
      {"Input.glyph('dash')", "prompts:keyboard/keyboard_q"},
      {"Input.glyph('DASH', 1, 'switch')", "prompts:switch/switch_button_b"},
      {"Input.glyph('dash', 1, 'generic')", "prompts:xbox/xbox_button_a"},
      {"Input.glyph('dash', 2)", "prompts:xbox/xbox_button_a"},  // no pad: "none"
      {"Input.glyph('cancel', 2)", "nil"},                        // keys only
      {"Input.glyph('nope')", "nil"},
      {"Input.glyph(5)", "nil"},
      {"Input.glyph('custom1')", "nil"},
  };
  for (const Case& c : keyboard) EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
  // A press on the pad switches player 1 to the pad's family, so both dash and the default jump
  // show the xbox bottom face button.
  device.SetPadButton(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
  Frame();
  EXPECT_EQ(Eval("Input.glyph('dash')"), "prompts:xbox/xbox_button_a");
  EXPECT_EQ(Eval("Input.glyph('jump')"), "prompts:xbox/xbox_button_a");
}

// Texture paths that name prompts load through the game's resources.
TEST_F(InputGameTest, PromptPathsLoadAsTextures) {
  // loadTexture is called through the manager with the manager as its first argument, and a prompt
  // reference goes where a file path would.
  ResourceManager* rm = &game->resourceManager;
  SharedTexture* texture = nullptr;
  ASSERT_TRUE(rm->loadTexture(rm, "prompts:xbox/xbox_button_a", &texture));
  ASSERT_NE(texture, nullptr);
  // The loaded texture is handed back through the manager once it has been checked.
  ResourceManager_ReleaseTexture(rm, texture);
  LogCapture log;
  EXPECT_FALSE(rm->loadTexture(rm, "prompts:xbox/nope", &texture));
  // A missing cell fails the load and logs exactly one error naming the reference.
  EXPECT_EQ(log.Count(LogLevel::Error, "No button prompt prompts:xbox/nope"), 1);
}

}  // namespace
