// Script modules: finding, compiling and keeping a script's table, and the
// exported properties its `properties` field declares.

#include <lua.hpp>

#include "engine/project/asset_manager.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/base/numbers.h"
#include "engine/script/script_fs.h"
#include "engine/script/script_manager.h"
#include "engine/project/asset_manager.h"
#include "engine/lua54/lua_args.h"
#include "engine/lua54/lua_json.h"
#include "engine/script/script_values.h"
#include "engine/osx/files.h"

namespace {

// The registry key for a module's table. push_module and ScriptManager_AddModuleTable both build
// it from the normalized path, so the same path always names the same registry slot.
std::string module_key(std::string_view path) {
  std::string key = "__Engine_Module_";
  key.append(path);
  return key;
}

// Trailing slashes are dropped so project_relative can require exactly one '/' after the prefix.
// Without a game the result is empty, and callers then skip every project-folder lookup.
std::string project_dir(const ScriptManager* manager) {
  if (!manager->game) return {};
  std::string dir = manager->game->assetManager.projectDir;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

// A path inside the project folder becomes project-relative.
std::string project_relative(const std::string& dir, const std::string& path) {
  // Example: with dir "/p/game", the path "/p/game/a.lua" gives "a.lua". "/p/gamex/a.lua" is kept
  // whole because the byte after the prefix must be '/'. A path equal to dir is kept too, since it
  // must be longer.
  if (!dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/') {
    return path.substr(dir.size() + 1);
  }
  return path;
}

std::optional<std::string> read_source(const ScriptManager* manager, const std::string& path) {
  if (manager->game) {
    std::string dir = project_dir(manager);
    std::string rel = project_relative(dir, path);
    // The open package first, then the project folder.
    std::string text;
    if (AssetManager_ReadFileBytes(&manager->game->assetManager, rel, &text)) return text;
    // The project-relative path is tried in the open package and then under the project folder. A
    // path outside the project stays absolute and is passed on unchanged.
    if (!dir.empty() && File_ReadAll(Path_Join(dir, rel), &text)) return text;
  }
  // Reached with no game, or when neither game source had the file. The virtual file system gets
  // the path as given, not the project-relative one.
  return ScriptVFS_Load(path);
}

// Keeps the first candidate that is a regular file, in this order: the project folder, the path as
// given, then under "assets/scripts/" and "scripts/". When none exists, diskPath stays empty.
void find_disk_path(const ScriptManager* manager, ScriptModule* module) {
  std::vector<std::string> candidates;
  std::string dir = project_dir(manager);
  if (!dir.empty()) candidates.push_back(Path_Join(dir, project_relative(dir, module->path)));
  candidates.push_back(module->path);
  candidates.push_back("assets/scripts/" + module->path);
  candidates.push_back("scripts/" + module->path);
  module->diskPath.clear();
  module->modTime = 0;
  for (const std::string& c : candidates) {
    if (File_IsRegular(c, &module->modTime)) {
      module->diskPath = c;
      return;
    }
  }
}

// The value of a field as text: strings, and numbers as their text.
bool field_text(lua_State* L, int table, const char* field, std::string* out) {
  lua_getfield(L, table, field);
  std::string_view text;
  bool ok = Lua_TextArg(L, -1, &text);
  if (ok) out->assign(text);
  lua_pop(L, 1);
  return ok;
}

// Unlike field_text, only real strings count, so a number is not converted. On false, `out` keeps
// its old value, which leaves group, tooltip and elem empty when the field is absent.
bool field_string(lua_State* L, int table, const char* field, std::string* out) {
  lua_getfield(L, table, field);
  bool ok = lua_type(L, -1) == LUA_TSTRING;
  if (ok) out->assign(lua_tostring(L, -1));
  lua_pop(L, 1);
  return ok;
}

// Reads slots 1..count with raw access, and a missing or non-number slot becomes 0. Example: a
// color default {1, 0.5} gives {1, 0.5, 0, 0}.
void read_elements(lua_State* L, int table, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    lua_rawgeti(L, table, i + 1);
    out[i] = lua_type(L, -1) == LUA_TNUMBER ? Float_Narrow(lua_tonumber(L, -1)) : 0.0f;
    lua_pop(L, 1);
  }
}

// One accepted spelling of a property's "type" field. It holds the value type the word maps to,
// whether the word itself is kept as the property's assetKind, and whether it turns the slider on.
struct TypeWord {
  const char* word;
  ScriptPropertyType type;
  bool assetKind;
  bool slider;
};

// Several words share one type. "range" is a Float with slider set, and every word from "enum" on
// is a String whose word becomes assetKind. An unknown or missing word leaves ScriptProperty's own
// default type.
const TypeWord TYPE_WORDS[] = {
    {"float", ScriptPropertyType::Float, false, false},     {"number", ScriptPropertyType::Float, false, false},
    {"int", ScriptPropertyType::Int, false, false},         {"integer", ScriptPropertyType::Int, false, false},
    {"string", ScriptPropertyType::String, false, false},   {"bool", ScriptPropertyType::Boolean, false, false},
    {"boolean", ScriptPropertyType::Boolean, false, false}, {"color", ScriptPropertyType::Color, false, false},
    {"vector2", ScriptPropertyType::Vector2, false, false}, {"vec2", ScriptPropertyType::Vector2, false, false},
    {"range", ScriptPropertyType::Float, false, true},      {"enum", ScriptPropertyType::String, true, false},
    {"array", ScriptPropertyType::String, true, false},     {"curve", ScriptPropertyType::String, true, false},
    {"gradient", ScriptPropertyType::String, true, false},  {"texture", ScriptPropertyType::String, true, false},
    {"audio", ScriptPropertyType::String, true, false},     {"scene", ScriptPropertyType::String, true, false},
    {"script", ScriptPropertyType::String, true, false},    {"component", ScriptPropertyType::String, true, false},
    {"level", ScriptPropertyType::String, true, false},     {"file", ScriptPropertyType::String, true, false},
    {"node", ScriptPropertyType::String, true, false},
};

// Expects the entry table at the absolute index `entry`. Every field it pushes is popped again, so
// the stack ends as it began, which Script_ParseProperties needs for lua_next.
ScriptProperty parse_property(lua_State* L, int entry, std::string_view name) {
  ScriptProperty p;
  p.name = std::string(name);
  std::string word;
  if (field_text(L, entry, "type", &word)) {
    for (const TypeWord& t : TYPE_WORDS) {
      if (word == t.word) {
        p.type = t.type;
        if (t.assetKind) p.assetKind = word;
        p.slider = t.slider;
        break;
      }
    }
  }
  ScriptValue& d = p.defaultVal;
  d.type = p.type;
  lua_getfield(L, entry, "default");
  // The default's absolute index is kept because read_elements pushes above it while reading.
  int def = lua_gettop(L);
  switch (p.type) {
    // A missing or non-numeric default gives 0 here and in the Int case, since lua_tonumberx and
    // lua_tointegerx return 0 when they cannot convert.
    case ScriptPropertyType::Float: d.valFloat = Float_Narrow(lua_tonumberx(L, def, nullptr)); break;
    case ScriptPropertyType::Int: d.valInt = lua_tointegerx(L, def, nullptr); break;
    case ScriptPropertyType::Boolean: d.valBool = lua_toboolean(L, def); break;
    case ScriptPropertyType::Color:
      if (lua_istable(L, def)) read_elements(L, def, d.valColor, 4);
      break;
    case ScriptPropertyType::Vector2:
      if (lua_istable(L, def)) read_elements(L, def, d.valVec2, 2);
      break;
    case ScriptPropertyType::String:
      // These kinds store their default as JSON text. When the default is not a table, or its JSON
      // comes out empty, the fixed text for that kind is used instead.
      if (p.assetKind == "array" || p.assetKind == "curve" || p.assetKind == "gradient") {
        std::string json = lua_istable(L, def) ? Lua_ToJSON(L, def, Lua_JsonWrite{}) : std::string();
        if (!json.empty()) {
          d.valString = json;
        } else if (p.assetKind == "array") {
          d.valString = "[]";
        } else if (p.assetKind == "curve") {
          d.valString = "[[0, 0], [1, 1]]";
        } else {
          d.valString = "[[0, 1, 1, 1, 1], [1, 1, 1, 1, 1]]";
        }
      } else if (lua_type(L, def) == LUA_TSTRING || lua_type(L, def) == LUA_TNUMBER) {
        // A number default is converted to its text here. Any other type leaves valString as
        // ScriptValue set it.
        d.valString = lua_tostring(L, def);
      }
      break;
  }
  lua_pop(L, 1);
  // min and max are set only when the field converts to a number, which includes numeric strings.
  // Otherwise they keep ScriptProperty's defaults.
  for (auto [field, out] : {std::pair{"min", &p.min}, std::pair{"max", &p.max}}) {
    lua_getfield(L, entry, field);
    int isNumber = 0;
    lua_Number n = lua_tonumberx(L, -1, &isNumber);
    if (isNumber) *out = (float)n;
    lua_pop(L, 1);
  }
  // lua_getfield pushes even when "values" is absent, so the pop after this block runs in both
  // cases. Entries are taken in order 1..#values, and those that are neither strings nor numbers
  // are skipped.
  if (lua_getfield(L, entry, "values") == LUA_TTABLE) {
    lua_Integer n = (lua_Integer)lua_rawlen(L, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) p.values.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  // An enum without a usable default starts at its first listed value.
  if (p.assetKind == "enum" && d.valString.empty() && !p.values.empty()) d.valString = p.values.front();
  field_string(L, entry, "of", &p.elem);
  if (p.assetKind == "array" && p.elem.empty()) p.elem = "string";
  field_string(L, entry, "group", &p.group);
  field_string(L, entry, "tooltip", &p.tooltip);
  // A truthy "slider" field can turn the slider on, but it cannot turn off the one "range" sets.
  lua_getfield(L, entry, "slider");
  if (lua_toboolean(L, -1)) p.slider = true;
  lua_pop(L, 1);
  field_text(L, entry, "label", &p.label);
  return p;
}

// A null manager means the global scriptManager. When that is null too,
// ScriptManager_Init(nullptr, nullptr) runs and the global is returned. A given manager that is
// not ready is initialized in place, and a failed init gives null.
ScriptManager* ready_manager(ScriptManager* manager) {
  if (!manager) manager = scriptManager;
  if (!manager) {
    if (!ScriptManager_Init(nullptr, nullptr)) return nullptr;
    return scriptManager;
  }
  if (!manager->isReady && !ScriptManager_Init(manager, nullptr)) return nullptr;
  return manager;
}

}  // namespace

// Only surrounding whitespace and one leading "./" are removed: " ./a/b.lua " becomes "a/b.lua",
// but "././a.lua" becomes "./a.lua". The module map and the registry keys both use this form.
std::string Script_NormalizePath(std::string_view path) {
  while (!path.empty() && std::isspace((unsigned char)path.front())) path.remove_prefix(1);
  while (!path.empty() && std::isspace((unsigned char)path.back())) path.remove_suffix(1);
  if (path.starts_with("./")) path.remove_prefix(2);
  return std::string(path);
}

// Only string keys with table values become properties. lua_next visits them in no set order, so
// the result need not follow declaration order. The stack is reset to its height on entry.
std::vector<ScriptProperty> Script_ParseProperties(lua_State* L, int tableIndex) {
  std::vector<ScriptProperty> out;
  int top = lua_gettop(L);
  // Made absolute before anything is pushed, so a relative index such as -1 still names the module
  // table.
  tableIndex = lua_absindex(L, tableIndex);
  if (lua_type(L, tableIndex) == LUA_TTABLE && lua_getfield(L, tableIndex, "properties") == LUA_TTABLE) {
    int props = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, props)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
        size_t len = 0;
        const char* key = lua_tolstring(L, -2, &len);  // a string key: no conversion happens
        out.push_back(parse_property(L, lua_gettop(L), std::string_view(key, len)));
      }
      lua_pop(L, 1);
    }
  }
  lua_settop(L, top);
  return out;
}

// A linear search that returns the first property with the name. The pointer points into
// module->properties and lasts until ScriptManager_AddModuleTable reassigns that vector.
const ScriptProperty* ScriptModule_FindProperty(const ScriptModule* module, std::string_view name) {
  if (!module) return nullptr;
  for (const ScriptProperty& p : module->properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Pushes nil when no module was added under this normalized path. The raw path is not normalized
// here.
void push_module(lua_State* L, std::string_view path) {
  lua_getfield(L, LUA_REGISTRYINDEX, module_key(path).c_str());
}

// A module already in the map is returned without reading the file again. Otherwise the source is
// compiled with chunk name "@path", so messages name the file, and run with one result. That
// result is then registered. Every failure resets the stack to its height on entry.
ScriptModule* ScriptManager_LoadModule(std::string_view rawPath, ScriptManager* manager) {
  manager = ready_manager(manager);
  if (!manager) return nullptr;
  std::string path = Script_NormalizePath(rawPath);
  if (auto it = manager->modules.find(path); it != manager->modules.end()) return it->second;
  std::optional<std::string> text = read_source(manager, path);
  if (!text) {
    Log_Error("[ScriptManager] Failed to find script file: %s", path.c_str());
    return nullptr;
  }
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  std::string chunk = "@" + path;
  if (luaL_loadbufferx(L, text->data(), text->size(), chunk.c_str(), nullptr) != LUA_OK) {
    Script_Problem(SCRIPT_ERROR, "[ScriptManager] Syntax error compiling '%s': %s", path.c_str(), lua_tostring(L, -1));
    lua_settop(L, top);
    return nullptr;
  }
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
    Script_Problem(SCRIPT_ERROR, "[ScriptManager] Runtime error loading '%s': %s", path.c_str(), lua_tostring(L, -1));
    lua_settop(L, top);
    return nullptr;
  }
  // A non-table result, such as nil from a script that returns nothing, becomes an empty table so
  // the module still registers, with no properties.
  if (!lua_istable(L, -1)) {
    Log_Warning("[ScriptManager] Script '%s' did not return a table (got %s). Wrapping in empty table.", path.c_str(),
                luaL_typename(L, -1));
    lua_pop(L, 1);
    lua_newtable(L);
  }
  ScriptModule* module = ScriptManager_AddModuleTable(manager, path);
  find_disk_path(manager, module);
  lua_settop(L, top);
  return module;
}

// Precondition: the module table is on top of manager->L, and it is popped before return. A copy
// is stored in the registry so the original stays for property parsing. An existing ScriptModule
// for the path is reused, so pointers handed out earlier stay valid and see the new properties.
ScriptModule* ScriptManager_AddModuleTable(ScriptManager* manager, std::string_view rawPath) {
  lua_State* L = manager->L;
  std::string path = Script_NormalizePath(rawPath);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, module_key(path).c_str());
  ScriptModule*& module = manager->modules[path];
  if (!module) module = new ScriptModule();
  module->path = path;
  module->isLoaded = true;
  module->properties = Script_ParseProperties(L, -1);
  lua_pop(L, 1);
  return module;
}

// The manager is the argument, else the instance's own, else the global one. The result is the
// property's assetKind, which is empty for plain value types and for every miss.
std::string script_prop_kind(ScriptInstance* instance, std::string_view name, ScriptManager* manager) {
  if (!instance) return "";
  if (!manager) manager = instance->scriptManager ? instance->scriptManager : scriptManager;
  if (!manager) return "";
  auto it = manager->modules.find(instance->modulePath);
  if (it == manager->modules.end()) return "";
  const ScriptProperty* p = ScriptModule_FindProperty(it->second, name);
  return p ? p->assetKind : "";
}
