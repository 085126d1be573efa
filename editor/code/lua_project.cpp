#include "editor/code/lua_project.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "editor/code/code_docs.h"
#include "editor/code/lua_project_stub.h"
#include "editor/code/lua_project_types.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"

namespace {

constexpr std::string_view DEFINITIONS = ".tovek/definitions";
// The folder name projects of the engine's former name carry.
constexpr std::string_view FORMER_DEFINITIONS = ".qiv/definitions";

constexpr std::string_view LUARC =
    "{\n"
    "  \"$schema\": \"https://json.schemastore.org/luarc.json\",\n"
    "  \"runtime.version\": \"Lua 5.4\",\n"
    "  \"workspace.library\": [\".tovek/definitions\"],\n"
    "  \"workspace.checkThirdParty\": false,\n"
    "  \"completion.callSnippet\": \"Replace\",\n"
    "  \"diagnostics.globals\": [\"Engine\", \"Input\", \"Audio\", \"Camera\", \"Physics\", \"Scene\", \"Log\", "
    "\"Project\", \"Tween\", \"Save\", \"Navigation\", \"Locale\", \"tr\"]\n"
    "}\n";

// Whether the file at `path` holds exactly `bytes`.
bool holds(const std::string& path, std::string_view bytes) {
  size_t size = 0;
  const int fd = File_OpenRegular(path, &size);
  if (fd < 0) return false;
  bool same = false;
  if (size == bytes.size()) {
    std::string text(size + 1, '\0');  // one byte more: a file that grew reads long
    same = File_ReadUpTo(fd, text.data(), text.size()) == int64_t(size) && std::string_view(text.data(), size) == bytes;
  }
  ::close(fd);
  return same;
}

}  // namespace

std::string_view Lua_LuarcText() { return LUARC; }

bool write_if_changed(const std::string& path, std::string_view bytes) {
  if (holds(path, bytes)) return true;
  std::error_code ec;
  std::filesystem::create_directories(Path_Dir(path), ec);
  std::string error;
  return File_WriteAtomic(path, bytes, &error);
}

std::string Lua_ProjectFolder(const EditorState* state) {
  std::string folder = state->projectDir;
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return {};
  if (folder.front() != '/') {
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (!ec) folder = absolute.lexically_normal().string();
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Lua_ProjectSetup(EditorState* state) {
  const std::string project = Lua_ProjectFolder(state);
  if (project.empty()) return {};
  const std::string definitions = Path_Join(project, DEFINITIONS);
  write_if_changed(Path_Join(definitions, "engine_api.lua"), LuaStub_EngineApi());

  const std::string editorApi = Path_Join(definitions, "editor_api.lua");
  std::error_code ec;
  if (std::filesystem::is_directory(Path_Join(project, "plugins"), ec)) {
    write_if_changed(editorApi, LuaStub_EditorApi());
  } else if (File_IsRegular(editorApi)) {
    std::filesystem::remove(editorApi, ec);
  }

  // A settings file that names the definitions folder is the editor's; any
  // other is the developer's own.
  const std::string luarc = Path_Join(project, ".luarc.json");
  std::string text;
  if (!File_ReadAll(luarc, &text)) write_if_changed(luarc, LUARC);
  else if (text != LUARC && (text.find(DEFINITIONS) != std::string::npos ||
                             text.find(FORMER_DEFINITIONS) != std::string::npos))
    write_if_changed(luarc, LUARC);

  Lua_WriteProjectTypes(state);
  return definitions;
}

void Lua_WriteProjectTypes(EditorState* state) {
  const std::string project = Lua_ProjectFolder(state);
  if (project.empty()) return;
  const std::string path = Path_Join(project, std::string(DEFINITIONS) + "/project_types.lua");
  const std::string text = Lua_ProjectTypesText(state);
  if (holds(path, text)) return;
  if (!write_if_changed(path, text)) return;
  GlobalCode.lsp.watched_file_changed(path);
}
