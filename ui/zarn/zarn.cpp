#include "ui/zarn/zarn.h"

#include <cstdio>

namespace zarn {

bool read_font_file(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = true;
  uint8_t buffer[65536];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    out.insert(out.end(), buffer, buffer + n);
    if (n < sizeof buffer) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok) out.clear();
  return ok;
}

}  // namespace zarn
