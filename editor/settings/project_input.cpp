/*
 * Draws the Input page: the list of project actions with add and remove, and for the selected
 * action its bindings, a prompt family choice and a key capture. Each binding row shows the prompt
 * image that binding gets for the chosen family. It then offers a device combo and a code-name
 * combo built from the engine's input name tables. Prompt textures are loaded on first use and
 * kept by glyph name in promptTextures. A pending key capture is stopped when the selection
 * changes and ended by the first mapped key press.
 */
#include "editor/settings/project_input.h"

#include <raylib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "editor/drive/test_drive.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/input/input_bindings.h"
#include "engine/input/input_glyphs.h"

namespace {

// Indexed by the prompt family setting, in the order of the Prompts combo's labels.
constexpr const char* PROMPT_FAMILIES[] = {"xbox", "playstation", "switch", "steamdeck"};
// Prompt images by glyph name; a zero texture marks a name without one.
std::map<std::string, Texture2D, std::less<>> promptTextures;

// The device words of the project file in the device combo's order.
constexpr const char* DEVICE_WORDS[] = {"", "key", "mouse", "button", "axis"};

// Index 0, "None", is the result for an empty or unknown device word; the loop starts at 1, so ""
// is never matched directly.
int device_index(const std::string& device) {
  for (int i = 1; i < 5; ++i)
    if (device == DEVICE_WORDS[i]) return i;
  return 0;
}

// The names a device's codes go by, in code order.
std::vector<std::string> device_names(int device) {
  std::vector<std::string> out;
  // Codes run from 0 to `last`. Codes without a name, and "KEY_NULL", are skipped, so a name's
  // position in the list is not its code.
  auto add_all = [&](int last, std::string_view (*name_of)(int)) {
    for (int code = 0; code <= last; ++code) {
      const std::string_view name = name_of(code);
      if (!name.empty() && name != "KEY_NULL") out.emplace_back(name);
    }
  };
  if (device == 1) add_all(400, Input_KeyName);
  if (device == 2) add_all(6, Input_MouseName);
  if (device == 3) add_all(17, Input_PadButtonName);
  if (device == 4) add_all(5, Input_AxisName);
  return out;
}

void prompt_icon(const Project_Binding& binding) {
  InputBinding b;
  InputBinding_FromNames(binding.device, binding.name, binding.positive, binding.deadzone, &b);
  // Keyboard keys and mouse buttons always use the "keyboard" images; pads use the chosen family,
  // clamped to 0..3.
  const bool keyboard = b.deviceType == InputDeviceType::KeyboardKey || b.deviceType == InputDeviceType::MouseButton;
  const char* family = keyboard ? "keyboard" : PROMPT_FAMILIES[std::clamp(st.promptFamily, 0, 3)];
  const std::string glyph = Binding_Glyph(b, family, "");
  auto it = promptTextures.find(glyph);
  // A glyph whose image fails gets a zero texture stored, so it is tried once and not every frame.
  // Without a ready window nothing is stored, and the next frame tries again.
  if (it == promptTextures.end() && !glyph.empty() && IsWindowReady()) {
    Image image{};
    Texture2D texture{};
    if (Prompt_Image(glyph, &image)) {
      texture = LoadTextureFromImage(image);
      if (texture.id != 0) SetTextureFilter(texture, TEXTURE_FILTER_BILINEAR);
      // The pixels are on the GPU by now, so the CPU copy is released.
      UnloadImage(image);
    }
    it = promptTextures.emplace(glyph, texture).first;
  }
  if (it != promptTextures.end() && it->second.id != 0) {
    ImGui::Image(ImTextureID(it->second.id), ImVec2(26, 26));
    Drive_Item("settings.prompt:" + glyph);
    UI_Tooltip(glyph);
  } else {
    // An empty 26x26 box keeps the combos aligned when there is no image.
    ImGui::Dummy(ImVec2(26, 26));
  }
}

void binding_row(Project_Binding* b, int j, bool* remove) {
  // Every row uses the same widget labels, so the row index scopes their ids.
  ImGui::PushID(j);
  prompt_icon(*b);
  ImGui::SameLine(0, 6);
  static const std::string DEVICES[] = {"None", "Key", "Mouse", "Gamepad Button", "Gamepad Axis"};
  ImGui::SetNextItemWidth(140);
  bool changed = false;
  const int device = UI_Combo(Text_Format("settings.binding-device:%d", j), device_index(b->device), DEVICES, false,
                              &changed);
  // A new device resets the whole binding: no code name, negative direction and deadzone 0.25,
  // since the old name belongs to the old device.
  if (changed) *b = Project_Binding{DEVICE_WORDS[device], "", false, 0.25f};
  if (device != 0) {
    ImGui::SameLine(0, 4);
    const std::vector<std::string> names = device_names(device);
    // The stored name's position in the list, or names.size() when the name is not in it.
    const int current = int(std::find(names.begin(), names.end(), b->name) - names.begin());
    ImGui::SetNextItemWidth(170);
    changed = false;
    const int chosen = UI_Combo(Text_Format("settings.binding:%d", j), current, names, false, &changed);
    if (changed && chosen >= 0 && chosen < int(names.size())) b->name = names[size_t(chosen)];
    if (device == 4) {
      ImGui::SameLine(0, 4);
      ImGui::Checkbox("+##pos", &b->positive);
      UI_Tooltip("Positive direction of the axis");
      ImGui::SameLine(0, 4);
      ImGui::SetNextItemWidth(80);
      // Only axes get a direction and a deadzone, which the slider keeps between 0.05 and 0.95.
      ImGui::SliderFloat("##dz", &b->deadzone, 0.05f, 0.95f, "dz %.2f");
    }
  }
  ImGui::SameLine(0, 4);
  // Removal is only flagged here. The caller erases after its loop, so the vector does not change
  // while rows are drawn.
  if (clear_button("\uF00D", Text_Format("settings.remove-binding:%d", j), "Remove binding", 26)) *remove = true;
  ImGui::PopID();
}

void key_capture(Input_Action_Config* action) {
  // Walks the ImGui key enum from Tab through F12, taking each press once without key repeat.
  for (int key = ImGuiKey_Tab; key <= ImGuiKey_F12; ++key) {
    if (!ImGui::IsKeyPressed(ImGuiKey(key), false)) continue;
    const int code = input_capture_code(ImGuiKey(key));
    if (code < 0) continue;
    st.listening = false;
    // Escape (code 0) stops listening without adding anything; a captured key gets deadzone 0.
    if (code > 0) action->bindings.push_back(Project_Binding{"key", std::string(Input_KeyName(code)), false, 0});
    return;
  }
}

}  // namespace

int input_capture_code(ImGuiKey key) {
  if (key == ImGuiKey_Escape) return 0;
  // The ranges rely on digits, letters and F-keys being consecutive in both enums. ImGuiKey_C
  // gives KEY_A + 2, which is KEY_C, and ImGuiKey_F5 gives KEY_F1 + 4.
  if (key >= ImGuiKey_0 && key <= ImGuiKey_9) return KEY_ZERO + (key - ImGuiKey_0);
  if (key >= ImGuiKey_A && key <= ImGuiKey_Z) return KEY_A + (key - ImGuiKey_A);
  if (key >= ImGuiKey_F1 && key <= ImGuiKey_F12) return KEY_F1 + (key - ImGuiKey_F1);
  switch (key) {
    case ImGuiKey_Tab: return KEY_TAB;
    case ImGuiKey_LeftArrow: return KEY_LEFT;
    case ImGuiKey_RightArrow: return KEY_RIGHT;
    case ImGuiKey_UpArrow: return KEY_UP;
    case ImGuiKey_DownArrow: return KEY_DOWN;
    case ImGuiKey_Backspace: return KEY_BACKSPACE;
    case ImGuiKey_Space: return KEY_SPACE;
    case ImGuiKey_Enter: return KEY_ENTER;
    case ImGuiKey_LeftCtrl: return KEY_LEFT_CONTROL;
    case ImGuiKey_LeftShift: return KEY_LEFT_SHIFT;
    case ImGuiKey_LeftAlt: return KEY_LEFT_ALT;
    case ImGuiKey_RightCtrl: return KEY_RIGHT_CONTROL;
    case ImGuiKey_RightShift: return KEY_RIGHT_SHIFT;
    case ImGuiKey_RightAlt: return KEY_RIGHT_ALT;
    default: return -1;
  }
}

bool input_add_action(const std::string& typed) {
  const std::string name(Text_Trim(typed));
  if (name.empty()) return false;
  auto& actions = st.project.actions;
  const std::string lower = Text_Lower(name);
  // Names are compared lower-cased, so "Jump" is refused when "jump" exists.
  if (std::any_of(actions.begin(), actions.end(), [&](const auto& a) { return Text_Lower(a.name) == lower; }))
    return false;
  actions.push_back(Input_Action_Config{name, {}});
  // The new action becomes the selection, so its bindings show at once.
  st.actionSel = int(actions.size()) - 1;
  return true;
}

void project_input(EditorState*) {
  auto& actions = st.project.actions;
  UI_DimText("Scripts ask for actions, not keys: Input.is_action_down(\"jump\").");
  ImGui::Dummy(ImVec2(0, 4));
  const float h = ImGui::GetContentRegionAvail().y;
  ImGui::BeginChild("##actions", ImVec2(200, h), ImGuiChildFlags_Borders);
  int removed = -1;
  for (size_t i = 0; i < actions.size(); ++i) {
    // The "##act" suffix with the index keeps ids apart when two actions share a name.
    if (ImGui::Selectable(Text_Format("%s##act%d", actions[i].name.c_str(), int(i)).c_str(), st.actionSel == int(i))) {
      st.actionSel = int(i);
      // Switching actions stops a pending key capture, which would otherwise bind to the newly
      // selected action.
      st.listening = false;
    }
    Drive_Item("settings.action:" + actions[i].name);
    if (ImGui::BeginPopupContextItem(Text_Format("##actctx%d", int(i)).c_str())) {
      if (ImGui::MenuItem("\uF1F8  Remove action")) removed = int(i);
      ImGui::EndPopup();
    }
  }
  // Removal waits until the list is drawn, then the selection is clamped. With index 2 of 3
  // selected, removing any action leaves 2 and the selection becomes 1.
  if (removed >= 0) {
    actions.erase(actions.begin() + removed);
    st.actionSel = actions.empty() ? 0 : std::clamp(st.actionSel, 0, int(actions.size()) - 1);
  }
  ImGui::Separator();
  ImGui::SetNextItemWidth(-28);
  const bool enter = ImGui::InputTextWithHint("##newaction", "new_action", st.newAction, sizeof st.newAction,
                                              ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("settings.new-action");
  ImGui::SameLine(0, 2);
  const bool add = clear_button("\uF067", "settings.add-action", "Add action", 24);
  if (add || enter) {
    input_add_action(st.newAction);
    // The field is emptied whether the add succeeded or not.
    std::memset(st.newAction, 0, sizeof st.newAction);
  }
  ImGui::EndChild();
  ImGui::SameLine(0, 8);
  ImGui::BeginChild("##bindings", ImVec2(0, h));
  // With no actions, or a selection out of range, only a hint is shown; the child still has to be
  // ended before returning.
  if (st.actionSel < 0 || st.actionSel >= int(actions.size())) {
    UI_DimText("Add an action on the left.");
    ImGui::EndChild();
    return;
  }
  Input_Action_Config& action = actions[size_t(st.actionSel)];
  UI_PanelTitle("\uF0E7", action.name, "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::AlignTextToFramePadding();
  UI_DimText("Prompts");
  ImGui::SameLine(0, 6);
  static const std::string FAMILIES[] = {"Xbox", "PlayStation", "Switch", "Steam Deck"};
  ImGui::SetNextItemWidth(140);
  bool changed = false;
  const int family = UI_Combo("settings.prompt-family", st.promptFamily, FAMILIES, false, &changed);
  if (changed) st.promptFamily = family;
  UI_Tooltip("The button images games get from Input.glyph(action) - for this pad (and the keyboard)");
  ImGui::Dummy(ImVec2(0, 4));
  int gone = -1;
  for (size_t j = 0; j < action.bindings.size(); ++j) {
    bool remove = false;
    binding_row(&action.bindings[j], int(j), &remove);
    // Only the last row flagged in this frame is erased.
    if (remove) gone = int(j);
  }
  if (gone >= 0) action.bindings.erase(action.bindings.begin() + gone);
  ImGui::Dummy(ImVec2(0, 4));
  // With four or more bindings, neither capture nor the add buttons are offered.
  if (action.bindings.size() > 3) {
    UI_DimText(Text_Format("At most %d bindings per action.", 4));
  } else if (st.listening) {
    ImGui::TextColored(UI_WARNING, "Press a key (Esc cancels)...");
    // Runs every frame while listening, until a key maps to a code.
    key_capture(&action);
  } else {
    if (ImGui::Button("\uF067  Press a Key##settings.listen-key")) st.listening = true;
    Drive_Item("settings.listen-key");
    ImGui::SameLine();
    if (ImGui::Button("\uF067  Add Binding##settings.add-binding"))
      action.bindings.push_back(Project_Binding{"key", "SPACE", false, 0.25f});
    Drive_Item("settings.add-binding");
  }
  ImGui::EndChild();
}
