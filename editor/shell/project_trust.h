#pragma once
// Scripts of a project the user has not trusted yet run in the editor's
// hosted game without process, debug and outside-file access: os.execute,
// os.exit, io.popen, debug and C library loading are removed, the file
// functions (io.open, io.lines, io.input, io.output, loadfile, dofile,
// os.remove, os.rename) refuse paths outside the project folder, and
// `require` loads no module file from outside it. The player is not affected.

#include <string>

struct lua_State;

void Trust_RestrictScripts(lua_State* L, const std::string& projectDir);
// Whether a path (relative ones against the working directory) lies inside
// the folder, after resolving "..", and symbolic links where they exist.
bool Trust_PathInside(const std::string& path, const std::string& folder);
// The path made absolute (against the working directory), with "..", and
// symbolic links where they exist, resolved; empty when it cannot be made
// absolute.
std::string Trust_ResolvedPath(const std::string& path);
