// Draws the demo project's images (run by the build into the build tree's
// copy of the demo project).
#include <raylib.h>

#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  // Exit code 2 means no folder was given, and 1 means a write failed.
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo_images <images folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  SetTraceLogLevel(LOG_WARNING);

  Image sky = GenImageGradientLinear(1280, 720, 0, Color{18, 22, 48, 255}, Color{70, 40, 90, 255});
  // Star i sits at x = 7919·i mod 1280 and y = 104729·i mod 720, with alpha from 120 to 254; i = 1
  // gives (239, 329) at alpha 157.
  for (int i = 0; i < 180; ++i) {  // stars at fixed pseudo-random places
    int x = (i * 7919) % 1280, y = (i * 104729) % 720;
    ImageDrawPixel(&sky, x, y, Color{255, 255, 230, (unsigned char)(120 + (i * 37) % 135)});
  }
  Image ship = GenImageColor(96, 48, BLANK);
  // The left edge runs to a tip at the middle of the right side, so the ship points right, with an
  // orange block over its rear.
  ImageDrawTriangle(&ship, Vector2{0, 0}, Vector2{0, 48}, Vector2{96, 24}, Color{220, 230, 250, 255});
  ImageDrawRectangle(&ship, 8, 18, 30, 12, Color{250, 120, 60, 255});
  Image planet = GenImageColor(256, 256, BLANK);
  ImageDrawCircle(&planet, 128, 128, 120, Color{70, 150, 210, 255});
  ImageDrawCircle(&planet, 90, 100, 40, Color{90, 190, 110, 255});
  ImageDrawCircle(&planet, 170, 170, 30, Color{90, 190, 110, 255});

  // The exports short-circuit, so a failed sky leaves the ship and planet unwritten; all three
  // images are freed either way.
  bool ok = ExportImage(sky, (dir + "/sky.png").c_str()) && ExportImage(ship, (dir + "/ship.png").c_str()) &&
            ExportImage(planet, (dir + "/planet.png").c_str());
  UnloadImage(sky);
  UnloadImage(ship);
  UnloadImage(planet);
  if (!ok) std::fprintf(stderr, "demo_images: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
