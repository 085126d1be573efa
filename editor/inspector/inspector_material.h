#pragma once
// The inspector's "Material" section: a drawing node's shader (none, a
// built-in effect or a project GLSL file), its blend mode and one row per
// parameter the shader declares, plus New Shader (a file made from a
// template named after the node) and Edit Shader. It edits the primary node
// only. Main thread only.

#include <string>
#include <string_view>

struct EditorState;
struct Node;

// The text shown for a shader: "None" for no shader, "Flash (built-in)" for
// "builtin:flash", any other path as it is.
std::string shader_label(std::string_view shader);
// The new shader's text: the template with every "$NAME$" replaced by `name`.
std::string Shader_TemplateText(std::string_view name);
// Writes a new shader "shaders/<base>.fs" (or the first free
// "shaders/<base>_<n>.fs" from n = 2) into the project from the template,
// opens it in the code editor and gives its project-relative path; empty
// (with an error line in the console) when it cannot be written.
std::string Editor_NewShader(EditorState* state, std::string_view base);
// The section, for a node other than the root that draws or has a material.
void Inspector_Material(EditorState* state, Node* node);
