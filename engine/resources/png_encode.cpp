/*
 * Encodes tightly packed RGBA rows to PNG with two calls to libpng's memory writer: the first,
 * with no buffer, learns the size; the second fills a string of that size, trimmed to the bytes
 * written.
 */
#include "engine/resources/png_encode.h"

#include <png.h>

std::string Png_EncodeRgba(const uint8_t* rgba, int width, int height, bool fast) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  if (fast) image.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  bytes.resize(size);
  return bytes;
}
