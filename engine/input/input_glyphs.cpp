/*
 * Maps input bindings to cells of the five built-in prompt sheets and cuts those cells out as
 * images. Each sheet pairs embedded PNG bytes with an atlas text. The first time prompt_sheet is
 * asked for a sheet, it parses that sheet's atlas into named rectangles and caches them in the
 * file-wide prompt_sheets array. Binding_GlyphCell picks a cell name from the binding's kind and
 * the device family, using the key, mouse and pad-button tables. Binding_Glyph turns that name
 * into a "prompts:<sheet>/<cell>" reference only when the sheet has the cell, and Prompt_Image
 * resolves such a reference by decoding the sheet and cropping the cell.
 */
#include "engine/input/input_glyphs.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/text_case.h"
#include "engine/resources/resource_manager.h"

// The sheets' bytes, built into the engine (input_glyphs_data.cpp).
extern const char prompt_keyboard_png[], prompt_keyboard_png_end[];
extern const char prompt_xbox_png[], prompt_xbox_png_end[];
extern const char prompt_playstation_png[], prompt_playstation_png_end[];
extern const char prompt_switch_png[], prompt_switch_png_end[];
extern const char prompt_steamdeck_png[], prompt_steamdeck_png_end[];
extern const char prompt_keyboard_xml[], prompt_keyboard_xml_end[];
extern const char prompt_xbox_xml[], prompt_xbox_xml_end[];
extern const char prompt_playstation_xml[], prompt_playstation_xml_end[];
extern const char prompt_switch_xml[], prompt_switch_xml_end[];
extern const char prompt_steamdeck_xml[], prompt_steamdeck_xml_end[];

// Same order as prompt_sheets below.
const char* const PROMPT_SHEET_NAMES[PROMPT_SHEET_COUNT] = {"keyboard", "xbox", "playstation",
                                                            "switch", "steamdeck"};

namespace {

// The length is the distance from a symbol to its matching _end symbol.
std::string_view bytes(const char* begin, const char* end) {
  return std::string_view(begin, (size_t)(end - begin));
}

// Shared, mutable state for the whole program: cells stays empty and built stays false until
// prompt_sheet first looks the sheet up.
Prompt_Atlas prompt_sheets[PROMPT_SHEET_COUNT] = {
    {"keyboard", bytes(prompt_keyboard_png, prompt_keyboard_png_end),
     bytes(prompt_keyboard_xml, prompt_keyboard_xml_end), {}, false},
    {"xbox", bytes(prompt_xbox_png, prompt_xbox_png_end),
     bytes(prompt_xbox_xml, prompt_xbox_xml_end), {}, false},
    {"playstation", bytes(prompt_playstation_png, prompt_playstation_png_end),
     bytes(prompt_playstation_xml, prompt_playstation_xml_end), {}, false},
    {"switch", bytes(prompt_switch_png, prompt_switch_png_end),
     bytes(prompt_switch_xml, prompt_switch_xml_end), {}, false},
    {"steamdeck", bytes(prompt_steamdeck_png, prompt_steamdeck_png_end),
     bytes(prompt_steamdeck_xml, prompt_steamdeck_xml_end), {}, false},
};

using ButtonTable = const char* const[INPUT_PAD_BUTTONS];

// These tables are indexed by pad button code. Entry 0 is empty, so button 0 never gets a glyph,
// because Binding_GlyphCell returns false on an empty name. The same holds for kPlaystation's
// entry 14.
ButtonTable kXbox = {"", "xbox_dpad_up", "xbox_dpad_right", "xbox_dpad_down", "xbox_dpad_left",
                     "xbox_button_y", "xbox_button_b", "xbox_button_a", "xbox_button_x",
                     "xbox_lb", "xbox_lt", "xbox_rb", "xbox_rt", "xbox_button_view",
                     "xbox_guide", "xbox_button_menu", "xbox_stick_l_press",
                     "xbox_stick_r_press"};
ButtonTable kPlaystation = {
    "", "playstation_dpad_up", "playstation_dpad_right", "playstation_dpad_down",
    "playstation_dpad_left", "playstation_button_triangle", "playstation_button_circle",
    "playstation_button_cross", "playstation_button_square", "playstation_trigger_l1",
    "playstation_trigger_l2", "playstation_trigger_r1", "playstation_trigger_r2",
    "playstation5_button_create", "", "playstation5_button_options",
    "playstation_stick_l_press", "playstation_stick_r_press"};
ButtonTable kSwitch = {"", "switch_dpad_up", "switch_dpad_right", "switch_dpad_down",
                       "switch_dpad_left", "switch_button_x", "switch_button_a",
                       "switch_button_b", "switch_button_y", "switch_button_l",
                       "switch_button_zl", "switch_button_r", "switch_button_zr",
                       "switch_button_minus", "switch_button_home", "switch_button_plus",
                       "switch_stick_l_press", "switch_stick_r_press"};
ButtonTable kDeck = {"", "steamdeck_dpad_up", "steamdeck_dpad_right", "steamdeck_dpad_down",
                     "steamdeck_dpad_left", "steamdeck_button_y", "steamdeck_button_b",
                     "steamdeck_button_a", "steamdeck_button_x", "steamdeck_button_l1",
                     "steamdeck_button_l2", "steamdeck_button_r1", "steamdeck_button_r2",
                     "steamdeck_button_view", "steamdeck_button_guide",
                     "steamdeck_button_options", "steamdeck_stick_l_press",
                     "steamdeck_stick_r_press"};

// Contiguous code ranges are turned into names by arithmetic. For example, 67 gives 'a'+2,
// "keyboard_c"; 322 gives "keyboard_2"; 295 gives "keyboard_f" plus 295-289, "keyboard_f6". Each
// pair of modifier cases shares one glyph. Any other code gives an empty name, meaning no glyph.
std::string key_glyph(int key) {
  if (key >= 65 && key <= 90) return std::string("keyboard_") + (char)('a' + key - 65);
  if (key >= 48 && key <= 57) return std::string("keyboard_") + (char)('0' + key - 48);
  if (key >= 320 && key <= 329) return std::string("keyboard_") + (char)('0' + key - 320);
  if (key >= 290 && key <= 301) return "keyboard_f" + std::to_string(key - 289);
  switch (key) {
    case 32: return "keyboard_space";
    case 39: return "keyboard_apostrophe";
    case 44: return "keyboard_comma";
    case 45: case 333: return "keyboard_minus";
    case 46: case 330: return "keyboard_period";
    case 47: case 331: return "keyboard_slash_forward";
    case 59: return "keyboard_semicolon";
    case 61: return "keyboard_equals";
    case 91: return "keyboard_bracket_open";
    case 92: return "keyboard_slash_back";
    case 93: return "keyboard_bracket_close";
    case 96: return "keyboard_tilde";
    case 256: return "keyboard_escape";
    case 257: return "keyboard_enter";
    case 258: return "keyboard_tab";
    case 259: return "keyboard_backspace";
    case 260: return "keyboard_insert";
    case 261: return "keyboard_delete";
    case 262: return "keyboard_arrow_right";
    case 263: return "keyboard_arrow_left";
    case 264: return "keyboard_arrow_down";
    case 265: return "keyboard_arrow_up";
    case 266: return "keyboard_page_up";
    case 267: return "keyboard_page_down";
    case 268: return "keyboard_home";
    case 269: return "keyboard_end";
    case 280: return "keyboard_capslock";
    case 281: return "keyboard_scroll_lock";
    case 282: return "keyboard_numlock";
    case 283: return "keyboard_printscreen";
    case 284: return "keyboard_pause";
    case 332: return "keyboard_asterisk";
    case 334: return "keyboard_numpad_plus";
    case 335: return "keyboard_numpad_enter";
    case 340: case 344: return "keyboard_shift";
    case 341: case 345: return "keyboard_ctrl";
    case 342: case 346: return "keyboard_alt";
    case 343: case 347: return "keyboard_win";
    default: return "";
  }
}

// Any button outside the listed cases still gets the generic "mouse" cell, so a mouse binding on
// the keyboard family always yields a name.
const char* mouse_glyph(int button) {
  switch (button) {
    case 0: return "mouse_left";
    case 1: return "mouse_right";
    case 2: return "mouse_scroll";
    case 3: case 6: return "mouse_side_back";
    case 4: case 5: return "mouse_side_forward";
    default: return "mouse";
  }
}

// Text_Lower makes the substring tests case-insensitive. "wireless controller" must match the
// whole name, not just a part of it.
bool playstation4(std::string_view padName) {
  std::string lower = Text_Lower(padName);
  return lower.find("dualshock") != std::string::npos || lower.find("ps4") != std::string::npos ||
         lower == "wireless controller";
}

// Reads the big-endian 32-bit height that the PNG header stores at bytes 20 to 23. A buffer
// shorter than 24 bytes gives 0.
uint32_t png_height(std::string_view png) {
  if (png.size() < 24) return 0;
  auto b = [&png](size_t i) { return (uint32_t)(unsigned char)png[i]; };
  return b(20) << 24 | b(21) << 16 | b(22) << 8 | b(23);
}

}  // namespace

// For example, "prompts:xbox/xbox_lt.png" gives sheet "xbox" and cell "xbox_lt". The cell keeps
// everything after the first slash, and a reference without a slash fails.
bool split_prompt(std::string_view reference, std::string_view* sheet, std::string_view* cell) {
  constexpr std::string_view PREFIX = "prompts:";
  if (reference.size() < PREFIX.size() || reference.substr(0, PREFIX.size()) != PREFIX)
    return false;
  std::string_view rest = reference.substr(PREFIX.size());
  if (rest.size() >= 4 && rest.substr(rest.size() - 4) == ".png") rest.remove_suffix(4);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  *sheet = rest.substr(0, slash);
  *cell = rest.substr(slash + 1);
  return true;
}

std::string_view parse_atlas_attr(std::string_view element, std::string_view attribute) {
  // The leading space and opening quote make only a whole attribute name match, so "x" does not
  // match the end of a longer name. The value is returned as written, with no unescaping.
  std::string pattern = " " + std::string(attribute) + "=\"";
  size_t at = element.find(pattern);
  if (at == std::string_view::npos) return {};
  size_t start = at + pattern.size();
  size_t end = element.find('"', start);
  if (end == std::string_view::npos) return {};
  return element.substr(start, end - start);
}

// Scans each "<SubTexture" up to the next "/>", and stops at the first element left unclosed.
// Elements without a name are skipped, a missing number parses as 0, and a repeated name keeps its
// last rectangle.
std::map<std::string, Rectangle, std::less<>> Prompt_ParseAtlas(std::string_view atlas,
                                                                 float imageHeight) {
  std::map<std::string, Rectangle, std::less<>> cells;
  auto number = [](std::string_view text) {
    std::string s(text);
    return (float)std::strtod(s.c_str(), nullptr);
  };
  size_t at = 0;
  while ((at = atlas.find("<SubTexture", at)) != std::string_view::npos) {
    size_t end = atlas.find("/>", at);
    if (end == std::string_view::npos) break;
    std::string_view element = atlas.substr(at, end - at);
    at = end + 2;
    std::string_view name = parse_atlas_attr(element, "name");
    if (name.empty()) continue;
    float h = number(parse_atlas_attr(element, "height"));
    float x = number(parse_atlas_attr(element, "x"));
    float y = number(parse_atlas_attr(element, "y"));
    float w = number(parse_atlas_attr(element, "width"));
    // y is counted from the bottom: in a 256-pixel-high image, y=0 and h=64 give 256-0-64 = 192.
    cells[std::string(name)] = Rectangle{x, imageHeight - y - h, w, h};
  }
  return cells;
}

Prompt_Atlas* prompt_sheet(std::string_view name) {
  for (Prompt_Atlas& sheet : prompt_sheets) {
    if (name != sheet.name) continue;
    if (!sheet.built) {
      // The image height comes from the PNG header. The parse happens once per sheet, and later
      // calls reuse the cached cells.
      sheet.cells = Prompt_ParseAtlas(sheet.atlas, (float)png_height(sheet.image));
      sheet.built = true;
    }
    return &sheet;
  }
  return nullptr;
}

bool Prompt_Image(std::string_view reference, Image* out) {
  std::string_view sheetName, cellName;
  if (!split_prompt(reference, &sheetName, &cellName)) return false;
  Prompt_Atlas* sheet = prompt_sheet(sheetName);
  if (!sheet) return false;
  auto it = sheet->cells.find(cellName);
  if (it == sheet->cells.end()) return false;
  // The whole sheet is decoded on every call and only the cell is kept, so repeated prompts each
  // pay for a full decode.
  Image whole = LoadImageFromMemory(".png", (const unsigned char*)sheet->image.data(),
                                    (int)sheet->image.size());
  if (!whole.data) return false;
  Image cut = ImageFromImage(whole, it->second);
  ImageFormat(&cut, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  UnloadImage(whole);
  *out = cut;
  return cut.data != nullptr;
}

void Prompt_BindResourceLoader() {
  // The ResourceManager argument is ignored; the path alone picks the prompt.
  Resource_PromptImage = [](ResourceManager*, std::string_view path, Image* out) {
    return Prompt_Image(path, out);
  };
}

bool Binding_GlyphCell(const InputBinding& b, std::string_view family, std::string_view padName,
                       std::string* sheet, std::string* cell) {
  // The keyboard family yields names only for key and mouse bindings, and the pad families only
  // for pad buttons and axes.
  if (family == "generic" || family == "none") family = "xbox";
  bool keyboard = family == "keyboard";
  std::string name;
  switch (b.deviceType) {
    case InputDeviceType::KeyboardKey:
      if (keyboard) name = key_glyph(b.key);
      break;
    case InputDeviceType::MouseButton:
      if (keyboard) name = mouse_glyph(b.mouseButton);
      break;
    case InputDeviceType::GamepadButton: {
      int button = b.gamepadButton;
      if (keyboard || button < 0 || button >= INPUT_PAD_BUTTONS) break;
      if (family == "switch") {
        name = kSwitch[button];
      } else if (family == "steamdeck") {
        name = kDeck[button];
      } else if (family == "playstation") {
        name = kPlaystation[button];
        // Table entries 13 and 15 are replaced only when the pad name looks like a PS4 pad.
        if (playstation4(padName) && button == 13) name = "playstation4_button_share";
        if (playstation4(padName) && button == 15) name = "playstation4_button_options";
      } else {
        name = kXbox[button];
      }
      break;
    }
    case InputDeviceType::GamepadAxis: {
      if (keyboard) break;
      // Families other than the three listed use xbox cell names, while the sheet stays the given
      // family.
      std::string prefix = family == "switch" || family == "steamdeck" || family == "playstation"
                               ? std::string(family)
                               : "xbox";
      int axis = b.gamepadAxis;
      // For example, axis 1 with axisPositive false on playstation gives "playstation_stick_l_up",
      // and axis 2 positive on xbox gives "xbox_stick_r_right". Axes other than 0 to 5 leave the
      // name empty.
      if (axis >= 0 && axis <= 3) {
        bool x = axis == 0 || axis == 2;
        const char* dir = x ? (b.axisPositive ? "right" : "left") : (b.axisPositive ? "down" : "up");
        name = prefix + "_stick_" + (axis < 2 ? "l" : "r") + "_" + dir;
      } else if (axis == 4 || axis == 5) {
        bool left = axis == 4;
        if (prefix == "playstation") name = left ? "playstation_trigger_l2" : "playstation_trigger_r2";
        else if (prefix == "steamdeck") name = left ? "steamdeck_button_l2" : "steamdeck_button_r2";
        else if (prefix == "switch") name = left ? "switch_button_zl" : "switch_button_zr";
        else name = left ? "xbox_lt" : "xbox_rt";
      }
      break;
    }
    default: break;
  }
  if (name.empty()) return false;
  *sheet = std::string(family);
  *cell = std::move(name);
  return true;
}

std::string Binding_Glyph(const InputBinding& binding, std::string_view family,
                          std::string_view padName) {
  std::string sheetName, cellName;
  if (!Binding_GlyphCell(binding, family, padName, &sheetName, &cellName)) return "";
  // Building the reference and splitting it again yields the views that prompt_sheet and the cell
  // lookup take. An unknown family has no sheet, so it returns empty.
  std::string reference = "prompts:" + sheetName + "/" + cellName;
  std::string_view s, c;
  if (!split_prompt(reference, &s, &c)) return "";
  Prompt_Atlas* sheet = prompt_sheet(s);
  if (!sheet || sheet->cells.find(c) == sheet->cells.end()) return "";
  return reference;
}
