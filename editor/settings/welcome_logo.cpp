/*
 * Builds the logo pixel by pixel in a raylib image. Each pixel centre is measured against distance
 * shapes: a rounded tile with a top-to-bottom colour gradient, a "T" made of two rounded bars, and
 * a diamond. Each coverage value from 0 to 1 blends its colour over the layers below it. Every
 * coordinate is a fraction of size, so each size gives the same picture.
 */
#include "editor/settings/welcome_logo.h"

#include <algorithm>
#include <cmath>

namespace {

// Coverage of a pixel centre by a rounded rectangle (1 inside, 0 outside,
// a one-pixel soft edge).
float rounded_rect(float x, float y, float x0, float y0, float x1, float y1, float r) {
  // Clamping the point into the rectangle shrunk by r finds the nearest core point; the distance
  // to it minus r is the signed edge distance, so with r = 10 a point 10.5 from the core has d =
  // 0.5 and coverage 0.
  const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  const float d = std::hypot(x - cx, y - cy) - r;
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

Color blend(Color under, Color over, float a) {
  auto mix = [a](unsigned char u, unsigned char o) { return (unsigned char)std::lround(u + (o - u) * a); };
  const float alpha = under.a / 255.0f + a * (1 - under.a / 255.0f);
  return Color{mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b),
               (unsigned char)std::lround(alpha * 255)};
}

}  // namespace

Image Welcome_LogoImage(int size) {
  Image image = GenImageColor(size, size, BLANK);
  auto* pixels = static_cast<Color*>(image.data);
  const float s = float(size);
  const Color top{92, 148, 255, 255}, bottom{56, 86, 214, 255}, white{245, 248, 255, 255}, gold{255, 196, 64, 255};
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      const float x = px + 0.5f, y = py + 0.5f;
      Color c = BLANK;
      const float tile = rounded_rect(x, y, s * 0.04f, s * 0.04f, s * 0.96f, s * 0.96f, s * 0.2f);
      if (tile > 0) {
        const float t = y / s;
        Color g{(unsigned char)(top.r + (bottom.r - top.r) * t), (unsigned char)(top.g + (bottom.g - top.g) * t),
                (unsigned char)(top.b + (bottom.b - top.b) * t), 255};
        c = blend(BLANK, g, tile);
      }
      // The letter: a bar and a stem.
      const float bar = rounded_rect(x, y, s * 0.24f, s * 0.26f, s * 0.76f, s * 0.40f, s * 0.05f);
      const float stem = rounded_rect(x, y, s * 0.43f, s * 0.30f, s * 0.57f, s * 0.78f, s * 0.05f);
      const float letter = std::max(bar, stem);
      if (letter > 0) c = blend(c, white, letter);
      // The diamond on the bar's right end.
      const float d = std::fabs(x - s * 0.70f) + std::fabs(y - s * 0.62f);
      // The diamond is the set where |dx| + |dy| stays within 9% of the size, with the same
      // half-pixel soft edge.
      const float diamond = std::clamp(s * 0.09f - d + 0.5f, 0.0f, 1.0f);
      if (diamond > 0) c = blend(c, gold, diamond);
      pixels[py * size + px] = c;
    }
  }
  return image;
}
