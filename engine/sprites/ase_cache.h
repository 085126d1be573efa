#pragma once
// The table of loaded Aseprite files, kept by the resource manager.

#include <cstdint>
#include <string>
#include <unordered_map>

struct Ase_Resource;

// The table of loaded Aseprite files by path, as the resource manager keeps it.
struct Ase_Cache {
  std::unordered_map<std::string, Ase_Resource*> resources;
  // Paths whose load failed, with the file's modification time then (0 while
  // missing): reported once, tried again when the change check sees it differ.
  std::unordered_map<std::string, int64_t> failed;
};
