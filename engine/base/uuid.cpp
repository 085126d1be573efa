/*
 * Makes random version-4 UUIDs from a per-thread xoshiro256** generator seeded by getrandom. It
 * also converts them to and from the 36-character hyphenated text and hashes them for unordered
 * containers. UUID_NewV4 draws two 64-bit words and copies them in host byte order into the 16
 * bytes. UUID_FromRandomBytes then sets the version and variant bits.
 */
#include "engine/base/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "lib/text/hex.h"

bool OS_RandomBytes(void* out, size_t size) {
  uint8_t* bytes = static_cast<uint8_t*>(out);
  // getrandom may fill less than asked for or be interrupted by a signal, so the loop retries
  // until the whole buffer is filled. Any other error gives false.
  while (size > 0) {
    ssize_t n = getrandom(bytes, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= (size_t)n;
  }
  return true;
}

namespace {

// xoshiro256**: fast, and seeded from the operating system per thread.
struct Generator {
  uint64_t s[4];
  Generator() {
    if (!OS_RandomBytes(s, sizeof s)) {
      // Without a random source, mix the clock and the thread id so that two
      // runs still differ; identities only need to be unique, not secret.
      uint64_t t = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
      uint64_t h = std::hash<std::thread::id>{}(std::this_thread::get_id());
      for (int i = 0; i < 4; ++i) s[i] = splitmix(t + h * (uint64_t)(i + 1));
    }
    // An all-zero state would make xoshiro produce zeros forever, so one word is forced to be
    // nonzero.
    if (!(s[0] | s[1] | s[2] | s[3])) s[0] = 1;
  }
  static uint64_t splitmix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
  }
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t next() {
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
};

}  // namespace

size_t UUIDHash::operator()(const UUID& id) const noexcept {
  uint64_t a, b;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  // Folds the two halves into one word and scrambles it with splitmix, so identities that differ
  // in few bits still spread over the buckets.
  return (size_t)Generator::splitmix(a ^ (b * 0x9e3779b97f4a7c15ull));
}

UUID UUID_FromRandomBytes(std::array<uint8_t, 16> bytes) {
  // The high nibble of byte 6 becomes 4 (the version) and the top two bits of byte 8 become 10
  // (the variant). Example: 0xFF at byte 6 becomes 0x4F.
  bytes[6] = (uint8_t)((bytes[6] & 0x0F) | 0x40);
  bytes[8] = (uint8_t)((bytes[8] & 0x3F) | 0x80);
  return UUID{bytes};
}

UUID UUID_NewV4() {
  thread_local Generator gen;
  std::array<uint8_t, 16> bytes;
  uint64_t a = gen.next(), b = gen.next();
  std::memcpy(bytes.data(), &a, 8);
  std::memcpy(bytes.data() + 8, &b, 8);
  return UUID_FromRandomBytes(bytes);
}

std::string UUID_ToString(const UUID& id) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[id.bytes[i] >> 4]);
    out.push_back(digits[id.bytes[i] & 15]);
  }
  return out;
}

bool UUID_Parse(std::string_view text, UUID* out) {
  // 36 is 32 hex digits plus 4 hyphens. Checking the length first keeps every text[at] and text[at
  // + 1] in range.
  if (text.size() != 36) return false;
  UUID id;
  size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at] != '-') return false;
      ++at;
    }
    int hi = Hex_Value(text[at]), lo = Hex_Value(text[at + 1]);
    if (hi < 0 || lo < 0) return false;
    id.bytes[i] = (uint8_t)(hi << 4 | lo);
    at += 2;
  }
  *out = id;
  return true;
}
