#pragma once
// The simplified export's level description and IntGrid CSV text.

#include <cstdint>
#include <memory_resource>
#include <string>

struct LdtkJson;
struct Ldtk_Doc;
struct Ldtk_DocLayer;

// The level's "data.json" object, made in the allocator.
LdtkJson* Ldtk_Doc_SimplifiedJson(const Ldtk_Doc* doc, int64_t level, std::pmr::memory_resource* allocator);
// Rows of "v,v", each ending "," but the last, each with a line feed.
std::string ldtk_simplified_csv(const Ldtk_DocLayer& layer);
