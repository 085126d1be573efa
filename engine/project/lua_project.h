#pragma once
// The Lua `Project` table: loading and packing projects, the current scene as
// JSON, and the project's files (a folder or an open package).

struct lua_State;

// Project.load(path): opens a project folder or package for the game.
int lua_project_load(lua_State* L);
// Project.export_tovek(folder, output) (also `export_qiv`): packs a folder.
int lua_project_export_tovek(lua_State* L);
// Project.serialize_scene(): the current scene as JSON text ("{}" without one).
int lua_project_serialize_scene(lua_State* L);
// Project.read_file(path): the file's bytes, all of them, or nil.
int lua_project_read_file(lua_State* L);
// Project.has_file(path): whether the package or the disk holds the path.
int lua_project_has_file(lua_State* L);
