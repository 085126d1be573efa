/*
 * Parses and orders version texts. Version_Split drops a leading "v", cuts the pre-release after
 * the first dash and reads up to three dot-separated integers. Version_Compare orders two texts by
 * major, minor and patch, then by their pre-release identifiers. The integers go through
 * read_integer, which accepts a sign and base prefixes and stops at the first unusable character.
 * A malformed part therefore reads as a partial or zero value rather than failing.
 */
#include "engine/base/version.h"

#include <charconv>
#include <vector>

namespace {

// An integer with an optional sign and base prefix (0b, 0o, 0d, 0z, 0x), read
// up to the first character that is not a digit of the base.
int64_t read_integer(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    switch (s[1]) {
      case 'b': base = 2; break;
      case 'o': base = 8; break;
      case 'd': base = 10; break;
      case 'z': base = 12; break;
      case 'x': base = 16; break;
      default: break;
    }
    // A leading 0 followed by any other character keeps base 10 and keeps that 0, so "012" reads
    // as 12.
    if (base != 10 || s[1] == 'd') s.remove_prefix(2);
  }
  uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
    else break;
    // Letters are digits only below the base. In base 12, 'a' and 'b' are 10 and 11, while 'c'
    // ends the number.
    if (digit >= base) break;
    value = value * (uint64_t)base + (uint64_t)digit;  // wraps like the text asks for
  }
  return negative ? -(int64_t)value : (int64_t)value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    // When no dot is found, dot - start wraps and substr takes the rest of the text. An empty text
    // gives one empty part, and "1..2" gives an empty middle part.
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool numeric(std::string_view s, uint64_t* value) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *value);
  // Only a part made entirely of decimal digits that fits in 64 bits counts as numeric. "01"
  // passes; "1a" and any sign do not.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

Version_Parts Version_Split(std::string_view text) {
  Version_Parts v;
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  size_t dash = text.find('-');
  // The dash is searched after the "v" is removed, so "1.2.3-rc.1" gives core "1.2.3" and
  // pre-release "rc.1". "1.2.3-" gives an empty pre-release, which compares like none.
  std::string_view core = text.substr(0, dash);
  if (dash != std::string_view::npos) v.preRelease = text.substr(dash + 1);
  std::vector<std::string_view> parts = split_dots(core);
  if (parts.size() > 0) v.major = read_integer(parts[0]);
  if (parts.size() > 1) v.minor = read_integer(parts[1]);
  if (parts.size() > 2) v.patch = read_integer(parts[2]);
  return v;
}

int Version_Compare(std::string_view a, std::string_view b) {
  Version_Parts x = Version_Split(a), y = Version_Split(b);
  if (x.major != y.major) return x.major < y.major ? -1 : 1;
  if (x.minor != y.minor) return x.minor < y.minor ? -1 : 1;
  if (x.patch != y.patch) return x.patch < y.patch ? -1 : 1;
  // A version without a pre-release ranks above one with it, so "1.0.0" is greater than
  // "1.0.0-rc".
  if (x.preRelease == y.preRelease) return 0;
  if (x.preRelease.empty()) return 1;
  if (y.preRelease.empty()) return -1;
  std::vector<std::string_view> p = split_dots(x.preRelease), q = split_dots(y.preRelease);
  size_t n = std::min(p.size(), q.size());
  for (size_t i = 0; i < n; ++i) {
    uint64_t u = 0, w = 0;
    bool pn = numeric(p[i], &u), qn = numeric(q[i], &w);
    if (pn && qn) {
      if (u != w) return u < w ? -1 : 1;
    } else if (pn != qn) {
      // Numeric identifiers rank below alphanumeric ones.
      return pn ? -1 : 1;
    } else {
      // Non-numeric identifiers compare by bytes, so "Beta" sorts before "alpha".
      int c = p[i].compare(q[i]);
      if (c != 0) return c < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers match, the longer list ranks higher: "rc" comes before "rc.1".
  if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
  return 0;
}
