#pragma once
// 128-bit identifiers: random version-4 UUIDs and their text form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct UUID {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const UUID&) const = default;
};

struct UUIDHash {
  size_t operator()(const UUID& id) const noexcept;
};

// A fresh random version-4, variant-1 UUID. The generator is seeded once per
// thread from operating-system randomness.
UUID UUID_NewV4();
// Sets the version-4 and variant-1 bits of 16 random bytes.
UUID UUID_FromRandomBytes(std::array<uint8_t, 16> bytes);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string UUID_ToString(const UUID& id);
// Reads the text form (either case); false when the text is not one.
bool UUID_Parse(std::string_view text, UUID* out);
inline bool UUID_IsNil(const UUID& id) { return id == UUID{}; }

// Fills a buffer from the operating system's random source. False when the
// source failed.
bool OS_RandomBytes(void* out, size_t size);
