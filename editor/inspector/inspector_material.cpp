/*
 * Draws the inspector's Material section: a shader combo (None, built-in effects, project shader
 * files), a blend mode, one row per shader uniform and a button to edit or create a shader. A
 * material is created only by the calls that set a shader, a blend or a parameter; removing the
 * shader clears its parameters. New shaders are written under "shaders/" from a GLSL template
 * whose comments describe the hints that parameter rows come from. Each row can replace the node's
 * material, so Inspector_Material fetches it again before every row that reads it.
 */
#include "editor/inspector/inspector_material.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <imgui.h>

#include "editor/code/code_docs.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/scene/scene_history.h"
#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/osx/files.h"
#include "engine/render/material.h"

namespace fs = std::filesystem;

namespace {

// One array element per line of the template; Shader_TemplateText joins them with "\n" and
// substitutes the shader name wherever $NAME$ appears.
constexpr const char* MATERIAL_TEMPLATE[] = {
    "#version 330",
    "// $NAME$: a fragment shader for a node's Material (Inspector > Material).",
    "// Every uniform below becomes a parameter in the Inspector; hints after //:",
    "//   color                 edit a vec4 as a colour",
    "//   range <min> <max>     a slider",
    "//   default <x> [y z w]   the value until it's edited",
    "// \"time\" is set automatically (seconds). Lua: node:set_shader_param(name, ...).",
    "",
    "in vec2 fragTexCoord;       // texture coordinate of this pixel",
    "in vec4 fragColor;          // the node's tint",
    "uniform sampler2D texture0; // the node's texture",
    "uniform vec4 colDiffuse;",
    "out vec4 finalColor;",
    "",
    "uniform float time;",
    "uniform vec4 tint_color; // color default 1 0.8 0.4 1",
    "uniform float strength;  // range 0 1 default 0.5",
    "",
    "void main() {",
    "    vec4 c = texture(texture0, fragTexCoord) * colDiffuse * fragColor;",
    "    float pulse = 0.5 + 0.5 * sin(time * 4.0);",
    "    finalColor = vec4(mix(c.rgb, c.rgb * tint_color.rgb, strength * pulse), c.a);",
    "}",
};

// Null while no game is loaded; shader lookups and parameter reads take it as is.
GameContext* context_of(EditorState* state) { return state->game ? &state->game->gameContext : nullptr; }

// The built-in effects offered, in table order (the pass-through shader is
// the engine's own and not offered).
std::vector<std::string_view> builtin_shaders() {
  std::vector<std::string_view> names;
  for (std::string_view name : Shader_BuiltinNames())
    if (name != "builtin:passthrough") names.push_back(name);
  return names;
}

void set_shader(EditorState* state, Node* node, std::string_view path) {
  Editor_RecordUndo(state, "Set shader");
  Material_SetShader(node, path);
}

void pick(EditorState* state, Node* node, std::string_view path, std::string_view current) {
  const bool selected = path == current;
  // Clicking the entry that is already chosen changes nothing and records no undo step.
  if (ImGui::Selectable(shader_label(path).c_str(), selected) && !selected) set_shader(state, node, path);
  // The empty path is registered as "pick:None".
  Drive_Item("pick:" + std::string(path.empty() ? "None" : path));
}

void shader_row(EditorState* state, Node* node, Node_Material* material) {
  const std::string_view current = material ? material->shader : std::string_view();
  UI_PropLabel("Shader");
  ImGui::SetNextItemWidth(field_width());
  if (ImGui::BeginCombo("##shader", shader_label(current).c_str())) {
    pick(state, node, "", current);
    ImGui::SeparatorText("Built-in");
    for (std::string_view name : builtin_shaders()) pick(state, node, name, current);
    const std::vector<std::string_view> files = Editor_ListProjectFiles(state, "", {".fs", ".glsl", ".frag"});
    if (!files.empty()) {
      ImGui::SeparatorText("Project");
      for (std::string_view file : files) pick(state, node, file, current);
    }
    ImGui::EndCombo();
  }
  Drive_Item("insp.material.shader");
  // Removing the shader also drops its parameter values, since they belong to the old shader's
  // uniforms.
  if (field_reset("insp.material.shader", !current.empty())) {
    Editor_RecordUndo(state, "Remove shader");
    Material_SetShader(node, "");
    if (Node_Material* m = Node_GetMaterial(node)) m->params.clear();
  }
}

void blend_row(EditorState* state, Node* node, Node_Material* material) {
  // The index of each name is cast straight to Material_Blend, so this list must keep the enum's
  // order.
  static const std::vector<std::string> BLENDS = {"Alpha",      "Additive",        "Multiply",
                                                  "Add Colors", "Subtract Colors", "Premultiplied"};
  const Material_Blend blend = material ? material->blend : Material_Blend::Alpha;
  UI_PropLabel("Blend");
  ImGui::SetNextItemWidth(field_width());
  bool changed = false;
  const int chosen = UI_Combo("insp.material.blend", int(blend), BLENDS, false, &changed);
  if (changed) {
    Editor_RecordUndo(state, "Blend mode");
    // A blend change creates a material if the node has none. The reset only edits an existing
    // material, and it is shown only while the blend differs from Alpha.
    if (Node_Material* m = Node_EnsureMaterial(node)) m->blend = Material_Blend(chosen);
  }
  if (field_reset("insp.material.blend", blend != Material_Blend::Alpha)) {
    Editor_RecordUndo(state, "Blend mode");
    if (Node_Material* m = Node_GetMaterial(node)) m->blend = Material_Blend::Alpha;
  }
}

bool has_param(const Node_Material* material, std::string_view name) {
  // A null material has no parameters.
  return material && std::any_of(material->params.begin(), material->params.end(),
                                 [&](const Material_Param& p) { return p.name == name; });
}

void param_row(EditorState* state, Node* node, const Shader_Param& param) {
  // Pushing the parameter name as an id keeps the shared "##v" widget id unique on each row.
  ImGui::PushID(param.name.c_str());
  UI_PropLabel(pretty_name(param.name));
  float value[4];
  std::string_view texture;
  // Fills `value` and `texture` with the parameter's current or default values before the widgets
  // edit them.
  Material_GetParam(node, param.name, context_of(state), value, &texture);
  const std::string id = "insp.material.param:" + param.name;
  ImGui::SetNextItemWidth(field_width());
  bool changed = false;
  switch (param.kind) {
    case Shader_Param_Kind::ParamFloat:
      changed = param.hasRange ? ImGui::SliderFloat("##v", value, param.range[0], param.range[1], "%.3g")
                               : ImGui::DragFloat("##v", value, 0.01f, 0, 0, "%.3g");
      break;
    case Shader_Param_Kind::ParamVec2: changed = ImGui::DragFloat2("##v", value, 0.01f, 0, 0, "%.3f"); break;
    case Shader_Param_Kind::ParamVec3:
      changed = param.isColor ? ImGui::ColorEdit3("##v", value, ImGuiColorEditFlags_Float)
                              : ImGui::DragFloat3("##v", value, 0.01f, 0, 0, "%.3f");
      break;
    case Shader_Param_Kind::ParamVec4:
      changed = param.isColor ? ImGui::ColorEdit4("##v", value, ImGuiColorEditFlags_AlphaBar)
                              : ImGui::DragFloat4("##v", value, 0.01f, 0, 0, "%.3f");
      break;
    case Shader_Param_Kind::ParamInt: {
      // Integers are stored as floats; the value is truncated toward zero for the drag and written
      // back as a whole number.
      int whole = int(std::trunc(value[0]));
      if (ImGui::DragInt("##v", &whole, 0.2f, 0, 0, "%d")) {
        value[0] = float(whole);
        changed = true;
      }
      break;
    }
    case Shader_Param_Kind::ParamSampler2D: {
      const std::vector<std::string_view> images =
          Editor_ListProjectFiles(state, "", {".png", ".jpg", ".jpeg", ".bmp", ".tga"});
      const Picked picked = asset_picker(id, texture, images, true);
      if (picked.changed) {
        // Texture parameters record their undo step on the pick itself, since they have no drag to
        // start.
        Editor_RecordUndo(state, "Shader texture");
        Material_SetParam(node, param.name, picked.path, value[0], value[1], value[2], value[3]);
      }
      break;
    }
  }
  if (param.kind != Shader_Param_Kind::ParamSampler2D) {
    // The other kinds record one undo step when the widget is activated, so a whole drag undoes as
    // one step.
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit " + param.name);
    Drive_Item(id);
    if (changed) Material_SetParam(node, param.name, "", value[0], value[1], value[2], value[3]);
  }
  // A parameter can be reset only while the material stores a value for it; erasing that entry
  // brings back the shader's default.
  if (field_reset(id, has_param(Node_GetMaterial(node), param.name))) {
    Editor_RecordUndo(state, "Reset " + param.name);
    auto& params = Node_GetMaterial(node)->params;
    params.erase(std::find_if(params.begin(), params.end(), [&](const Material_Param& p) { return p.name == param.name; }));
  }
  ImGui::PopID();
}

void shader_rows(EditorState* state, Node* node, std::string_view shader) {
  const Shader_Entry* entry = shader_entry(shader, context_of(state));
  // A missing or failed shader shows the error, but a failed entry's parameters are still listed.
  if (entry == nullptr || entry->failed) {
    UI_PropLabel("");
    ImGui::PushStyleColor(ImGuiCol_Text, UI_DANGER);
    ImGui::TextWrapped("%s  The shader couldn't be loaded or compiled (see the console).", ICON_TRIANGLE_EXCLAMATION);
    ImGui::PopStyleColor();
  }
  if (entry)
    for (const Shader_Param& param : entry->params)
      if (!param.automatic) param_row(state, node, param);
  // Built-in shaders have no file to edit.
  if (shader.starts_with("builtin:")) return;
  UI_PropLabel("");
  if (UI_Button(std::string(ICON_CODE) + "  Edit Shader", "insp.material.edit", ImVec2(-1, 0))) {
    const fs::path path(shader);
    // Relative shader paths are resolved against the project folder before the file is opened.
    Editor_OpenScript(state, path.is_absolute() ? std::string(shader) : (fs::path(state->projectDir) / path).string());
  }
  UI_Tooltip("Saving the shader reloads it in the viewport");
}

}  // namespace

std::string shader_label(std::string_view shader) {
  if (shader.empty()) return "None";
  // "builtin:" is 8 characters, so "builtin:wave" gives pretty_name("wave") + " (built-in)".
  if (shader.starts_with("builtin:")) return pretty_name(shader.substr(8)) + " (built-in)";
  return std::string(shader);
}

std::string Shader_TemplateText(std::string_view name) {
  std::string text;
  for (std::string_view line : MATERIAL_TEMPLATE) {
    std::string row(line);
    // The search resumes after the inserted name, so a name that itself contains "$NAME$" cannot
    // make the loop run forever.
    for (size_t at = row.find("$NAME$"); at != std::string::npos; at = row.find("$NAME$", at + name.size()))
      row.replace(at, 6, name);
    text.append(row).append("\n");
  }
  return text;
}

std::string Editor_NewShader(EditorState* state, std::string_view base) {
  // Marks the project's Lua types and file list out of date so the new .fs file shows up in the
  // shader pickers.
  Lua_MarkProjectTypesDirty();
  Editor_InvalidateProjectFiles();
  const fs::path project(state->projectDir);
  std::error_code ec;
  // Errors are ignored here; if the folder can't be made, the write below fails and is logged.
  fs::create_directories(project / "shaders", ec);
  std::string name, rel;
  // Tries base, then base_2, base_3, … and takes the first name whose file doesn't exist yet; for
  // base "hero" with hero.fs taken, the result is shaders/hero_2.fs.
  for (int n = 1;; ++n) {
    name = n == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(n);
    rel = "shaders/" + name + ".fs";
    if (!Path_Exists((project / rel).string())) break;
  }
  std::string error;
  const std::string full = (project / rel).string();
  if (!File_WriteAtomic(full, Shader_TemplateText(name), &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", rel.c_str());
    // On failure the empty result tells the caller to leave the node's shader unchanged.
    return {};
  }
  Editor_Log(state, Editor_LogLevel::Info, "Created %s", rel.c_str());
  Editor_OpenScriptAt(state, full, 17, 0);
  return rel;
}

void Inspector_Material(EditorState* state, Node* node) {
  Node_Material* material = Node_GetMaterial(node);
  // The section appears for renderable nodes and for any node that already has a material.
  if (!node->renderable && material == nullptr) return;
  // The header starts open only when the node already has a material.
  if (!UI_SectionHeader("Material", material != nullptr) || !UI_BeginProps("##material")) return;
  shader_row(state, node, material);
  material = Node_GetMaterial(node);
  blend_row(state, node, material);
  material = Node_GetMaterial(node);
  // Copied so the shader name doesn't depend on the material while the rows below edit it.
  const std::string shader = material ? std::string(material->shader) : std::string();
  if (!shader.empty()) {
    shader_rows(state, node, shader);
  } else {
    UI_PropLabel("");
    if (UI_Button(std::string(ICON_PLUS) + "  New Shader...", "insp.material.new", ImVec2(-1, 0))) {
      // The new file is named after the node, in snake case; the shader is assigned only when the
      // file was written.
      const std::string path = Editor_NewShader(state, Text_SnakeCase(node->name));
      if (!path.empty()) set_shader(state, node, path);
    }
  }
  ImGui::EndTable();
}
