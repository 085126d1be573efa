#pragma once
// The child side of the first-load benchmark: the engine benchmark program
// started with one of these modes and a file path loads (or parses with
// RapidJSON) the file once, prints "seconds KiB-per-node" and exits.

inline constexpr char SCENE_FIRST_LOAD[] = "--scene-first-load";
inline constexpr char SCENE_FIRST_PARSE_RAPIDJSON[] = "--scene-first-parse-rapidjson";

int SceneLoadBench_ChildMain(const char* mode, const char* path);
