/*
 * Formats printf-style text into a std::string. It writes into a 512-byte stack buffer first, and
 * makes a second pass into an exact-sized string only when the result is longer.
 */
#include "engine/base/text_format.h"

#include <cstdio>

std::string Text_VFormat(const char* format, va_list args) {
  va_list copy;
  // vsnprintf consumes the list it is given, and args is needed again for the second pass.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if ((size_t)n < sizeof small) return std::string(small, (size_t)n);
  std::string out((size_t)n, '\0');
  std::vsnprintf(out.data(), (size_t)n + 1, format, args);
  return out;
}

std::string Text_Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = Text_VFormat(format, args);
  va_end(args);
  return out;
}
