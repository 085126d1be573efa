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

// The address of the settings file's schema, and the one earlier editors wrote.
constexpr std::string_view SCHEMA = "https://json.schemastore.org/luarc.json";
constexpr std::string_view FORMER_SCHEMA = "https://raw.githubusercontent.com/LuaLS/vscode-lua/master/setting/schema.json";

std::string luarc_text(std::string_view schema, std::string_view definitions) {
  std::string text = "{\n  \"$schema\": \"";
  text.append(schema).append("\",\n  \"runtime.version\": \"Lua 5.4\",\n  \"workspace.library\": [\"");
  text.append(definitions);
  text +=
      "\"],\n"
      "  \"workspace.checkThirdParty\": false,\n"
      "  \"completion.callSnippet\": \"Replace\",\n"
      "  \"diagnostics.globals\": [\"Engine\", \"Input\", \"Audio\", \"Camera\", \"Physics\", \"Scene\", \"Log\", "
      "\"Project\", \"Tween\", \"Save\", \"Navigation\", \"Locale\", \"tr\"]\n"
      "}\n";
  return text;
}

const std::string& luarc() {
  static const std::string text = luarc_text(SCHEMA, DEFINITIONS);
  return text;
}

// Whether `text` is a settings file the editor wrote (this version or an
// earlier one, in this product's definitions folder or the former one). Any
// other text is the developer's, a copy of ours they changed included.
bool editor_wrote(std::string_view text) {
  for (std::string_view schema : {SCHEMA, FORMER_SCHEMA})
    for (std::string_view folder : {DEFINITIONS, FORMER_DEFINITIONS})
      if (text == luarc_text(schema, folder)) return true;
  return false;
}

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

std::string_view Lua_LuarcText() { return luarc(); }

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

  // The settings file is replaced only when it is missing or exactly as an
  // editor wrote it: a key the developer added keeps the file theirs.
  const std::string settings = Path_Join(project, ".luarc.json");
  std::string text;
  if (!File_ReadAll(settings, &text) || (text != luarc() && editor_wrote(text))) write_if_changed(settings, luarc());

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
