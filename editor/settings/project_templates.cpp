/*
 * Creates new project folders, either by writing fixed scene, script and project.json texts or by
 * copying a template folder, and lists the templates on offer. Templates_List gathers two built-in
 * entries, the resource template folders read by Templates_ReadFolder and the demo folder, then
 * orders them. Project_CreateFromEntry picks the path. An entry with no folder goes to
 * Project_CreateFromTemplate. An entry with a folder goes through template_copy, where
 * copy_would_overwrite checks the whole tree before copy_tree writes anything, and then the copied
 * project.json is rewritten with the new name. Both paths refuse when the target already holds a
 * project.json.
 */
#include "editor/settings/project_templates.h"

#include <algorithm>
#include <filesystem>
#include <memory_resource>

#include "editor/shell/resources.h"
#include "engine/base/json.h"
#include "engine/base/json_tree.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// Written to scripts/play_button.lua by the Menu template. The menu scene's PlayButton node names
// that same path as its script, and the handler changes to the scene called main.
const char* const TEMPLATE_PLAY_BUTTON_LUA =
    "---@class PlayButton\n"
    "local PlayButton = {}\n"
    "\n"
    "-- The button's \"clicked\" event.\n"
    "function PlayButton:on_clicked()\n"
    "    Scene.change_scene(\"main\", { transition = \"fade\", duration = 0.4 })\n"
    "end\n"
    "\n"
    "return PlayButton\n";

namespace {

// Spliced verbatim into the root children array of every built-in scene, so it must stay one
// complete JSON object.
constexpr const char* CAMERA_NODE =
    "{\"type\": \"CameraNode\", \"name\": \"Camera\", \"position\": [640, 360], \"properties\": {\"isCurrent\": true}}";
// These paths are relative to the project folder and serve twice: as file paths for write_file and
// as the scene entries stored in project.json.
constexpr const char* MAIN_SCENE = "scenes/main.scene.json";
constexpr const char* MENU_SCENE = "scenes/menu.scene.json";
constexpr const char* PLAY_BUTTON = "scripts/play_button.lua";

// Matches the template.json icon name exactly. An unknown or empty name gets the glyph at the end,
// which is the same glyph the Empty built-in uses.
const char* icon_for(std::string_view name) {
  static const std::pair<const char*, const char*> ICONS[] = {
      {"rocket", "\uF135"},      {"dungeon", "\uF6D9"},      {"gamepad", "\uF11B"},
      {"jet-fighter", "\uF0FB"}, {"puzzle-piece", "\uF12E"}, {"person-running", "\uF70C"}};
  for (const auto& [key, glyph] : ICONS)
    if (name == key) return glyph;
  return "\uF15B";
}

// Missing parent folders are created before the atomic write. A failure to create them is not
// reported here; it surfaces as a failed write. The write's error text is dropped, so callers only
// see false.
bool write_file(const std::string& folder, const std::string& rel, const std::string& text) {
  const std::string path = Path_Join(folder, rel);
  std::error_code ec;
  fs::create_directories(Path_Dir(path), ec);
  std::string error;
  return File_WriteAtomic(path, text, &error);
}

// The files a copy of `source` would write below `destination` that exist
// already.
bool copy_would_overwrite(const fs::path& source, const fs::path& destination);

// Matched against a single path component at every depth, so a nested template.json is skipped
// too. copy_would_overwrite and copy_tree both call this, so the check and the copy walk the same
// entries.
bool skipped_in_copy(const std::string& name) {
  static const char* const SKIP[] = {"template.json", "preview.png", ".qiv", ".tovek",
                                     ".editor_settings.ini", ".luarc.json", ".DS_Store"};
  return std::any_of(std::begin(SKIP), std::end(SKIP), [&](const char* s) { return name == s; });
}

// Walks the entries copy_tree would copy and returns true at the first clash. A file clashes when
// its target exists in any form. A folder clashes only when its target exists and is not a folder;
// an existing folder is searched recursively instead. A source that cannot be listed gives an
// empty walk, and so false.
bool copy_would_overwrite(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(source, ec)) {
    const std::string name = e.path().filename().string();
    if (skipped_in_copy(name)) continue;
    const fs::path target = destination / name;
    if (e.is_directory(ec)) {
      if (fs::exists(target, ec) && !fs::is_directory(target, ec)) return true;
      if (copy_would_overwrite(e.path(), target)) return true;
    } else if (fs::exists(target, ec)) {
      return true;
    }
  }
  return false;
}

// Recursive copy that returns false at the first failure and leaves whatever was already copied in
// place. It does no clash checks of its own; template_copy runs copy_would_overwrite before it.
bool copy_tree(const std::string& source, const std::string& destination) {
  std::error_code ec;
  // An existing destination passes, because create_directories sets the error code only on a real
  // failure.
  fs::create_directories(destination, ec);
  if (ec) return false;
  fs::directory_iterator it(source, ec);
  if (ec) return false;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (skipped_in_copy(name)) continue;
    const std::string target = Path_Join(destination, name);
    if (e.is_directory(ec)) {
      if (!copy_tree(e.path().string(), target)) return false;
      continue;
    }
    std::string bytes, error;
    if (!File_ReadAll(e.path().string(), &bytes) || !File_WriteAtomic(target, bytes, &error)) return false;
  }
  return true;
}

}  // namespace

// Empty gives a root holding only the camera. Any other value (Menu) also adds a centred text
// node.
std::string template_main_scene(Project_Template templ) {
  if (templ == Project_Template::Empty) {
    return std::string("{\"name\": \"main\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [") +
           CAMERA_NODE + "]}}";
  }
  return std::string("{\"name\": \"main\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [\n  ") +
         CAMERA_NODE +
         ",\n  {\"type\": \"TextNode\", \"name\": \"Hello\", \"position\": [640, 360], \"properties\": {\"text\": "
         "\"The game starts here\", \"fontSize\": 40, \"centered\": true}}\n]}}";
}

// The project name is the only variable part. It goes through Json_WriteValue as a text value
// instead of being pasted in raw. The button's script path must match PLAY_BUTTON, which is where
// Project_CreateFromTemplate writes the Lua.
std::string template_menu_scene(const std::string& name) {
  return std::string("{\"name\": \"menu\", \"background\": [18, 20, 30, 255], \"root\": {\"type\": \"Node\", "
                     "\"name\": \"root\", \"children\": [\n  ") +
         CAMERA_NODE +
         ",\n  {\"type\": \"TextNode\", \"name\": \"Title\", \"position\": [640, 260], \"properties\": {\"text\": " +
         Json_WriteValue(JsonTree::Text(name)) +
         ", \"fontSize\": 64, \"centered\": true}},\n  {\"type\": \"UIButtonNode\", \"name\": \"PlayButton\", "
         "\"position\": [560, 380], \"layer\": 7, \"properties\": {\"text\": \"Play\", \"size\": [160, 48]}, "
         "\"script\": {\"path\": \"scripts/play_button.lua\"}}\n]}}";
}

// Each subfolder with a readable template.json whose root is an object becomes one entry, appended
// to out. Folders without that file, unreadable files and non-object JSON are skipped silently. A
// folder that cannot be listed adds nothing.
void Templates_ReadFolder(const std::string& folder, std::vector<Template_Entry>* out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_entry& e : it) {
    if (!e.is_directory(ec)) continue;
    std::string text;
    if (!File_ReadAll((e.path() / "template.json").string(), &text)) continue;
    // Each file gets a fresh arena. The parsed tree and the string_views taken from it live in
    // this buffer, so every value is copied into a std::string before the iteration ends.
    std::pmr::monotonic_buffer_resource memory;
    const JsonValue* root = Json_Parse(text, &memory);
    if (root == nullptr || root->kind != JsonKind::Object) continue;
    Template_Entry entry;
    std::string_view s;
    // A missing or empty name falls back to the folder's own name; for example,
    // templates/platformer gives platformer.
    entry.name = Json_GetString(root, "name", &s) && !s.empty() ? std::string(s) : e.path().filename().string();
    if (Json_GetString(root, "description", &s)) entry.description = std::string(s);
    double order = 0;
    // The value is truncated toward zero, so 2.9 sorts as 2. A missing order keeps the default 0.
    if (Json_GetNumber(root, "order", &order)) entry.order = int(order);
    entry.sample = Json_GetString(root, "kind", &s) && s == "sample";
    entry.icon = icon_for(Json_GetString(root, "icon", &s) ? s : std::string_view());
    entry.folder = e.path().string();
    if (File_IsRegular((e.path() / "preview.png").string())) entry.preview = (e.path() / "preview.png").string();
    out->push_back(std::move(entry));
  }
}

// The order of steps matters. Resource entries are read first; a copy of the demo among them is
// removed and the demo is re-added with fixed text; sorting comes last so the fixed orders -10, -9
// and 100 take effect.
std::vector<Template_Entry> Templates_List() {
  std::vector<Template_Entry> out;
  // Negative orders put the built-ins ahead of resource templates whose order is 0 or more. Their
  // empty folder sends Project_CreateFromEntry to the built-in writer.
  out.push_back({"Empty", "\uF15B", "A scene with a camera.", -10, Project_Template::Empty, "", "", false});
  out.push_back({"Menu", "\uF25A", "A title screen whose Play button opens the game scene.", -9,
                 Project_Template::Menu, "", "", false});
  Templates_ReadFolder(Resource_Path({"templates"}), &out);
  // With editorResources.checkout set, the demo is looked for under assets; otherwise it is looked
  // for under templates. Only one of the two places is checked.
  const std::string demo =
      editorResources.checkout ? Resource_Path({"assets", "demo_project"}) : Resource_Path({"templates", "demo_project"});
  std::error_code ec;
  if (fs::is_directory(demo, ec)) {
    // A copy of the demo among the resource templates is the same sample.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const Template_Entry& e) {
                               // equivalent compares the actual folders, so a differently spelled
                               // path to the demo still matches. When the comparison fails with an
                               // error, the entry is kept.
                               return !e.folder.empty() && fs::equivalent(e.folder, demo, ec);
                             }),
              out.end());
    const std::string preview = Path_Join(demo, "preview.png");
    // Its folder is set, so creating from it copies the demo and the Empty templ is never used.
    out.push_back({"Asteroids (sample)", "\uF135",
                   "The demo: a space shooter using most of the engine - physics, particles, lighting, state "
                   "machines, components, scripts.",
                   100, Project_Template::Empty, demo, File_IsRegular(preview) ? preview : "", true});
  }
  // stable_sort keeps read order among equal orders; for example, two resource templates both at
  // order 0 stay in directory order. Samples go after every non-sample, whatever their order.
  std::stable_sort(out.begin(), out.end(), [](const Template_Entry& a, const Template_Entry& b) {
    if (a.sample != b.sample) return !a.sample;
    return a.order < b.order;
  });
  return out;
}

// All the checks run before any folder or file is created, so a refusal leaves the folder
// untouched. project.json is written last, so a failed scene or script write returns false before
// any project.json exists.
bool Project_CreateFromTemplate(const std::string& folder, const std::string& name, Project_Template templ) {
  if (File_IsRegular(Path_Join(folder, "project.json"))) return false;
  const bool menu = templ == Project_Template::Menu;
  // Nothing a template writes may replace a file that is there.
  for (const char* rel : {MAIN_SCENE, MENU_SCENE, PLAY_BUTTON}) {
    // Empty writes only the main scene, so only that path is checked; Menu checks all three paths.
    if ((menu || std::string_view(rel) == MAIN_SCENE) && Path_Exists(Path_Join(folder, rel))) return false;
  }
  std::error_code ec;
  for (const char* sub : {"scenes", "scripts", "textures", "audio", "components", "levels"})
    fs::create_directories(Path_Join(folder, sub), ec);
  // Parsing an empty object gives the config whatever values the parser sets for missing keys; the
  // fields below then override them.
  ProjectConfig config;
  Project_ParseConfig("{}", &config);
  config.name = name;
  config.title = name;
  config.initial_scene = MAIN_SCENE;
  config.gravity = {0, 980};
  config.scenes = {MAIN_SCENE};
  // Menu makes the menu scene the initial one and lists both scenes. The Lua is written before the
  // scene that refers to it.
  if (menu) {
    config.initial_scene = MENU_SCENE;
    config.scenes = {MENU_SCENE, MAIN_SCENE};
    if (!write_file(folder, PLAY_BUTTON, TEMPLATE_PLAY_BUTTON_LUA)) return false;
    if (!write_file(folder, MENU_SCENE, template_menu_scene(name))) return false;
  }
  if (!write_file(folder, MAIN_SCENE, template_main_scene(templ))) return false;
  return write_file(folder, "project.json", Project_SerializeToJSON(&config));
}

// Runs in two passes: the full check comes first, so a clash anywhere in the tree refuses before a
// single file is copied.
bool template_copy(const std::string& source, const std::string& destination) {
  if (copy_would_overwrite(source, destination)) return false;
  return copy_tree(source, destination);
}

bool Project_CreateFromEntry(const Template_Entry& entry, const std::string& name, const std::string& folder) {
  if (entry.folder.empty()) return Project_CreateFromTemplate(folder, name, entry.templ);
  if (File_IsRegular(Path_Join(folder, "project.json"))) return false;
  if (!template_copy(entry.folder, folder)) return false;
  std::string text;
  ProjectConfig config;
  if (!File_ReadAll(Path_Join(folder, "project.json"), &text) || !Project_ParseConfig(text, &config)) return false;
  config.name = name;
  config.title = name;
  return write_file(folder, "project.json", Project_SerializeToJSON(&config));
}
