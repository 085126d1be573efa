// Draws the five built-in prompt sheets and the atlas text beside each PNG
// (y counted up from the bottom of the image).
//
//   make_prompt_sheets <output folder>     (needs a display for the font)
//
// Every sheet holds 64-pixel cells: first every cell Binding_GlyphCell can
// name, then the family's other prompts (whole d-pads, stick axes, the
// family's extra buttons), then the same prompts drawn as outlines and on a
// light body, in that order until the sheet has its fixed number of cells.
// Keys are key caps with their legends; pad buttons take their family's
// shapes and colours: Xbox-style and PlayStation-style face buttons in their
// four colours (PlayStation-style with its four symbols), Switch-style and
// Steam Deck-style ones in white on black, bumpers, triggers, plus-shaped
// d-pads and sticks with the pushed direction lit.

#include <raylib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input_glyphs.h"

namespace {

// Draws the input-prompt icon sheets and writes each as a PNG with an XML atlas. For each of five
// plans, it gathers the cell names that Binding_GlyphCell reports for that sheet and adds the
// plan's extras. Each name is drawn in three styles into 64-pixel cells, and the cells are packed
// into a near-square grid. Shapes are inside-tests on cell coordinates: Canvas::Paint samples each
// one 4 × 4 times per pixel and blends it over what is already there. main must open the hidden
// window and load the global legend font before any sheet is drawn, because every legend goes
// through that font.
constexpr int CELL = 64;
// Legend images are also rendered at this scale, so Canvas::Text maps one source pixel to one
// subsample.
constexpr int SUB = 4;  // subsamples per pixel side

// --- A small coverage rasteriser --------------------------------------------------

struct RGBA {
  // Straight, not premultiplied, colour in 0..1; the default is fully transparent.
  float r = 0, g = 0, b = 0, a = 0;
};

// Unpacks 0xRRGGBB into 0..1 channels, e.g. 0xFF8000 gives (1, 0.502, 0) with the given alpha.
RGBA rgb(unsigned hex, float alpha = 1) {
  return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha};
}

using Shape = std::function<bool(float x, float y)>;

// One cell, painted shape by shape with 4 × 4 samples per pixel.
struct Canvas {
  // Row-major pixels at index y * CELL + x, all transparent until painted.
  std::array<RGBA, CELL * CELL> px{};

  // Source-over blending that keeps colour unpremultiplied: the output alpha is a + d.a(1 − a),
  // and each channel is the weighted sum divided by that alpha. Painting opaque white at half
  // coverage onto an empty pixel gives a = 0.5, out = 0.5 and a white colour. Zero coverage
  // returns early and leaves the pixel untouched.
  void Blend(int x, int y, RGBA c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0) return;
    RGBA& d = px[(size_t)(y * CELL + x)];
    float out = a + d.a * (1 - a);
    // out is zero only when both alphas are zero; the guard keeps the division below from dividing
    // by zero.
    if (out <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
    d.a = out;
  }
  // Tests 16 evenly spaced points per pixel at offsets (i + 0.5) / 4, so coverage moves in steps
  // of 1/16. Every pixel of the cell is tested for every shape, so cost grows with the number of
  // shapes, not with their size.
  void Paint(const Shape& inside, RGBA c) {
    for (int y = 0; y < CELL; ++y) {
      for (int x = 0; x < CELL; ++x) {
        int hits = 0;
        for (int j = 0; j < SUB; ++j)
          for (int i = 0; i < SUB; ++i) hits += inside(x + (i + 0.5f) / SUB, y + (j + 0.5f) / SUB);
        Blend(x, y, c, (float)hits / (SUB * SUB));
      }
    }
  }
  // Text from a 4×-scale white image, centred on (cx, cy).
  void Text(const Image& text, float cx, float cy, RGBA c) {
    // Only the alpha byte (offset 3) of each 4-byte pixel is read, so the image must already be
    // R8G8B8A8; legend converts it before calling.
    const auto* src = static_cast<const unsigned char*>(text.data);
    // left and top put the image's centre at (cx, cy) in subsample units: a 40-pixel-wide image
    // centred at cx = 32 starts at 128 − 20 = 108.
    float left = cx * SUB - text.width / 2.0f, top = cy * SUB - text.height / 2.0f;
    for (int y = 0; y < CELL; ++y) {
      for (int x = 0; x < CELL; ++x) {
        int sum = 0;
        for (int j = 0; j < SUB; ++j) {
          for (int i = 0; i < SUB; ++i) {
            // Subsample (i, j) of pixel (x, y) picks one source pixel; any that fall outside the
            // image add nothing.
            int sx = (int)std::floor(x * SUB + i - left), sy = (int)std::floor(y * SUB + j - top);
            if (sx < 0 || sy < 0 || sx >= text.width || sy >= text.height) continue;
            sum += src[((size_t)sy * text.width + sx) * 4 + 3];
          }
        }
        // Up to 16 alpha bytes are summed and scaled to a 0..1 coverage for the blend.
        Blend(x, y, c, sum / (255.0f * SUB * SUB));
      }
    }
  }
  // Writes the cell into the sheet at (ox, oy), one ImageDrawPixel per pixel, each channel clamped
  // to 0..1 and rounded to a byte.
  void CopyInto(Image* sheet, int ox, int oy) const {
    for (int y = 0; y < CELL; ++y) {
      for (int x = 0; x < CELL; ++x) {
        const RGBA& p = px[(size_t)(y * CELL + x)];
        auto byte = [](float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
        ImageDrawPixel(sheet, ox + x, oy + y, Color{byte(p.r), byte(p.g), byte(p.b), byte(p.a)});
      }
    }
  }
};

// Points exactly on the edge count as inside.
Shape circle(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// The band runs from r − thick out to r, so the outer edge stays at r whatever the thickness.
Shape ring(float cx, float cy, float r, float thick) {
  return [=](float x, float y) {
    float d = std::hypot(x - cx, y - cy);
    return d <= r && d >= r - thick;
  };
}

// Signed distance to a rounded rectangle: negative inside, zero on the edge. hx and hy are the
// half-extents shrunk by r, so the corners become arcs of radius r. For the box 4..60 with r = 10:
// hx = 18, and at the centre q = (−18, −18), giving −18 − 10 = −28, i.e. 28 pixels inside.
float rounded_box_distance(float x, float y, float x0, float y0, float x1, float y1, float r) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
  float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

Shape rounded(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) { return rounded_box_distance(x, y, x0, y0, x1, y1, r) <= 0; };
}

// A band of width thick lying just inside the rounded edge.
Shape rounded_ring(float x0, float y0, float x1, float y1, float r, float thick) {
  return [=](float x, float y) {
    float d = rounded_box_distance(x, y, x0, y0, x1, y1, r);
    return d <= 0 && d >= -thick;
  };
}

// A line of width 2w between two points, with round ends.
Shape stroke(float ax, float ay, float bx, float by, float w) {
  return [=](float x, float y) {
    float dx = bx - ax, dy = by - ay;
    // t projects the point onto the segment and is clamped to 0..1, so past either end the
    // distance is to the endpoint, which gives the round caps.
    float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - ax - t * dx, y - ay - t * dy) <= w;
  };
}

// Accepts either winding: a point is inside when all three edge cross products share a sign, and
// points on an edge count as inside.
Shape triangle(float ax, float ay, float bx, float by, float cx, float cy) {
  return [=](float x, float y) {
    auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
    float s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
  };
}

// An arrow head at (cx, cy) pointing along (dx, dy), `size` long.
Shape arrow(float cx, float cy, float dx, float dy, float size) {
  // The direction is normalised, the tip sits size/2 ahead of the centre and the base size/2
  // behind, and the base half-width is 0.55 × size. arrow(32, 21, 0, −1, 11) has its tip at y =
  // 15.5 and its base at y = 26.5, with corners at x = 32 ± 6.05.
  float len = std::hypot(dx, dy);
  dx /= len, dy /= len;
  float tipX = cx + dx * size / 2, tipY = cy + dy * size / 2;
  float baseX = cx - dx * size / 2, baseY = cy - dy * size / 2;
  float nx = -dy * size * 0.55f, ny = dx * size * 0.55f;
  return triangle(tipX, tipY, baseX + nx, baseY + ny, baseX - nx, baseY - ny);
}

// --- Styles and colours -------------------------------------------------------------

enum class Style { Filled, Outline, Light };

// INK is the legend colour on dark bodies, INK_DARK the one on light bodies.
const RGBA INK = rgb(0xF4F4F4), INK_DARK = rgb(0x1E1E22);
const RGBA BODY = rgb(0x2E2E34), EDGE = rgb(0x16161A);
const RGBA BODY_LIGHT = rgb(0xEDEDED), EDGE_LIGHT = rgb(0xA6A6AC);

// Only the Light style switches to the light colours; Outline uses the same ink as Filled, drawn
// as rings instead of bodies.
struct Look {
  Style style;
  RGBA accent;  // the lit part of a d-pad, stick or mouse
  RGBA Body() const { return style == Style::Light ? BODY_LIGHT : BODY; }
  RGBA Edge() const { return style == Style::Light ? EDGE_LIGHT : EDGE; }
  RGBA Ink() const { return style == Style::Light ? INK_DARK : INK; }
  RGBA Dim() const {  // the unlit parts drawn over the body
    return style == Style::Light ? rgb(0xB8B8BE) : rgb(0x55555E);
  }
};

// Any other name, including the keyboard sheet, gets the last colour.
RGBA family_accent(const std::string& sheet) {
  if (sheet == "xbox") return rgb(0x6CC04A);
  if (sheet == "playstation") return rgb(0x4F8BE8);
  if (sheet == "switch") return rgb(0xE8404A);
  if (sheet == "steamdeck") return rgb(0x1A9FFF);
  return rgb(0xF0A030);
}

// A raised body: its rim showing below it, or a ring in the outline style.
void rounded_body(Canvas* c, float x0, float y0, float x1, float y1, float r, const Look& look) {
  if (look.style == Style::Outline) {
    c->Paint(rounded_ring(x0, y0, x1, y1, r, 3), look.Ink());
    return;
  }
  // The edge is painted first, 1.5 pixels lower, so the body painted over it leaves a rim showing
  // only along the bottom.
  c->Paint(rounded(x0, y0 + 1.5f, x1, y1 + 1.5f, r), look.Edge());
  c->Paint(rounded(x0, y0, x1, y1, r), look.Body());
}

// The circular counterpart of rounded_body, with the same rim offset and the same 3-pixel outline
// ring.
void round_body(Canvas* c, float cx, float cy, float r, const Look& look) {
  if (look.style == Style::Outline) {
    c->Paint(ring(cx, cy, r, 3), look.Ink());
    return;
  }
  c->Paint(circle(cx, cy + 1.5f, r), look.Edge());
  c->Paint(circle(cx, cy, r), look.Body());
}

// --- Text ---------------------------------------------------------------------------

Font legendFont;

// Draws a legend fitted into `width` pixels at most `size` pixels tall.
void legend(Canvas* c, const std::string& text, float cx, float cy, float size, float width, RGBA colour) {
  // Sizes are worked in subsample units. When the measured text is wider than width, the font size
  // shrinks in proportion, so the legend can end up shorter than size. Size 19 gives 76; text
  // measuring 200 against 44 × 4 = 176 becomes 76 × 176 / 200 ≈ 66.9.
  float fontSize = size * SUB;
  Vector2 measured = MeasureTextEx(legendFont, text.c_str(), fontSize, 0);
  if (measured.x > width * SUB) fontSize *= width * SUB / measured.x;
  // The text is rendered in white so that only its alpha carries the shape; the colour comes from
  // the Blend in Canvas::Text.
  Image image = ImageTextEx(legendFont, text.c_str(), fontSize, 0, WHITE);
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  // Open Sans sits a little low in its line box: lift it by a tenth.
  c->Text(image, cx, cy - fontSize / SUB * 0.06f, colour);
  // Each legend makes and frees its own image.
  UnloadImage(image);
}

// --- Keyboard and mouse ---------------------------------------------------------------

std::string key_legend(const std::string& key) {
  // Names are matched exactly and in case, before the generic rules below, so listed numpad keys
  // such as numpad_minus get a symbol instead of a stripped name.
  static const std::pair<const char*, const char*> NAMES[] = {
      {"apostrophe", "'"}, {"comma", ","}, {"minus", "-"}, {"period", "."}, {"slash_forward", "/"},
      {"slash_back", "\\"}, {"semicolon", ";"}, {"equals", "="}, {"bracket_open", "["},
      {"bracket_close", "]"}, {"tilde", "~"}, {"asterisk", "*"}, {"numpad_plus", "+"}, {"colon", ":"},
      {"quote", "\""}, {"question", "?"}, {"plus", "+"}, {"caret", "^"}, {"less", "<"}, {"greater", ">"},
      {"escape", "Esc"}, {"enter", "Enter"}, {"numpad_enter", "Enter"}, {"tab", "Tab"},
      {"backspace", "Back"}, {"insert", "Ins"}, {"delete", "Del"}, {"home", "Home"}, {"end", "End"},
      {"page_up", "PgUp"}, {"page_down", "PgDn"}, {"capslock", "Caps"}, {"scroll_lock", "ScrLk"},
      {"numlock", "NumLk"}, {"printscreen", "PrtSc"}, {"pause", "Pause"}, {"shift", "Shift"},
      {"ctrl", "Ctrl"}, {"alt", "Alt"}, {"win", "Win"}, {"space", "Space"}, {"menu", "Menu"},
      {"any", "Any"}, {"function", "Fn"}, {"command", "Cmd"}, {"option", "Opt"}, {"return", "Return"},
      {"numpad_minus", "-"}, {"numpad_period", "."}, {"numpad_slash", "/"}, {"numpad_asterisk", "*"},
      {"numpad_equals", "="},
  };
  for (const auto& [name, text] : NAMES)
    if (key == name) return text;
  // Unlisted keypad keys lose their prefix, e.g. numpad_7 becomes "7".
  if (key.rfind("numpad_", 0) == 0) return key.substr(7);
  std::string out = key;
  // Everything else is upper-cased, e.g. f13 becomes "F13".
  for (char& ch : out) ch = (char)std::toupper((unsigned char)ch);
  return out;  // letters, digits, F-keys
}

// The body is inset 2 pixels at the top and 6 at the bottom of the edge box, so the cap shows a
// thicker rim below.
void key_cap(Canvas* c, const Look& look) {
  if (look.style == Style::Outline) {
    c->Paint(rounded_ring(4, 4, 60, 60, 10, 3), look.Ink());
    return;
  }
  c->Paint(rounded(4, 4, 60, 60, 10), look.Edge());
  c->Paint(rounded(7, 6, 57, 54, 8), look.Body());
}

// Four small arrow heads at fixed places on the cap; lit arms are in ink and the rest are dimmed.
void arrow_keys(Canvas* c, const Look& look, bool up, bool down, bool left, bool right) {
  const struct {
    bool lit;
    float x, y, dx, dy;
  } arms[] = {{up, 32, 21, 0, -1}, {down, 32, 41, 0, 1}, {left, 19, 31, -1, 0}, {right, 45, 31, 1, 0}};
  for (const auto& a : arms) c->Paint(arrow(a.x, a.y, a.dx, a.dy, 11), a.lit ? look.Ink() : look.Dim());
}

// Arrow names are handled before any legend: a single arrow_ direction draws one large arrow, and
// the arrows group names draw the four-arrow layout.
void draw_key(Canvas* c, const std::string& key, const Look& look) {
  key_cap(c, look);
  const float cx = 32, cy = 30;
  if (key.rfind("arrow_", 0) == 0) {
    std::string dir = key.substr(6);
    // dx and dy come from the direction word; only left, right, up and down give a non-zero
    // component.
    float dx = dir == "left" ? -1 : dir == "right" ? 1 : 0, dy = dir == "up" ? -1 : dir == "down" ? 1 : 0;
    c->Paint(arrow(cx, cy, dx, dy, 24), look.Ink());
    return;
  }
  if (key == "arrows") return arrow_keys(c, look, true, true, true, true);
  if (key == "arrows_horizontal") return arrow_keys(c, look, false, false, true, true);
  if (key == "arrows_vertical") return arrow_keys(c, look, true, true, false, false);
  if (key == "arrows_none") return arrow_keys(c, look, false, false, false, false);
  std::string text = key_legend(key);
  if (key.rfind("numpad_", 0) == 0) {  // keypad keys carry a small mark above their legend
    legend(c, "num", cx, 16, 9, 40, look.Ink());
    legend(c, text, cx, 35, text.size() == 1 ? 22 : 14, 40, look.Ink());
    return;
  }
  // The start size depends on legend length: 1 character gives 28, 2–3 give 19, 4 give 15, longer
  // ones 12. legend then shrinks it further to fit 42 pixels.
  float size = text.size() == 1 ? 28 : text.size() <= 3 ? 19 : text.size() == 4 ? 15 : 12;
  legend(c, text, cx, cy, size, 42, look.Ink());
}

// part is the cell name after "mouse_"; an empty part draws the mouse with nothing lit except the
// dimmed wheel.
void draw_mouse(Canvas* c, const std::string& part, const Look& look) {
  const float x0 = 18, x1 = 46, y0 = 6, y1 = 58, split = 27;
  bool outline = look.style == Style::Outline;
  RGBA body = outline ? look.Ink() : look.Body();
  if (outline) c->Paint(rounded_ring(x0, y0, x1, y1, 14, 2.5f), body);
  else c->Paint(rounded(x0, y0, x1, y1, 14), body);
  // Lit parts first, then the seams over them.
  Shape top = rounded(x0, y0, x1, y1, 14);
  // Clips a shape to an axis-aligned box; it lights one button half of the body without spilling
  // past its rounded outline.
  auto within = [](Shape s, float ax, float ay, float bx, float by) {
    return [=](float x, float y) { return x >= ax && x <= bx && y >= ay && y <= by && s(x, y); };
  };
  // The two buttons split at x = 32 and end at the seam at y = 27.
  if (part == "left") c->Paint(within(top, x0, y0, 32, split), look.accent);
  if (part == "right") c->Paint(within(top, 32, y0, x1, split), look.accent);
  RGBA seam = outline ? look.Ink() : look.Edge();
  // The seams are painted after the lit halves so they stay visible over the accent.
  c->Paint(stroke(x0, split, x1, split, 1), seam);
  c->Paint(stroke(32, y0, 32, split, 1), seam);
  // Every scroll part lights the wheel; only the directional ones also add arrows to the right of
  // the body.
  bool wheelLit = part == "scroll" || part == "scroll_up" || part == "scroll_down" || part == "scroll_vertical";
  c->Paint(rounded(29, 11, 35, 22, 3), wheelLit ? look.accent : look.Dim());
  if (part == "side_back") c->Paint(rounded(14, 30, 19, 38, 2), look.accent);
  if (part == "side_forward") c->Paint(rounded(14, 20, 19, 28, 2), look.accent);
  // Marks outside the body use ink in the outline style and the family accent otherwise.
  RGBA mark = outline ? look.Ink() : look.accent;
  if (part == "scroll_up" || part == "scroll_vertical") c->Paint(arrow(54, 12, 0, -1, 9), mark);
  if (part == "scroll_down" || part == "scroll_vertical") c->Paint(arrow(54, 24, 0, 1, 9), mark);
  // "move" sets both flags and draws all four arrows.
  bool horizontal = part == "horizontal" || part == "move", vertical = part == "vertical" || part == "move";
  if (horizontal) {
    c->Paint(arrow(8, 42, -1, 0, 9), mark);
    c->Paint(arrow(56, 42, 1, 0, 9), mark);
  }
  if (vertical) {
    c->Paint(arrow(8, 12, 0, -1, 9), mark);
    c->Paint(arrow(8, 52, 0, 1, 9), mark);
  }
}

// --- Pads -------------------------------------------------------------------------------

struct FaceButton {
  std::string label;  // a letter, or a PlayStation symbol name
  RGBA colour;        // the legend's colour on the dark body
};

// The face buttons with their family colours; nil colour means white.
bool face_button(const std::string& sheet, const std::string& name, FaceButton* out) {
  // Only four names per family match. Anything else returns false so draw_pad goes on to its other
  // shapes.
  if (sheet == "xbox") {
    const std::pair<const char*, unsigned> BUTTONS[] = {
        {"button_a", 0x6CC04A}, {"button_b", 0xE0473C}, {"button_x", 0x3D8FE0}, {"button_y", 0xF2C12E}};
    for (const auto& [n, colour] : BUTTONS)
      if (name == n) return *out = {std::string(1, (char)std::toupper(n[7])), rgb(colour)}, true;
  }
  if (sheet == "playstation") {
    const std::pair<const char*, unsigned> BUTTONS[] = {{"button_cross", 0x7FA7E6},
                                                        {"button_circle", 0xE8636B},
                                                        {"button_square", 0xD787C8},
                                                        {"button_triangle", 0x3EC1A8}};
    for (const auto& [n, colour] : BUTTONS)
      if (name == n) return *out = {std::string(n + 7), rgb(colour)}, true;
  }
  // Switch-style and Steam Deck-style face buttons share white legends on a plain body.
  if (sheet == "switch" || sheet == "steamdeck") {
    for (const char* n : {"button_a", "button_b", "button_x", "button_y"})
      if (name == n) return *out = {std::string(1, (char)std::toupper(n[7])), INK}, true;
  }
  return false;
}

// Any label other than cross, circle or square draws the triangle.
void playstation_symbol(Canvas* c, const std::string& symbol, RGBA colour) {
  const float cx = 32, cy = 32, w = 2.6f;
  if (symbol == "cross") {
    c->Paint(stroke(cx - 11, cy - 11, cx + 11, cy + 11, w), colour);
    c->Paint(stroke(cx - 11, cy + 11, cx + 11, cy - 11, w), colour);
  } else if (symbol == "circle") {
    c->Paint(ring(cx, cy, 13, 2 * w), colour);
  } else if (symbol == "square") {
    c->Paint(rounded_ring(cx - 12, cy - 12, cx + 12, cy + 12, 1, 2 * w), colour);
  } else {
    const float top = cy - 14, bottom = cy + 10, half = 14;
    c->Paint(stroke(cx, top, cx - half, bottom, w), colour);
    c->Paint(stroke(cx - half, bottom, cx + half, bottom, w), colour);
    c->Paint(stroke(cx + half, bottom, cx, top, w), colour);
  }
}

// Outline draws a ring in the button colour. Light fills the body with the button colour, or the
// light body for the white families, and switches the mark to a contrasting ink. Filled draws the
// dark body with a coloured legend.
void draw_face(Canvas* c, const std::string& sheet, const FaceButton& button, const Look& look) {
  const float cx = 32, cy = 32, r = 27;
  RGBA mark = button.colour;
  if (look.style == Style::Outline) {
    c->Paint(ring(cx, cy, r, 3), mark);
  } else if (look.style == Style::Light) {
    bool white = sheet == "switch" || sheet == "steamdeck";
    c->Paint(circle(cx, cy + 1.5f, r), look.Edge());
    c->Paint(circle(cx, cy, r), white ? BODY_LIGHT : button.colour);
    mark = white ? INK_DARK : INK;
  } else {
    round_body(c, cx, cy, r, look);
  }
  // PlayStation-style labels are symbol names, so they are drawn as strokes, not text.
  if (sheet == "playstation") playstation_symbol(c, button.label, mark);
  else legend(c, button.label, cx, cy, 30, 40, mark);
}

// A shoulder button: a wide pill.
void draw_bumper(Canvas* c, const std::string& text, const Look& look) {
  rounded_body(c, 5, 17, 59, 45, 12, look);
  legend(c, text, 32, 30.5f, 19, 44, look.Ink());
}

// A trigger: rounded at the top, square below.
void draw_trigger(Canvas* c, const std::string& text, const Look& look) {
  rounded_body(c, 13, 5, 51, 57, 16, look);
  legend(c, text, 32, 32, 18, 32, look.Ink());
}

// A plus-shaped d-pad with the named arms lit.
void draw_dpad(Canvas* c, bool up, bool down, bool left, bool right, const Look& look) {
  // The plus is the union of a vertical and a horizontal bar, each 20 pixels wide (22..42) and
  // spanning 5..59.
  const float a = 22, b = 42, lo = 5, hi = 59;
  Shape plus = [=](float x, float y) { return (x >= a && x <= b && y >= lo && y <= hi) || (y >= a && y <= b && x >= lo && x <= hi); };
  if (look.style == Style::Outline) {
    Shape inner = [=](float x, float y) {
      const float t = 3;
      // The inner plus is shrunk by 3 on every side; painting plus minus inner leaves a 3-pixel
      // outline.
      return (x >= a + t && x <= b - t && y >= lo + t && y <= hi - t) || (y >= a + t && y <= b - t && x >= lo + t && x <= hi - t);
    };
    c->Paint([=](float x, float y) { return plus(x, y) && !inner(x, y); }, look.Ink());
  } else {
    c->Paint(plus, look.Body());
  }
  const struct {
    bool lit;
    float x, y, dx, dy;
  } arms[] = {{up, 32, 13, 0, -1}, {down, 32, 51, 0, 1}, {left, 13, 32, -1, 0}, {right, 51, 32, 1, 0}};
  // Each arm gets an arrow near its end, in the accent when lit and dimmed otherwise.
  for (const auto& arm : arms) c->Paint(arrow(arm.x, arm.y, arm.dx, arm.dy, 11), arm.lit ? look.accent : look.Dim());
}

// A stick seen from above with its letter, the pushed directions lit around it.
void draw_stick(Canvas* c, const std::string& side, const std::string& motion, const Look& look) {
  // "press" draws a smaller cap with two accent rings and no arrows. An empty motion draws all
  // four arrows dimmed, and "circle" lights all four and adds a ring. "horizontal" and "vertical"
  // draw all four with two lit, and a single direction draws only its own arrow.
  const float cx = 32, cy = 32;
  bool press = motion == "press";
  float r = press ? 17 : 20;
  round_body(c, cx, cy, r, look);
  c->Paint(ring(cx, cy, r - 5, 1.5f), look.style == Style::Outline ? look.Ink() : look.Dim());
  legend(c, side == "l" ? "L" : "R", cx, cy, 19, 20, look.Ink());
  if (press) {  // pressed in: rings around the cap
    c->Paint(ring(cx, cy, 29, 2.5f), look.accent);
    c->Paint(ring(cx, cy, 24, 1.5f), look.accent);
    return;
  }
  bool all = motion.empty() || motion == "circle";
  const struct {
    const char* name;
    float x, y, dx, dy;
  } arms[] = {{"up", cx, 5, 0, -1}, {"down", cx, 59, 0, 1}, {"left", 5, cy, -1, 0}, {"right", 59, cy, 1, 0}};
  for (const auto& arm : arms) {
    std::string n = arm.name;
    bool lit = n == motion || (motion == "horizontal" && (n == "left" || n == "right")) ||
               (motion == "vertical" && (n == "up" || n == "down")) || motion == "circle";
    // For a single direction such as "up", the three other arms are neither lit nor wanted, so
    // they are skipped.
    if (!lit && !all && motion != "horizontal" && motion != "vertical") continue;
    c->Paint(arrow(arm.x, arm.y, arm.dx, arm.dy, 8), lit ? look.accent : look.Dim());
  }
  if (motion == "circle") c->Paint(ring(cx, cy, 27, 1.5f), look.accent);
}

// A small pill (menu and system buttons) with a legend or an icon.
void draw_pill(Canvas* c, const std::function<void(Canvas*, RGBA)>& icon, const Look& look, bool round = false) {
  if (round) round_body(c, 32, 32, 22, look);
  else rounded_body(c, 6, 18, 58, 46, 14, look);
  icon(c, look.Ink());
}

// The closure keeps its own copy of the text and size, so it stays usable after the caller's
// string is gone.
auto text_icon(const std::string& text, float size = 11) {
  return [=](Canvas* c, RGBA ink) { legend(c, text, 32, 32, size, 42, ink); };
}

void icon_menu(Canvas* c, RGBA ink) {
  for (float y : {26.0f, 32.0f, 38.0f}) c->Paint(stroke(24, y, 40, y, 1.6f), ink);
}
void icon_view(Canvas* c, RGBA ink) {
  c->Paint(rounded_ring(22, 23, 36, 36, 2, 2), ink);
  c->Paint(rounded_ring(28, 28, 42, 41, 2, 2), ink);
}
void icon_share(Canvas* c, RGBA ink) {
  c->Paint(rounded_ring(23, 30, 41, 42, 2, 2), ink);
  c->Paint(stroke(32, 22, 32, 35, 1.6f), ink);
  c->Paint(arrow(32, 22, 0, -1, 8), ink);
}
void icon_home(Canvas* c, RGBA ink) {
  c->Paint(triangle(32, 20, 20, 31, 44, 31), ink);
  // The house body with a door cut out of its lower middle.
  c->Paint([](float x, float y) { return x >= 24 && x <= 40 && y >= 30 && y <= 42 && !(x >= 29 && x <= 35 && y >= 35); }, ink);
}
void icon_capture(Canvas* c, RGBA ink) {
  c->Paint(rounded_ring(21, 21, 43, 43, 4, 2), ink);
  c->Paint(circle(32, 32, 6), ink);
}
void icon_plus(Canvas* c, RGBA ink) {
  c->Paint(stroke(22, 32, 42, 32, 2.5f), ink);
  c->Paint(stroke(32, 22, 32, 42, 2.5f), ink);
}
void icon_minus(Canvas* c, RGBA ink) { c->Paint(stroke(22, 32, 42, 32, 2.5f), ink); }
void icon_dots(Canvas* c, RGBA ink) {
  for (float x : {24.0f, 32.0f, 40.0f}) c->Paint(circle(x, 32, 2.6f), ink);
}

// A touch pad: a wide rounded plate, pressed with a ring in its middle.
void draw_pad_plate(Canvas* c, const std::string& text, bool pressed, const Look& look, bool square) {
  // Square plates (the trackpads) are 40 × 40; the touch pad is a wide 56 × 32 plate.
  if (square) rounded_body(c, 12, 12, 52, 52, 8, look);
  else rounded_body(c, 4, 16, 60, 48, 8, look);
  if (pressed) c->Paint(ring(32, 32, 10, 2.5f), look.accent);
  // An empty text draws the plate with no legend.
  if (!text.empty()) legend(c, text, 32, 32, 16, 30, look.Ink());
}

// The PlayStation-style touch pad: pressed in, pressed on one half, tapped
// or swiped.
void draw_touchpad(Canvas* c, const std::string& action, const Look& look) {
  // action is the name after "touchpad_", or empty; an empty or unlisted action draws only the
  // plate.
  draw_pad_plate(c, "", action == "press", look, false);
  if (action == "left") c->Paint(rounded(8, 20, 30, 44, 5), look.accent);
  if (action == "right") c->Paint(rounded(34, 20, 56, 44, 5), look.accent);
  if (action == "tap") c->Paint(circle(32, 32, 5), look.accent);
  if (action == "swipe") {
    c->Paint(stroke(20, 32, 44, 32, 1.6f), look.accent);
    c->Paint(arrow(46, 32, 1, 0, 8), look.accent);
  }
}

// Tests run in order: face buttons, the dpad prefix, the stick prefix, the bumper and trigger
// tables, then the single names. A name none of them knows prints a warning and still gets a pill
// carrying the raw name, so the sheet keeps its cell count.
void draw_pad(Canvas* c, const std::string& sheet, std::string name, const Look& look) {
  FaceButton face;
  if (face_button(sheet, name, &face)) return draw_face(c, sheet, face, look);
  if (name.rfind("dpad", 0) == 0) {
    // "dpad_up" gives "up" and lights one arm; plain "dpad" lights all four. "dpad_none" lights
    // none, because "none" matches no arm.
    std::string dir = name.size() > 5 ? name.substr(5) : "";
    bool all = dir.empty();
    draw_dpad(c, all || dir == "up" || dir == "vertical", all || dir == "down" || dir == "vertical",
              all || dir == "left" || dir == "horizontal", all || dir == "right" || dir == "horizontal", look);
    return;
  }
  if (name.rfind("stick_", 0) == 0) {  // stick_l, stick_l_up, stick_l_press, ...
    // The side is the character at index 6 and the motion is everything after index 8: "stick_l"
    // gives an empty motion, "stick_l_press" gives "press".
    std::string side = name.substr(6, 1), motion = name.size() > 8 ? name.substr(8) : "";
    return draw_stick(c, side, motion, look);
  }
  // Shoulders and triggers by family.
  static const std::pair<const char*, const char*> BUMPERS[] = {
      {"lb", "LB"}, {"rb", "RB"}, {"trigger_l1", "L1"}, {"trigger_r1", "R1"}, {"button_l", "L"},
      {"button_r", "R"}, {"button_l1", "L1"}, {"button_r1", "R1"}, {"button_sl", "SL"}, {"button_sr", "SR"},
      {"button_l4", "L4"}, {"button_l5", "L5"}, {"button_r4", "R4"}, {"button_r5", "R5"}};
  static const std::pair<const char*, const char*> TRIGGERS[] = {
      {"lt", "LT"}, {"rt", "RT"}, {"trigger_l2", "L2"}, {"trigger_r2", "R2"}, {"button_zl", "ZL"},
      {"button_zr", "ZR"}, {"button_l2", "L2"}, {"button_r2", "R2"}};
  for (const auto& [n, text] : BUMPERS)
    if (name == n) return draw_bumper(c, text, look);
  for (const auto& [n, text] : TRIGGERS)
    if (name == n) return draw_trigger(c, text, look);
  // "touchpad_left" gives "left"; plain "touchpad" gives an empty action.
  if (name.rfind("touchpad", 0) == 0) return draw_touchpad(c, name == "touchpad" ? "" : name.substr(9), look);
  if (name == "button_ps") return draw_pill(c, text_icon("PS", 16), look, true);
  if (name == "trackpad_l" || name == "trackpad_r") return draw_pad_plate(c, name == "trackpad_l" ? "L" : "R", false, look, true);
  if (name == "button_view") return draw_pill(c, icon_view, look);
  if (name == "button_menu" || name == "button_options") {
    // The same button is drawn as text on the PlayStation sheet and as an icon on the others.
    if (sheet == "playstation") return draw_pill(c, text_icon("OPTIONS", 9), look);
    return draw_pill(c, icon_menu, look);
  }
  if (name == "button_share") {
    if (sheet == "playstation") return draw_pill(c, text_icon("SHARE", 10), look);
    return draw_pill(c, icon_share, look);
  }
  if (name == "button_create") return draw_pill(c, text_icon("CREATE", 10), look);
  if (name == "button_mute") return draw_pill(c, text_icon("MUTE", 11), look);
  if (name == "guide" || name == "button_guide") {
    if (sheet == "steamdeck") return draw_pill(c, text_icon("STEAM", 11), look);
    return draw_pill(c, [](Canvas* c, RGBA ink) { c->Paint(ring(32, 32, 11, 3), ink); c->Paint(circle(32, 32, 4), ink); }, look, true);
  }
  if (name == "button_quickaccess") return draw_pill(c, icon_dots, look);
  if (name == "button_home") return draw_pill(c, icon_home, look, true);
  if (name == "button_capture") return draw_pill(c, icon_capture, look, true);
  if (name == "button_plus") return draw_pill(c, icon_plus, look, true);
  if (name == "button_minus") return draw_pill(c, icon_minus, look, true);
  std::fprintf(stderr, "no drawing for %s/%s\n", sheet.c_str(), name.c_str());
  draw_pill(c, text_icon(name), look);
}

// --- The sheets ---------------------------------------------------------------------------

struct SheetPlan {
  const char* name;
  int cells;  // the fixed number of cells of the sheet
  std::vector<std::string> extras;
};

// Each family extra is prefixed with the family name unless it already starts with it, so
// "touchpad" becomes "playstation_touchpad" while "playstation5_button_mute" is kept as it is.
// Then the same twelve d-pad and stick variants are appended for every family.
std::vector<std::string> pad_extras(const std::string& p, std::vector<std::string> own) {
  std::vector<std::string> out;
  for (const std::string& e : own) out.push_back(e.rfind(p, 0) == 0 ? e : p + "_" + e);
  for (const char* e : {"dpad", "dpad_horizontal", "dpad_vertical", "dpad_none", "stick_l", "stick_r",
                        "stick_l_horizontal", "stick_l_vertical", "stick_r_horizontal", "stick_r_vertical",
                        "stick_l_circle", "stick_r_circle"})
    out.push_back(p + "_" + e);
  return out;
}

std::vector<SheetPlan> plans() {
  std::vector<std::string> keyboard;
  // Keyboard extras get the "keyboard_" prefix, while the mouse names are added as they are, since
  // draw_cell recognises them by their "mouse" start.
  for (int f = 13; f <= 24; ++f) keyboard.push_back("keyboard_f" + std::to_string(f));
  for (int d = 0; d <= 9; ++d) keyboard.push_back("keyboard_numpad_" + std::to_string(d));
  for (const char* k : {"numpad_minus", "numpad_period", "numpad_slash", "numpad_asterisk", "numpad_equals",
                        "menu", "any", "arrows", "arrows_horizontal", "arrows_vertical", "arrows_none", "colon",
                        "quote", "question", "plus", "caret", "less", "greater", "function", "command", "option",
                        "return"})
    keyboard.push_back(std::string("keyboard_") + k);
  for (const char* m : {"mouse_move", "mouse_horizontal", "mouse_vertical", "mouse_scroll_up", "mouse_scroll_down",
                        "mouse_scroll_vertical"})
    keyboard.push_back(m);
  // Each count is checked by write_sheet against three styles of the sheet's names. A count below
  // three times the names drops trailing cells of the last style, and a count above it fails the
  // sheet.
  return {
      {"keyboard", 257, keyboard},
      {"xbox", 99, pad_extras("xbox", {"button_share"})},
      {"playstation", 136,
       pad_extras("playstation", {"touchpad", "touchpad_press", "touchpad_left", "touchpad_right", "touchpad_swipe",
                                  "touchpad_tap", "button_ps", "playstation5_button_mute"})},
      {"switch", 112, pad_extras("switch", {"button_capture", "button_sl", "button_sr"})},
      {"steamdeck", 116,
       pad_extras("steamdeck", {"button_quickaccess", "trackpad_l", "trackpad_r", "button_l4", "button_l5",
                                "button_r4", "button_r5"})},
  };
}

// Asks Binding_GlyphCell about every key code 0..511, mouse buttons 0..7, each pad button, and
// both directions of each pad axis. It does this once with an empty pad name and once with
// "DualShock 4", and keeps only cells reported for this sheet. The set removes duplicates and
// sorts the names.
std::set<std::string> named_cells(const char* sheet) {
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

// The cell's drawing: the name without its sheet prefix picks the shape.
void draw_cell(Canvas* c, const std::string& sheet, const std::string& cell, Style style) {
  Look look{style, family_accent(sheet)};
  // "mouse" alone gives an empty part; "mouse_move" gives "move".
  if (cell.rfind("mouse", 0) == 0) return draw_mouse(c, cell.size() > 6 ? cell.substr(6) : "", look);
  if (cell.rfind("keyboard_", 0) == 0) return draw_key(c, cell.substr(9), look);
  // Drops everything up to the first underscore, e.g. "xbox_button_a" gives "button_a". A name
  // with no underscore is kept whole, since npos + 1 wraps to 0.
  std::string rest = cell.substr(cell.find('_') + 1);  // also drops "playstation4_"/"playstation5_"
  draw_pad(c, sheet, rest, look);
}

bool write_sheet(const std::string& folder, const SheetPlan& plan) {
  const std::string sheet = plan.name;
  std::set<std::string> required = named_cells(plan.name);
  // The base order is the sorted required names first, then extras not already required, in plan
  // order.
  std::vector<std::string> base(required.begin(), required.end());
  for (const std::string& e : plan.extras)
    if (!required.count(e)) base.push_back(e);
  struct Entry {
    std::string name, cell;
    Style style;
  };
  std::vector<Entry> entries;
  // All Filled cells come first, then the same names with "_outline", then with "_light", stopping
  // once the plan's count is reached.
  for (Style style : {Style::Filled, Style::Outline, Style::Light}) {
    const char* suffix = style == Style::Outline ? "_outline" : style == Style::Light ? "_light" : "";
    for (const std::string& cell : base) {
      // The break leaves only the inner loop; later styles then break at once because the count is
      // already met.
      if ((int)entries.size() == plan.cells) break;
      entries.push_back({cell + suffix, cell, style});
    }
  }
  // A mismatch writes no files for this sheet and returns false.
  if ((int)entries.size() != plan.cells) {
    std::fprintf(stderr, "%s: %zu cells drawn, %d wanted\n", plan.name, entries.size(), plan.cells);
    return false;
  }
  // The grid is ceil(√n) columns and enough rows to fit: 257 cells give 17 columns and 16 rows,
  // i.e. 1088 × 1024; 99 cells give 10 × 10, i.e. 640 × 640.
  int columns = (int)std::ceil(std::sqrt((double)entries.size()));
  int rows = ((int)entries.size() + columns - 1) / columns;
  int width = columns * CELL, height = rows * CELL;
  // The transparent background leaves unused cells in the last row empty.
  Image image = GenImageColor(width, height, BLANK);
  std::string atlas = "<TextureAtlas imagePath=\"" + sheet + ".png\">\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    // Cells fill left to right, then top to bottom.
    int x = (int)(i % columns) * CELL, y = (int)(i / columns) * CELL;
    Canvas canvas;
    draw_cell(&canvas, sheet, entries[i].cell, entries[i].style);
    canvas.CopyInto(&image, x, y);
    char element[256];
    std::snprintf(element, sizeof element, "  <SubTexture name=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n",
                  entries[i].name.c_str(), x, height - y - CELL, CELL, CELL);
    atlas += element;
  }
  atlas += "</TextureAtlas>\n";
  std::string path = folder + "/" + sheet;
  // Because of the short-circuit, the XML is not written when the PNG export fails.
  bool ok = ExportImage(image, (path + ".png").c_str()) && SaveFileText((path + ".xml").c_str(), atlas.c_str());
  UnloadImage(image);
  // The summary line is printed whether or not the files were written.
  std::printf("%s: %zu cells, %dx%d\n", plan.name, entries.size(), width, height);
  return ok;
}

}  // namespace

// Exits with 2 on a wrong argument count, and with 1 when the font fails to load or any sheet
// fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_prompt_sheets <output folder>\n");
    return 2;
  }
  // The window stays hidden; it only gives raylib the context the font loading needs.
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  SetTraceLogLevel(LOG_WARNING);
  InitWindow(64, 64, "prompt sheets");
  // A font with no glyphs is treated as a load failure.
  legendFont = LoadFontEx(TOVEK_PROMPT_FONT, 128, nullptr, 0);
  if (legendFont.glyphCount == 0) {
    std::fprintf(stderr, "cannot load the legend font %s\n", TOVEK_PROMPT_FONT);
    CloseWindow();
    return 1;
  }
  SetTextureFilter(legendFont.texture, TEXTURE_FILTER_BILINEAR);
  bool ok = true;
  // Putting write_sheet before && makes every sheet get attempted even after an earlier one has
  // failed.
  for (const SheetPlan& plan : plans()) ok = write_sheet(argv[1], plan) && ok;
  UnloadFont(legendFont);
  CloseWindow();
  return ok ? 0 : 1;
}
