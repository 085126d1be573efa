#pragma once
// What the tile drawing benchmarks share: a sheet of 16 x 16 tiles and the
// diagonal scroll of the view.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <raylib.h>

// A 256 x 256 sheet of 16 x 16 tiles, each a different colour with a
// half-transparent square inside.
inline Image TileBench_SheetImage() {
  constexpr int TILE = 16, COLUMNS = 16;
  Image image = GenImageColor(COLUMNS * TILE, COLUMNS * TILE, BLANK);
  for (int t = 0; t < COLUMNS * COLUMNS; ++t) {
    int x = t % COLUMNS * TILE, y = t / COLUMNS * TILE;
    ImageDrawRectangle(&image, x, y, TILE, TILE, Color{(unsigned char)(t * 7), (unsigned char)(t * 13), 180, 255});
    ImageDrawRectangle(&image, x + 4, y + 4, 8, 8, Color{255, 255, 255, 120});
  }
  return image;
}

// The view's centre in frame i: `speed` pixels a frame to the right and half
// that down, wrapping inside a world of `worldW` x `worldH` pixels.
inline Vector2 TileBench_ScrollAt(int64_t i, float speed, float worldW, float worldH, float viewW, float viewH) {
  float span = worldW - viewW, spanY = worldH - viewH;
  return Vector2{viewW / 2.0f + std::fmod((float)i * speed, span),
                 viewH / 2.0f + std::fmod((float)i * speed * 0.5f, spanY)};
}

// One frame of the reference drawing: the tiles of a `cells` x `cells` grid
// of 16 px tiles that meet a `viewW` x `viewH` view centred on `centre`, one
// DrawTexturePro each; `tileAt(column, row)` gives the sheet tile, below 0
// for none.
template <typename TileAt>
void TileBench_PlainFrame(Texture2D sheet, Vector2 centre, int cells, float viewW, float viewH, TileAt tileAt) {
  constexpr int TILE = 16, COLUMNS = 16;
  Camera2D view{Vector2{viewW / 2.0f, viewH / 2.0f}, centre, 0, 1};
  int c0 = std::max(0, (int)std::floor((centre.x - viewW / 2.0f) / TILE));
  int r0 = std::max(0, (int)std::floor((centre.y - viewH / 2.0f) / TILE));
  int c1 = std::min(cells, (int)std::ceil((centre.x + viewW / 2.0f) / TILE));
  int r1 = std::min(cells, (int)std::ceil((centre.y + viewH / 2.0f) / TILE));
  BeginDrawing();
  ClearBackground(BLACK);
  BeginMode2D(view);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      int t = tileAt(c, r);
      if (t < 0) continue;
      Rectangle source{(float)(t % COLUMNS * TILE), (float)(t / COLUMNS * TILE), TILE, TILE};
      DrawTexturePro(sheet, source, Rectangle{(float)(c * TILE), (float)(r * TILE), TILE, TILE}, Vector2{0, 0}, 0,
                     WHITE);
    }
  }
  EndMode2D();
  EndDrawing();
}
