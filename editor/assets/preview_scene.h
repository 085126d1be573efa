#pragma once
// The Preview panel's Scene tab (the viewport scene's metrics and node
// table) and Script tab (a script as a module: the project's input actions,
// its exported properties, where the project uses it and its source). The
// files a script's references are read from are cached by modification time,
// so a frame costs a folder listing and a stat per file. Main thread only.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Node;

// One place a script is used.
struct Script_Ref {
  std::string source;     // "Active Scene", "Scene File" or "Component"
  std::string container;  // the scene's name, or the file's name
  std::string nodeName;
  std::string nodeType;
  bool live = false;
  Node* node = nullptr;  // the live node
};

// Every use of the script whose file name is `scriptName` (a substring test):
// live nodes of the viewport scene, nodes of the files in "scenes", and
// component files in "components" that mention it.
std::vector<Script_Ref> Preview_ScriptRefs(EditorState* state, std::string_view scriptName);
// The references of one scene file's text (parents before children).
void find_script_refs_in_json_node(std::string_view sceneText, const std::string& container,
                                   std::string_view scriptName, std::vector<Script_Ref>* refs);
// How many files the reference cache read from disk so far (tests).
int64_t Preview_RefFileReads();

void PreviewScene_Render(EditorState* state);
void PreviewScript_Render(EditorState* state);
