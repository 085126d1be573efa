#pragma once
// New projects from templates: the two built-in templates written from fixed
// texts (Empty, Menu), template folders shipped in the resource folder and
// the demo project, which are copied. Creation never writes into a folder
// that already holds a project, nor over any file a template would write.

#include <string>
#include <vector>

enum class Project_Template : int { Empty = 0, Menu = 1 };

struct Template_Entry {
  std::string name;
  std::string icon;  // one icon-font glyph
  std::string description;
  int order = 0;
  Project_Template templ = Project_Template::Empty;  // used when `folder` is empty
  std::string folder;   // a template folder to copy
  std::string preview;  // its "preview.png", or empty
  bool sample = false;
};

// The entries the welcome window offers: the built-in ones, the resource
// folder's "templates" folders with a "template.json" object, and the demo
// project; non-samples first, each group by ascending order.
std::vector<Template_Entry> Templates_List();
// The entries read from one folder of template folders (what Templates_List
// reads from the resource folder).
void Templates_ReadFolder(const std::string& folder, std::vector<Template_Entry>* out);
// Writes a built-in template into `folder`: the six folders, its scenes and
// scripts and project.json. False, with nothing written, when the folder
// holds a project.json or any file the template writes; false when a write
// fails.
bool Project_CreateFromTemplate(const std::string& folder, const std::string& name, Project_Template templ);
// Copies a template folder's content (not its template.json, preview.png or
// editor files) into `destination`, refusing before anything is copied when
// a file to be written already exists there.
bool template_copy(const std::string& source, const std::string& destination);
// Creates a project from an entry: its built-in template, or a copy of its
// folder with the project's name and window title set.
bool Project_CreateFromEntry(const Template_Entry& entry, const std::string& name, const std::string& folder);

// The texts of the built-in templates' files.
std::string template_main_scene(Project_Template templ);
std::string template_menu_scene(const std::string& name);
extern const char* const TEMPLATE_PLAY_BUTTON_LUA;
