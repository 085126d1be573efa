// The Settings window's editor pages: Basic, Code Editor and Keymap, over the
// working copy of the editor settings.

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/services/native_dialog.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/osx/files.h"

namespace {

// Edits a copy and writes it back only when the slider reports a change. Drive_Item names the
// slider with id, and the optional tooltip attaches to it.
void int_slider_row(const char* label, const char* gui, const char* id, int* value, int lo, int hi, const char* format,
                    const char* tip = nullptr) {
  UI_PropLabel(label);
  int v = *value;
  if (ImGui::SliderInt(gui, &v, lo, hi, format)) *value = v;
  Drive_Item(id);
  if (tip != nullptr) UI_Tooltip(tip);
}

// The Aseprite program: on PATH, else where it installs (Steam too).
std::string find_aseprite() {
  // Returns the bare name when the program is on PATH, so it is run through the PATH lookup.
  // Otherwise it returns the first regular file among fixed install paths, with the HOME-based
  // path tried last. The result is empty when none exist.
  if (on_path("aseprite")) return "aseprite";
  std::vector<std::string> places = {"/usr/bin/aseprite", "/usr/local/bin/aseprite", "/opt/aseprite/aseprite"};
  if (const char* home = std::getenv("HOME"))
    places.push_back(std::string(home) + "/.steam/steam/steamapps/common/Aseprite/aseprite");
  for (const std::string& p : places)
    if (File_IsRegular(p)) return p;
  return {};
}

}  // namespace

// Every control here edits st.settings in place; nothing on this page applies or saves the values.
void settings_general(EditorState*) {
  Editor_Settings& s = st.settings;
  // UI_BeginProps opens a table that the page must close with EndTable. When it returns false
  // nothing was opened, so the early return skips EndTable.
  if (!UI_BeginProps("##basic")) return;
  UI_PropLabel("UI Scale");
  ImGui::SliderFloat("##uiscale", &s.ui_scale, 0.75f, 2.0f, "%.2fx");
  Drive_Item("settings.ui-scale");
  UI_PropLabel("Grid Size");
  ImGui::DragFloat("##grid", &s.grid_size, 1, 1, 512, "%.0f px");
  Drive_Item("settings.grid-size");
  check_row("Snap to Grid", "settings.snap", &s.snap_to_grid);
  check_row("Show Grid", "settings.show-grid", &s.show_grid);
  // The format string switches at 0, so the slider reads Off instead of 0 min.
  int_slider_row("Autosave", "##autosave", "settings.autosave", &s.autosave_minutes, 0, 30,
                 s.autosave_minutes == 0 ? "Off" : "%d min",
                 "Save modified scenes and scripts every N minutes (0 = off)");
  check_row("Ask Before Quitting", "settings.confirm-quit", &s.confirm_quit,
            "Ask about unsaved scenes and scripts when quitting");
  check_row("Check for Updates", "settings.check-updates", &s.check_updates,
            "At start-up the editor looks for a newer release of itself and shows it in the status bar");
  check_row("Bottom Panel Follows Selection", "settings.auto-bottom-panel", &s.auto_bottom_panel,
            "Selecting an AnimationPlayer, particle emitter or LDtk level shows its tab in the bottom panel; "
            "selecting something else goes back to the tab you had");
  UI_PropLabel("Aseprite");
  const std::string found = find_aseprite();
  // The found path is offered as a hint only while the saved setting is empty; otherwise the hint
  // asks for a path.
  const std::string hint = !found.empty() && GlobalSettings.aseprite_path.empty()
                               ? Text_Format("found: %s", found.c_str())
                               : std::string("the Aseprite program (not found: set it here)");
  text_field("settings.aseprite-path", &s.aseprite_path, hint.c_str());
  UI_Tooltip("The Aseprite program Edit in Aseprite opens (empty: found where Aseprite installs; Steam too)");
  ImGui::EndTable();
}

void settings_code(EditorState*) {
  Editor_Settings& s = st.settings;
  if (!UI_BeginProps("##codeprops")) return;
  UI_PropLabel("Font Size");
  ImGui::SliderFloat("##codefont", &s.font_size, 9, 32, "%.0f");
  Drive_Item("settings.code-font");
  int_slider_row("Tab Width", "##tabw", "settings.tab-width", &s.tab_width, 1, 8, "%d");
  check_row("Indent With Spaces", "settings.insert-spaces", &s.insert_spaces,
            "For files that don't have an indentation style yet");
  check_row("Auto-Close Brackets", "settings.auto-pairs", &s.auto_close_pairs,
            "Insert closing brackets and quotes, step over them, wrap selections");
  check_row("Rainbow Brackets", "settings.rainbow-brackets", &s.rainbow_brackets,
            "Colour brackets by how deeply they are nested");
  check_row("Indent Guides", "settings.indent-guides", &s.indent_guides,
            "Vertical lines at each indentation level; the block around the caret is brighter");
  check_row("Sticky Scroll", "settings.sticky-scroll", &s.sticky_scroll,
            "The first lines of the blocks you are scrolled into stay at the top");
  check_row("Breadcrumbs", "settings.breadcrumbs", &s.breadcrumbs,
            "File > function > blocks around the caret, above the code");
  check_row("Inlay Hints", "settings.inlay-hints", &s.inlay_hints,
            "Parameter names before the arguments of engine API and file functions (Ctrl+Alt+H toggles)");
  check_row("Colour Swatches", "settings.color-swatches", &s.color_swatches,
            "A swatch before {r, g, b[, a]} colour tables; click it for a colour picker");
  check_row("Soft Wrap", "settings.soft-wrap", &s.soft_wrap, "Wrap long lines at the Code area's width (Alt+Z toggles)");
  UI_PropLabel("Show Whitespace");
  static const std::string MODES[] = {"None", "In Selections", "All"};
  bool changed = false;
  // UI_Combo takes the current index and returns the chosen one, setting changed. Because the
  // enum's integer value is used as the index, the order of MODES must match Whitespace_Mode's
  // values 0, 1 and 2.
  const int mode = UI_Combo("settings.show-whitespace", int(s.show_whitespace), MODES, false, &changed);
  if (changed) s.show_whitespace = Whitespace_Mode(mode);
  check_row("Format On Save", "settings.format-on-save", &s.format_on_save,
            "Run the language server's formatter before saving");
  check_row("Language Server", "settings.lsp", &s.lsp_enabled,
            "Completion, diagnostics and navigation from lua-language-server (restart the editor to apply)");
  UI_PropLabel("Server Path");
  text_field("settings.lsp-path", &s.lua_server_path, "lua-language-server/bin/lua-language-server");
  ImGui::EndTable();
}

// --- Keymap ---------------------------------------------------------------------

std::array<Chord, 3> keymap_effective(const Editor_Settings& settings, const std::string& id) {
  // A user entry wins over the defaults even when it holds no keys, and that is how Clear differs
  // from Reset. Clear stores an empty triple; Reset erases the entry so the default shows again.
  // With neither a user entry nor a default, all three chords are empty.
  if (const auto own = settings.keymap.find(id); own != settings.keymap.end()) return own->second;
  if (const auto def = actionDefaults.find(id); def != actionDefaults.end()) return def->second;
  return {};
}

// Slots with key 0 are empty and skipped, so {A, empty, B} reads as A / B. All three empty gives
// an empty string.
std::string keymap_text(const std::array<Chord, 3>& chords) {
  std::string text;
  for (const Chord& c : chords) {
    if (c.key == 0) continue;
    if (!text.empty()) text += "  /  ";
    text += Chord_Text(c);
  }
  return text;
}

// Returns the first other action, in GlobalActions order, that has the same key and mods in any of
// its chords and whose scope can clash: either side is global, or both share a scope. Rows with
// the same id as this action are skipped as well as this row itself. An empty chord never
// conflicts.
const Action* keymap_conflict(const Action& action, const Chord& chord) {
  if (chord.key == 0) return nullptr;
  for (const Action& other : GlobalActions) {
    if (&other == &action || other.id == action.id) continue;
    const bool compatible = other.scope == Action_Scope::Global || action.scope == Action_Scope::Global ||
                            other.scope == action.scope;
    if (!compatible) continue;
    for (const Chord& c : other.chords) {
      if (c.key == chord.key && c.mods == chord.mods) return &other;
    }
  }
  return nullptr;
}

// Recording replaces only the first slot. The second and third keep their effective values, so
// recording over a default copies the default's other chords into the user entry.
void keymap_record(Editor_Settings* settings, const std::string& id, const Chord& chord) {
  const std::array<Chord, 3> effective = keymap_effective(*settings, id);
  settings->keymap[id] = {chord, effective[1], effective[2]};
}

void settings_keymap(EditorState*) {
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##km_filter", "Filter commands or keys", st.keymapFilter, sizeof st.keymapFilter);
  Drive_Item("settings.keymap-filter");
  // The filter is lowered once and compared against the lowered command and shortcut texts.
  // Filtering therefore ignores case, and a row is hidden only when neither column matches.
  const std::string filter = Text_Lower(st.keymapFilter);

  // Capture runs before the table is drawn, so a key pressed while recording is taken in this
  // frame. Only the action named by st.recording records at a time.
  if (!st.recording.empty()) {
    ImGui::TextColored(UI_WARNING, "Press the new shortcut (Esc cancels)...");
    // Esc is handled first and excluded from the scan below, so it can only cancel and never
    // becomes a shortcut.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
      st.recording.clear();
    } else {
      // Scans ImGui keys from Tab to F12 for the first one newly pressed, ignoring repeats.
      // Modifier keys are skipped so that holding Ctrl alone records nothing; the modifiers held
      // at that moment are then read into mods, with either Ctrl mapping to CHORD_PRIMARY.
      for (int key = ImGuiKey_Tab; key <= ImGuiKey_F12; ++key) {
        const bool modifier = key == ImGuiKey_LeftCtrl || key == ImGuiKey_RightCtrl || key == ImGuiKey_LeftShift ||
                              key == ImGuiKey_RightShift || key == ImGuiKey_LeftAlt || key == ImGuiKey_RightAlt ||
                              key == ImGuiKey_LeftSuper || key == ImGuiKey_RightSuper || key == ImGuiKey_Escape;
        if (modifier || !ImGui::IsKeyPressed(ImGuiKey(key), false)) continue;
        int mods = 0;
        if (ImGui::IsKeyDown(ImGuiKey_LeftCtrl) || ImGui::IsKeyDown(ImGuiKey_RightCtrl)) mods |= CHORD_PRIMARY;
        if (ImGui::IsKeyDown(ImGuiKey_LeftShift) || ImGui::IsKeyDown(ImGuiKey_RightShift)) mods |= CHORD_SHIFT;
        if (ImGui::IsKeyDown(ImGuiKey_LeftAlt) || ImGui::IsKeyDown(ImGuiKey_RightAlt)) mods |= CHORD_ALT;
        keymap_record(&st.settings, st.recording, Chord{key, mods});
        st.recording.clear();
        break;
      }
    }
  }

  if (!ImGui::BeginTable("##keymap", 3,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp))
    return;
  ImGui::TableSetupColumn("Command", ImGuiTableColumnFlags_WidthStretch, 0.5f);
  ImGui::TableSetupColumn("Shortcut", ImGuiTableColumnFlags_WidthStretch, 0.32f);
  ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 96);
  ImGui::TableHeadersRow();
  for (const Action& a : GlobalActions) {
    const std::string command = a.category + ": " + a.label;
    const std::array<Chord, 3> chords = keymap_effective(st.settings, a.id);
    const std::string shortcut = keymap_text(chords);
    if (!filter.empty() && Text_Lower(command).find(filter) == std::string::npos &&
        Text_Lower(shortcut).find(filter) == std::string::npos)
      continue;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(command.c_str());
    ImGui::TableSetColumnIndex(1);
    ImGui::AlignTextToFramePadding();
    const bool recording = st.recording == a.id;
    if (recording) ImGui::TextColored(UI_WARNING, "...");
    else ImGui::TextColored(UI_ACCENT, "%s", shortcut.c_str());
    // Only the first chord is checked for conflicts, which is the slot that recording sets.
    if (const Action* other = keymap_conflict(a, chords[0])) {
      ImGui::SameLine();
      ImGui::TextColored(UI_WARNING, "\uF071");
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Also bound to %s", other->label.c_str());
    }
    ImGui::TableSetColumnIndex(2);
    // Scoping by action id keeps the icon buttons of different rows distinct widgets.
    ImGui::PushID(a.id.c_str());
    // Clicking only marks the action for recording; the key itself is caught at the top of a later
    // frame.
    if (UI_IconButton("\uF304", "settings.key-record:" + a.id, "Record a new shortcut", 26, recording))
      st.recording = a.id;
    ImGui::SameLine(0, 2);
    // Clear stores an empty triple that hides the defaults; Reset below erases the entry, so
    // keymap_effective falls back to actionDefaults.
    if (clear_button("\uF00D", "settings.key-clear:" + a.id, "Remove the shortcuts", 26))
      st.settings.keymap[a.id] = {};
    ImGui::SameLine(0, 2);
    if (clear_button("\uF2EA", "settings.key-reset:" + a.id, "Reset to default", 26)) st.settings.keymap.erase(a.id);
    ImGui::PopID();
  }
  ImGui::EndTable();
}
