/*
 * Scans every scripted node's script text for quoted node lookups and reads its node-kind
 * properties, keeping each one that resolves as a pair of NodeRefs. After a scene change, the same
 * pairs are resolved again to build new literals. NodeRefs_Capture must run before the change and
 * NodeRefs_AfterChange after it, with the same record. AfterChange writes properties straight away
 * but only stores text edits in the shared refs. The open flag in refs makes NodeRefs_Render raise
 * the modal on its next frame, whose buttons call apply_edits or clear_edits; each of these
 * empties refs.
 */
#include "editor/scene/node_refs.h"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/drive/test_drive.h"
#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"
#include "text_editor/buffer/buffer.h"

// Shared state: NodeRefs_AfterChange fills it, NodeRefs_Render shows it, and apply_edits and
// clear_edits empty it.
NodeRefs_Pending refs;
// Consulted before the file on disk, both when capturing and when applying edits, so the code
// editor's unsaved text is what gets scanned and changed.
NodeRefs_BufferLookup nodeRefsOpenBuffer = nullptr;

namespace {

// A call prefix to search for, and whether its literal is read as a path from the script's node or
// as a bare node name.
struct Ref_Pattern {
  std::string_view text;
  NodeRefs_Kind kind;
};
// Searched in this order.
constexpr Ref_Pattern PATTERNS[] = {
    {"self.node:get_node(", NodeRefs_Kind::Path},
    {"self.node:get_child(", NodeRefs_Kind::Name},
    {"Scene.find_node(", NodeRefs_Kind::Name},
};
// Compared by content with a pattern's text to choose a direct-child lookup over a scene-wide
// search.
constexpr std::string_view GET_CHILD = "self.node:get_child(";
constexpr std::string_view FIND_NODE = "Scene.find_node(";

// The whitespace allowed between a call's opening parenthesis and its quote.
bool is_ref_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A literal that stands for itself in every line of the script: no escape,
// no line break.
bool plain_literal(std::string_view literal) {
  // Empty literals are rejected too. With a backslash or line break, the written text would differ
  // from the value it denotes, so it could be neither resolved nor replaced as written.
  return !literal.empty() && literal.find_first_of("\\\n\r") == std::string_view::npos;
}

std::string script_rel_path(const ScriptInstance* instance) { return Script_NormalizePath(instance->modulePath); }

std::string script_abs_path(const EditorState* state, const std::string& rel) {
  // Paths starting with '/' are already absolute, and without a project directory the relative
  // path is used as it is.
  if (rel.starts_with('/') || state->projectDir.empty()) return rel;
  return Path_Join(state->projectDir, rel);
}

// The script's current text: its open buffer's, else the file's (empty when
// it cannot be read).
std::string script_text(const std::string& absolutePath) {
  // The lookup may be unset, or return null for a script with no open buffer; both cases fall
  // through to reading the file.
  if (nodeRefsOpenBuffer) {
    if (Buffer* buffer = nodeRefsOpenBuffer(absolutePath)) return buffer_to_string(buffer);
  }
  std::string text;
  // On a failed read the text is cleared, so that script contributes no text references.
  if (!File_ReadAll(absolutePath, &text)) text.clear();
  return text;
}

// Searches only the parent's own children; null entries are skipped and the first child with a
// matching name wins.
Node* direct_child(Node* parent, std::string_view name) {
  for (Node* child : parent->children) {
    if (child && child->name == name) return child;
  }
  return nullptr;
}

// Path literals resolve relative to the script's node, and get_child literals must name a direct
// child of it. Any other Name pattern, here Scene.find_node, searches the whole scene by name.
Node* resolve(EditorState* state, Node* scriptNode, std::string_view pattern, NodeRefs_Kind kind,
              std::string_view literal) {
  if (kind == NodeRefs_Kind::Path) return Node_ResolvePath(state->scene->manager, scriptNode, literal);
  if (pattern == GET_CHILD) return direct_child(scriptNode, literal);
  return Scene_FindNodeByName(state->scene, literal);
}

// Appends one NodeRefs_Text per occurrence whose literal resolves now. For example,
// self.node:get_child( 'Enemy') skips the pattern and the blank, takes the single quote, finds its
// closing twin and yields literal Enemy with quote '\''.
void capture_text(EditorState* state, Node* node, const std::string& rel, std::string_view text,
                  NodeRefs_Record* capture) {
  for (const Ref_Pattern& pattern : PATTERNS) {
    for (size_t at = text.find(pattern.text); at != std::string_view::npos;
         at = text.find(pattern.text, at + pattern.text.size())) {
      // i starts right after the opening parenthesis; blanks, including line breaks, may sit
      // between it and the quote.
      size_t i = at + pattern.text.size();
      while (i < text.size() && is_ref_blank(text[i])) ++i;
      // Only a string literal directly after the blanks counts; calls whose argument is a variable
      // or expression are ignored.
      if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
      const char quote = text[i];
      // The closing quote is the next one of the same kind, so an escaped quote ends the literal
      // early; plain_literal then rejects the result because it holds a backslash.
      const size_t close = text.find(quote, i + 1);
      if (close == std::string_view::npos) continue;
      const std::string_view literal = text.substr(i + 1, close - i - 1);
      if (!plain_literal(literal)) continue;
      // References that do not resolve before the change are dropped, since there would be nothing
      // to follow afterwards.
      Node* target = resolve(state, node, pattern.text, pattern.kind, literal);
      if (!target) continue;
      capture->texts.push_back(NodeRefs_Text{rel, std::string(pattern.text), std::string(literal), quote,
                                             NodeRef_Make(node), NodeRef_Make(target), pattern.kind});
    }
  }
}

// The text a node-kind property holds now: the instance's value, else the
// property's default.
std::string node_prop_text(const ScriptInstance* instance, const ScriptProperty& property) {
  // A value set on the instance takes precedence even when it is not a string; in that case the
  // property reads as empty and the caller skips it.
  const auto it = instance->properties.find(property.name);
  if (it != instance->properties.end()) {
    return it->second.type == ScriptPropertyType::String ? it->second.valString : std::string();
  }
  return property.defaultVal.type == ScriptPropertyType::String ? property.defaultVal.valString : std::string();
}

// Finds the instance's module by the same normalized relative path used for its script; null
// without a script manager or a loaded module.
const ScriptModule* module_of(const ScriptInstance* instance) {
  const ScriptManager* manager = instance->scriptManager;
  if (!manager) return nullptr;
  const auto it = manager->modules.find(script_rel_path(instance));
  return it == manager->modules.end() ? nullptr : it->second;
}

// Only properties whose asset kind is node are read; an empty value, or one that does not resolve
// from this node, is left out.
void capture_properties(EditorState* state, Node* node, const ScriptInstance* instance, NodeRefs_Record* capture) {
  const ScriptModule* module = module_of(instance);
  if (!module) return;
  for (const ScriptProperty& property : module->properties) {
    if (property.assetKind != "node") continue;
    const std::string value = node_prop_text(instance, property);
    if (value.empty()) continue;
    Node* target = Node_ResolvePath(state->scene->manager, node, value);
    if (target) capture->properties.push_back(NodeRefs_Property{NodeRef_Make(node), property.name, NodeRef_Make(target)});
  }
}

// Replaces every occurrence of `from` by `to` in every line of the buffer,
// each through the buffer's undoable edits of `group`; the count.
int replace_in_buffer(Buffer* buffer, const std::string& from, const std::string& to, int64_t group) {
  // Each line is searched afresh after every edit because the delete and insert change it in
  // place. Passing the same group to every edit keeps them in one undo group.
  int count = 0;
  for (int64_t line = 0; line < buffer_line_count(buffer); ++line) {
    size_t at = 0;
    while ((at = buffer->lines[(size_t)line].find(from, at)) != std::string::npos) {
      buffer_delete_range(buffer, Text_Pos{line, (int64_t)at}, Text_Pos{line, (int64_t)(at + from.size())}, group);
      buffer_insert_text(buffer, line, (int64_t)at, to, group);
      // Searching resumes after the inserted text, so a replacement that itself contains from is
      // not replaced again and the loop always ends.
      at += to.size();
      ++count;
    }
  }
  return count;
}

// The string counterpart of replace_in_buffer, with the same resume rule. For example, replacing
// ab by x in abab gives xab, then the search resumes at index 1 and gives xx, with count 2.
int replace_in_text(std::string* text, const std::string& from, const std::string& to) {
  int count = 0;
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
    ++count;
  }
  return count;
}

// The quote kinds an edit can be written with: its new literal must not hold
// the quote.
template <typename Each>
void for_each_form(const NodeRefs_Edit& edit, Each each) {
  // Both quote styles are rewritten because captures accept either. For example, an edit of
  // self.node:get_child( from Enemy to Boss replaces both the double- and the single-quoted call.
  for (const char quote : {'"', '\''}) {
    // A quote held by the new literal would end that literal early, so that form is left alone.
    if (edit.to.find(quote) != std::string::npos) continue;
    each(edit.pattern + quote + edit.from + quote, edit.pattern + quote + edit.to + quote);
  }
}

}  // namespace

// Every scripted node is scanned separately, so a script shared by several nodes yields references
// for each node with its own scriptNode.
void NodeRefs_Capture(EditorState* state, NodeRefs_Record* capture) {
  capture->texts.clear();
  capture->properties.clear();
  // Without a scene or node manager the record stays empty.
  if (!state->scene || !state->scene->manager) return;
  for (Node* node : state->scene->manager->nodes) {
    if (!node || !node->scriptInstance) continue;
    const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
    const std::string rel = script_rel_path(instance);
    const std::string text = script_text(script_abs_path(state, rel));
    capture_text(state, node, rel, text, capture);
    capture_properties(state, node, instance, capture);
  }
}

void NodeRefs_AfterChange(EditorState* state, const NodeRefs_Record& capture) {
  if (!state->scene) return;
  // Entries are copied so that NodeRef_Resolve can be given a non-const pointer while the capture
  // stays const. A property is skipped when either node is gone, the node lost its script, the new
  // path is empty, or the path already equals the stored string.
  for (NodeRefs_Property reference : capture.properties) {
    Node* node = NodeRef_Resolve(&reference.scriptNode);
    Node* target = NodeRef_Resolve(&reference.target);
    if (!node || !target || !node->scriptInstance) continue;
    auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
    const std::pmr::string path = Node_RelativePath(node, target, Temp_Allocator());
    const auto it = instance->properties.find(reference.property);
    const std::string current = it != instance->properties.end() ? it->second.valString : std::string();
    if (path.empty() || std::string_view(path) == current) continue;
    ScriptValue value;
    value.type = ScriptPropertyType::String;
    value.valString = std::string(path);
    ScriptInstance_SetProperty(instance, reference.property, value, instance->scriptManager);
  }
  // Unlike properties, text edits are only collected here and are applied when the user accepts
  // the dialog.
  std::vector<NodeRefs_Edit> edits;
  for (NodeRefs_Text reference : capture.texts) {
    Node* node = NodeRef_Resolve(&reference.scriptNode);
    Node* target = NodeRef_Resolve(&reference.target);
    if (!node || !target) continue;
    // A get_child call can only name a direct child. If the target now sits under another parent,
    // no name would make it resolve, so the reference is left as it is.
    if (reference.pattern == GET_CHILD && target->parent != node) continue;
    // Name references take the target's current name, and Path references take its path relative
    // to the script's node, matching how the capture resolved them.
    const std::string literal = reference.kind == NodeRefs_Kind::Name
                                    ? std::string(target->name)
                                    : std::string(Node_RelativePath(node, target, Temp_Allocator()));
    // A literal that the quotes it is written in cannot hold as it stands is
    // never offered.
    if (literal == reference.literal || !plain_literal(literal) || literal.find(reference.quote) != std::string::npos)
      continue;
    // Several nodes sharing a script can yield the same from literal. Only the first new literal
    // for a given script, pattern and from is kept, since the text replacement cannot tell the
    // occurrences apart.
    const bool known = std::any_of(edits.begin(), edits.end(), [&](const NodeRefs_Edit& e) {
      return e.script == reference.script && e.pattern == reference.pattern && e.from == reference.literal;
    });
    if (!known) edits.push_back(NodeRefs_Edit{reference.script, reference.pattern, reference.literal, literal});
  }
  // With nothing to offer, any edits already pending stay as they are and no dialog is requested.
  if (edits.empty()) return;
  refs.edits = std::move(edits);
  refs.open = true;
}

// Also drops a pending open request, so a dialog not yet shown will not appear.
void clear_edits() {
  refs.edits.clear();
  refs.open = false;
}

// Each distinct script is handled once, in the order its first edit appears.
int apply_edits(EditorState* state) {
  int total = 0;
  std::vector<std::string> scripts;
  for (const NodeRefs_Edit& edit : refs.edits) {
    if (std::find(scripts.begin(), scripts.end(), edit.script) == scripts.end()) scripts.push_back(edit.script);
  }
  for (const std::string& script : scripts) {
    const std::string path = script_abs_path(state, script);
    // An open buffer receives the edits instead of the file and is not saved; a script with an
    // open buffer never reaches the disk path below.
    Buffer* buffer = nodeRefsOpenBuffer ? nodeRefsOpenBuffer(path) : nullptr;
    if (buffer) {
      // One group for all of this script's edits keeps them together in the buffer's undo history.
      const int64_t group = buffer_begin_group(buffer);
      for (const NodeRefs_Edit& edit : refs.edits) {
        if (edit.script != script) continue;
        for_each_form(edit, [&](const std::string& from, const std::string& to) {
          total += replace_in_buffer(buffer, from, to, group);
        });
      }
      continue;
    }
    std::string text;
    if (!File_ReadAll(path, &text)) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not read %s: %s", script.c_str(), std::strerror(errno));
      continue;
    }
    int count = 0;
    for (const NodeRefs_Edit& edit : refs.edits) {
      if (edit.script != script) continue;
      for_each_form(edit, [&](const std::string& from, const std::string& to) {
        count += replace_in_text(&text, from, to);
      });
    }
    // A script with no matching text is not rewritten at all.
    if (count == 0) continue;
    std::string error;
    // Its replacements count toward total only after the write succeeds.
    if (!File_WriteAtomic(path, text, &error)) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not write %s: %s", script.c_str(), error.c_str());
      continue;
    }
    total += count;
  }
  // These refreshes run even when nothing was written.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Lua_MarkProjectTypesDirty();
  Editor_Log(state, Editor_LogLevel::Info, "Updated %d script reference(s)", total);
  clear_edits();
  return total;
}

void NodeRefs_Render(EditorState* state) {
  constexpr const char* TITLE = "Update Script References###NodeRefs";
  // OpenPopup is issued on the first frame after a request, and the popup is recentred each time
  // it opens. The flag is reset so that later frames do not reopen a popup the user closed.
  if (refs.open) {
    ImGui::OpenPopup(TITLE);
    refs.open = false;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  // BeginPopupModal returns false while the popup is not open, so nothing below runs then.
  if (!ImGui::BeginPopupModal(TITLE, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImFont* title = GlobalFonts[GUI_FONT_BOLD];
  if (title) ImGui::PushFont(title, title->LegacySize);
  ImGui::Text("%s  Update script references?", ICON_CODE);
  if (title) ImGui::PopFont();
  UI_DimText("The node moved or was renamed; these still point at the old place:");
  ImGui::Dummy(ImVec2(0, 4));
  for (const NodeRefs_Edit& edit : refs.edits) {
    ImGui::TextUnformatted(edit.script.c_str());
    ImGui::SameLine();
    // The listing always shows double quotes, even though apply_edits rewrites single-quoted calls
    // too.
    UI_DimText(edit.pattern + "\"" + edit.from + "\")  " + ICON_ARROW_RIGHT + "  " + edit.pattern + "\"" + edit.to +
               "\")");
  }
  ImGui::Dummy(ImVec2(0, 6));
  bool close = false;
  if (UI_PrimaryButton(std::string(ICON_CODE) + "  Update", "refs.update")) {
    apply_edits(state);
    close = true;
  }
  ImGui::SameLine();
  // Escape counts as Skip; the false argument ignores key repeat, so holding the key fires once.
  if (UI_Button("Skip", "refs.skip") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    clear_edits();
    close = true;
  }
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
