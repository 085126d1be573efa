/*
 * Builds the help text for inspector properties and draws the help pane that shows it. prop_help
 * runs while a property's label or widget is hovered. It assembles a title from pretty_name, the
 * property's doc and a line of facts (kind, range, default, not saved), and stores them in
 * inspectorHelp under a key made from the node's address and the property name. Once the hover
 * rests, it also draws a tooltip. Inspector_HelpEntry picks the pane's contents: the running
 * game's selection through inspectorRemoteKind, the stored entry when it belongs to the selected
 * node, the kind's catalogue entry, or a general hint.
 */
#include "editor/inspector/inspector_help.h"

#include <imgui.h>

#include "editor/drive/drive_query.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/physics/physics_shape.h"
#include "engine/scene_files/property_docs.h"

// Holds the help of the last hovered property until another property or node is hovered, so the
// pane keeps showing it after the pointer leaves.
Inspector_Help inspectorHelp;

namespace {

// The separator placed between the facts of a meta line.
constexpr std::string_view FACT_GAP = "  \xC2\xB7  ";

bool help_is_collision_layers(const Node_Property& prop) {
  return prop.typeInfo && TypeId_Of<CollisionLayer>()->members.data() == prop.typeInfo->members.data();
}

// Enums list their member names joined by " / ". Bit sets list their members after "any of: ",
// except collision layers, which get a single phrase.
std::string kind_word(const Node_Property& prop) {
  switch (prop.kind) {
    case Property_Kind::Float: return "number";
    case Property_Kind::Int: return "integer";
    case Property_Kind::Bool: return "on / off";
    case Property_Kind::Vec2: return "x, y";
    case Property_Kind::Color: return "colour";
    case Property_Kind::String: return "text";
    case Property_Kind::Enum: {
      std::string out;
      for (const EnumMember& m : Property_EnumNames(prop)) out += (out.empty() ? "" : " / ") + std::string(m.name);
      return out;
    }
    case Property_Kind::BitSet: {
      if (help_is_collision_layers(prop)) return "collision layers";
      std::string out = "any of: ";
      bool first = true;
      for (const EnumMember& m : prop.typeInfo->members) {
        out += (first ? "" : ", ") + std::string(m.name);
        first = false;
      }
      return out;
    }
  }
  return "";
}

// Builds the key "<address>/<name>". With an empty name the result is the prefix shared by every
// property key of that node.
std::string key_of(const Node* node, std::string_view name) { return Text_Format("%p/", static_cast<const void*>(node)) + std::string(name); }

}  // namespace

// Formats the default for the meta line: colours as lowercase #rrggbbaa (opaque red is #ff0000ff),
// bit sets as their set members or "none", text quoted or "empty", and an out-of-range enum as
// "?".
std::string prop_default_text(const Node_Property& def) {
  switch (def.kind) {
    case Property_Kind::Float: return Drive_FloatText(Property_GetFloat(def));
    case Property_Kind::Int: return std::to_string(Property_GetInt(def));
    case Property_Kind::Bool: return *static_cast<const bool*>(def.ptr) ? "on" : "off";
    case Property_Kind::Vec2: {
      const Vector2 v = *static_cast<const Vector2*>(def.ptr);
      return Drive_FloatText(v.x) + ", " + Drive_FloatText(v.y);
    }
    case Property_Kind::Color: {
      const Color c = *static_cast<const Color*>(def.ptr);
      return Text_Format("#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    }
    case Property_Kind::Enum: {
      const std::span<const EnumMember> members = Property_EnumNames(def);
      const int64_t index = Property_GetEnumIndex(def);
      return index >= 0 && index < int64_t(members.size()) ? members[size_t(index)].name : "?";
    }
    case Property_Kind::BitSet: {
      std::string out;
      const std::span<const EnumMember> members = def.typeInfo->members;
      for (size_t i = 0; i < members.size(); ++i) {
        if (Property_BitSetHas(def, int64_t(i))) out += (out.empty() ? "" : ", ") + std::string(members[i].name);
      }
      return out.empty() ? "none" : out;
    }
    case Property_Kind::String: {
      const std::string_view text = *static_cast<const std::string_view*>(def.ptr);
      return text.empty() ? "empty" : "\"" + std::string(text) + "\"";
    }
  }
  return "";
}

// For example, a float ranged 0 to 1 with default 0.5 gives "number", "0 to 1" and "default 0.5",
// joined by FACT_GAP. Only Float, Int and Vec2 show a range.
std::string prop_help_meta(const Node_Property& prop, const Node* node) {
  std::vector<std::string> facts;
  const std::string kind = kind_word(prop);
  if (!kind.empty()) facts.push_back(kind);
  const bool rangedKind =
      prop.kind == Property_Kind::Float || prop.kind == Property_Kind::Int || prop.kind == Property_Kind::Vec2;
  if (rangedKind && prop.hasRange) facts.push_back(Drive_FloatText(prop.min) + " to " + Drive_FloatText(prop.max));
  if (node) {
    Node_Property def;
    // The default is looked up only when a node is given; prop_default takes a non-const node.
    if (prop_default(const_cast<Node*>(node), prop, &def)) facts.push_back("default " + prop_default_text(def));
  }
  if (prop.noSave) facts.push_back("runtime state (not saved)");
  std::string meta;
  for (const std::string& fact : facts) meta += (meta.empty() ? "" : std::string(FACT_GAP)) + fact;
  return meta;
}

void prop_help(Node* node, const Node_Property& prop, bool hovered, bool rested) {
  if (!hovered) return;
  const std::string title = pretty_name(prop.name);
  const std::string meta = prop_help_meta(prop, node);
  // Uses the same script-path rule as prop_row_label.
  const bool scriptable = !prop.noSave && prop.ownerType != "PhysicsShape";
  help_show(node, prop.name, title, rested, Property_Doc(prop), meta, scriptable ? prop.name : std::string_view());
}

void help_show(const Node* node, std::string_view keyName, std::string_view title, bool showTooltip,
               std::string_view doc, std::string_view meta, std::string_view path) {
  const std::string key = key_of(node, keyName);
  // The stored entry is replaced only when the key changes, so hovering one property over many
  // frames keeps the entry it first built.
  if (key != inspectorHelp.key) inspectorHelp = {key, std::string(title), std::string(doc), std::string(meta), std::string(path)};
  // Hover alone updates the pane; the tooltip waits for a rested hover.
  if (!showTooltip) return;
  ImGui::BeginTooltip();
  // Wraps the tooltip at 22 font sizes wide.
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 22);
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD]);
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
  if (!doc.empty()) ImGui::TextUnformatted(doc.data(), doc.data() + doc.size());
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextUnformatted(meta.data(), meta.data() + meta.size());
  ImGui::PopStyleColor();
  if (!path.empty()) ImGui::TextColored(UI_ACCENT, "path = \"%.*s\"", int(path.size()), path.data());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// An optional hook. When it is set and returns true, the pane describes the running game's
// selection, named by its kind, instead of the editor's.
bool (*inspectorRemoteKind)(std::string* kind) = nullptr;

namespace {

// A kind's catalogue label and description (its name alone when it has no row).
Inspector_Help kind_entry(std::string_view kind) {
  Inspector_Help entry;
  if (const Node_Catalog_Entry* row = NodeCatalog_Find(kind)) {
    entry.title = std::string(row->label);
    entry.doc = std::string(row->description);
  } else {
    entry.title = std::string(kind);
  }
  return entry;
}

}  // namespace

Inspector_Help Inspector_HelpEntry(const EditorState* state) {
  if (std::string remote_kind; inspectorRemoteKind && inspectorRemoteKind(&remote_kind)) {
    // True with an empty kind means the game is being inspected but nothing there is selected.
    if (remote_kind.empty()) {
      Inspector_Help entry;
      entry.title = "Live in the game";
      entry.doc = "Select a node of the running game to see what it is and change its values live.";
      return entry;
    }
    Inspector_Help entry = kind_entry(remote_kind);
    entry.meta = "A node of the running game: its values are live.";
    return entry;
  }
  const Node* node = state->selected;
  if (node && Node_IsAlive(node)) {
    // The stored entry is used only if its key belongs to the selected node; otherwise the kind's
    // catalogue entry stands in.
    if (inspectorHelp.key.starts_with(key_of(node, ""))) return inspectorHelp;
    Inspector_Help entry = kind_entry(Node_KindName(node));
    entry.meta = "Hover a property for its help.";
    return entry;
  }
  Inspector_Help entry;
  entry.title = "Inspector";
  entry.doc = "Select a node to edit its properties. Hover any property for what it does.";
  return entry;
}

void Inspector_HelpPane(EditorState* state) {
  const Inspector_Help entry = Inspector_HelpEntry(state);
  ImGui::PushTextWrapPos(0);
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD]);
  ImGui::TextUnformatted(entry.title.c_str());
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
  Drive_Item("insp.help.title");
  if (!entry.doc.empty()) ImGui::TextUnformatted(entry.doc.c_str());
  Drive_Item("insp.help.doc");
  if (!entry.meta.empty()) ImGui::TextColored(UI_TEXT_FAINT, "%s", entry.meta.c_str());
  // kind_entry results leave the key empty, so only the selected node's stored property entry
  // passes this test and gets the path row.
  const bool stored = state->selected && inspectorHelp.key.starts_with(key_of(state->selected, "")) &&
                      entry.key == inspectorHelp.key;
  if (stored && !entry.path.empty()) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(UI_ACCENT, "path = \"%s\"", entry.path.c_str());
    Drive_Item("insp.help.path");
    ImGui::SameLine(0, 6);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    // Copies the script path to the clipboard.
    if (ImGui::Button((std::string(ICON_COPY) + "##insp.help.copy-path").c_str(), ImVec2(22, 22)))
      ImGui::SetClipboardText(entry.path.c_str());
    ImGui::PopStyleColor(3);
    Drive_Item("insp.help.copy-path");
    UI_Tooltip("Copy the path");
    UI_DimText("Drag the name into a script: get (Shift: set)");
  }
  ImGui::PopTextWrapPos();
}
