// The Rules Assistant window: a board of 47 wall shapes, each given tiles
// from the palette's pick, written as one rule group by the document model.

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <memory_resource>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"

namespace {

// The help topic set when the pointer is over the Assistant or one of its shapes.
constexpr const char* WIZARD_TOPIC = "rules.wizard";

// Indexed by the Ldtk_WallFragment value, so the order must follow that enum. The names appear in
// tooltips, in the "wiz.frag:<name>" test ids and on the Use picked tiles button.
constexpr const char* FRAGMENT_NAME[LDTK_WALL_FRAGMENTS] = {
    "Single", "Cross", "Turn_NW", "Turn_NE", "Turn_SE", "Turn_SW", "Diagonal_SW_NE", "Diagonal_NW_SE",
    "Corner_NW_to_N", "Corner_NW_to_W", "Corner_NW_to_NW", "Corner_NE_to_N", "Corner_NE_to_E", "Corner_NE_to_NE",
    "Corner_SE_to_E", "Corner_SE_to_S", "Corner_SE_to_SE", "Corner_SW_to_S", "Corner_SW_to_W", "Corner_SW_to_SW",
    "TCross_N", "TCross_E", "TCross_S", "TCross_W", "TWall_W", "TWall_E", "TWall_S", "TWall_N",
    "Horizontal_W", "Horizontal_E", "Horizontal_Mid", "Vertical_N", "Vertical_S", "Vertical_Mid",
    "ExtCorner_NW", "ExtCorner_NE", "ExtCorner_SE", "ExtCorner_SW", "Wall_N", "Wall_E", "Wall_S", "Wall_W",
    "InCorner_NW", "InCorner_NE", "InCorner_SE", "InCorner_SW", "Full"};

// Like the menus' copy_into: the buffer is zero-filled and the name cut so that a NUL always stays
// at the end.
void copy_name(std::string_view name) {
  lr.wizardName.fill(0);
  std::memcpy(lr.wizardName.data(), name.data(), std::min<size_t>(name.size(), lr.wizardName.size() - 1));
}

// Returns the selected shape's tile list by reference, so assigning to it or clearing it edits
// lr.wizard directly.
std::vector<int32_t>& shape_tiles() { return lr.wizard.tiles[(size_t)lr.wizardShape]; }

// The value combos: "%d %s" per value of the source layer.
std::vector<std::string> value_items(const Ldtk_LayerDefCache* source) {
  // With no source layer the list is empty, and callers then leave out the value combo.
  std::vector<std::string> items;
  if (source)
    for (const Ldtk_IntGridValueCache& iv : source->intGridValues)
      items.push_back(Text_Format("%lld %s", (long long)iv.value, std::string(iv.identifier).c_str()));
  return items;
}

// Draws every fragment as a 40×40 cell on a 44-pixel grid at its LDTK_FRAGMENT_AT column and row.
// The Dummy reserves 528×220, which is room for 12 columns and 5 rows. Hover and clicks are tested
// by hand because the cells are drawn shapes and not ImGui items.
void board(const Ldtk_LayerDefCache* layer) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(528, 220));
  // Hover needs the window itself (or a child) to be hovered, so a window lying over the board
  // blocks clicks on it.
  const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  const ImVec2 mouse = ImGui::GetMousePos();
  const Ldtk_TilesetCache* ts = layer->tilesetDefUid >= 0 ? Ldtk_Doc_Tileset(GlobalLevel.doc, layer->tilesetDefUid)
                                                          : nullptr;
  // LevelRules_Texture is checked before the call. Without it, or without a tileset, no tile
  // images are drawn.
  const Texture* tex = ts && LevelRules_Texture ? LevelRules_Texture(ts->uid) : nullptr;
  // One scratch resource backs the pattern rows of all fragments until the board is done.
  std::pmr::monotonic_buffer_resource scratch;
  for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) {
    const auto [col, row] = LDTK_FRAGMENT_AT[f];
    const ImVec2 a(origin.x + 44.0f * float(col) + 2, origin.y + 44.0f * float(row) + 2);
    const ImVec2 b(a.x + 40, a.y + 40);
    const bool hovered = windowHovered && mouse.x >= a.x && mouse.y >= a.y && mouse.x < b.x && mouse.y < b.y;
    const bool selected = int(lr.wizardShape) == f;
    draw->AddRectFilled(a, b, ImGui::ColorConvertFloat4ToU32(selected ? UI_ACCENT_SOFT : hovered ? UI_BG_HOVER
                                                                                                 : UI_BG_RAISED),
                        4);
    const std::vector<int32_t>& tiles = lr.wizard.tiles[(size_t)f];
    if (ts && !tiles.empty()) {
      // The guards keep the texture size and the column count above zero before the divisions and
      // the modulo below.
      if (tex && ts->cWid > 0 && tex->width > 0 && tex->height > 0) {
        // Only the first tile is shown. The tile id gives column t % cWid and row t / cWid, and
        // each step is grid size plus spacing. For example, cWid 8, grid 16, spacing 1, padding 0
        // and t = 10 give column 2, row 1 and pixel (34, 17), and the UVs divide by the texture
        // size.
        const int32_t t = tiles[0];
        const float x = float(ts->padding + (t % ts->cWid) * (ts->tileGridSize + ts->spacing));
        const float y = float(ts->padding + (t / ts->cWid) * (ts->tileGridSize + ts->spacing));
        const float g = float(ts->tileGridSize);
        draw->AddImage((ImTextureID)(uintptr_t)tex->id, ImVec2(a.x + 4, a.y + 4), ImVec2(b.x - 4, b.y - 4),
                       ImVec2(x / float(tex->width), y / float(tex->height)),
                       ImVec2((x + g) / float(tex->width), (y + g) / float(tex->height)));
      }
    } else {
      // A shape without tiles shows its 3×3 pattern from Ldtk_FragmentMatrix: 'o' is drawn light,
      // 'x' dark and anything else faint. A short row reads as '-'.
      const auto rows = Ldtk_FragmentMatrix(f, false, false, &scratch);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          const char ch = rows[(size_t)r].size() > size_t(c) ? rows[(size_t)r][(size_t)c] : '-';
          const ImVec4 color = ch == 'o' ? ImVec4(0.9f, 0.9f, 0.9f, 1) : ch == 'x' ? ImVec4(0.15f, 0.15f, 0.15f, 1)
                                                                                   : ImVec4(0.4f, 0.4f, 0.45f, 0.4f);
          // Nine-pixel squares on a 10-pixel pitch, inset by 5 pixels from the cell's corner.
          const ImVec2 p(a.x + 5 + 10.0f * float(c), a.y + 5 + 10.0f * float(r));
          draw->AddRectFilled(p, ImVec2(p.x + 9, p.y + 9), ImGui::ColorConvertFloat4ToU32(color));
        }
    }
    if (selected) draw->AddRect(a, b, ImGui::ColorConvertFloat4ToU32(UI_ACCENT), 4, 0, 2);
    Drive_ItemRect(Text_Format("wiz.frag:%s", FRAGMENT_NAME[f]), true, a, b);
    if (hovered) {
      UI_Tooltip(Text_Format("%s: %d tile(s). Click to pick it; right-click to clear.", FRAGMENT_NAME[f],
                             (int)tiles.size()));
      lref.hoverTopic = WIZARD_TOPIC;
      // A left click selects the shape and a right click empties its tiles. The tiles live in
      // lr.wizard, so neither touches the document.
      if (ImGui::IsMouseClicked(0)) lr.wizardShape = (Ldtk_WallFragment)f;
      if (ImGui::IsMouseClicked(1)) lr.wizard.tiles[(size_t)f].clear();
    }
  }
}

}  // namespace

// Destroy runs before each reassignment so that the previous setup is released. breakOnMatch
// starts on.
void wizard_open(int64_t layerUid, int64_t groupUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  Ldtk_WizardSetup_Destroy(&lr.wizard);
  lr.wizard = Ldtk_WizardSetup{};
  lr.wizard.breakOnMatch = true;
  lr.wizardName.fill(0);
  lr.wizardOpen = true;
  lr.wizardLayer = layerUid;
  lr.wizardGroup = groupUid;
  bool imported = false;
  // Importing is tried only for an existing group.
  if (groupUid >= 0 && doc && Ldtk_Doc_FindRuleGroup(doc, groupUid).group)
    imported = Ldtk_Doc_RulesWizardImport(doc, groupUid, &lr.wizard);
  // On a failed import the setup is reset again so that nothing from the attempt stays, and
  // wizardGroup -1 makes Apply create a new group.
  if (!imported) {
    Ldtk_WizardSetup_Destroy(&lr.wizard);
    lr.wizard = Ldtk_WizardSetup{};
    lr.wizard.breakOnMatch = true;
    lr.wizardGroup = -1;
    const Ldtk_LayerDefCache* source = doc ? level_rules_source(doc, Ldtk_Doc_LayerDef(doc, layerUid)) : nullptr;
    if (source && !source->intGridValues.empty()) {
      const Ldtk_IntGridValueCache& first = source->intGridValues[0];
      lr.wizard.value = first.value;
      // The first source value is the default. Its identifier names the group, or "Rules for #3"
      // for value 3 with an empty identifier.
      lr.wizard.name = first.identifier.empty() ? Text_Format("Rules for #%lld", (long long)first.value)
                                                : std::string(first.identifier);
    }
  }
  copy_name(lr.wizard.name);
  // Every opening starts with the Full shape selected.
  lr.wizardShape = Ldtk_WallFragment::Full;
}

// An empty pick leaves the shape as it is. Otherwise the pick replaces the shape's tiles as a
// copy.
void wizard_use_picked() {
  if (GlobalLevel.tileSel.empty()) return;
  shape_tiles() = GlobalLevel.tileSel;
}

// Returns the written group's uid, or -1 when nothing was written. Value 0 means no IntGrid value
// is chosen.
int64_t wizard_apply() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return -1;
  if (lr.wizard.value == 0) {
    Level_Notice(&GlobalEditor, Editor_LogLevel::Warn, "Pick an IntGrid value");
    return -1;
  }
  // At least one shape must have tiles, otherwise nothing is written.
  if (std::none_of(lr.wizard.tiles.begin(), lr.wizard.tiles.end(), [](const auto& t) { return !t.empty(); })) {
    Editor_Log(&GlobalEditor, Editor_LogLevel::Warn, "Give at least one shape some tiles");
    return -1;
  }
  // The edited name is taken from the input buffer only now, at apply time.
  lr.wizard.name = std::string(lr.wizardName.data());
  // The one undo step of a Create or Update; the model records none.
  Ldtk_Doc_Checkpoint(doc, -1, lr.wizardGroup >= 0 ? "Update Assistant Rules" : "Assistant Rules");
  // wizardGroup -1 creates a new group, and any other uid updates that group.
  const int64_t uid = Ldtk_Doc_RulesWizardApply(doc, lr.wizardLayer, lr.wizardGroup, lr.wizard);
  lr.group = uid;
  lr.wizardOpen = false;
  return uid;
}

void wizard_window() {
  if (!lr.wizardOpen) return;
  const Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_LayerDefCache* layer = doc ? Ldtk_Doc_LayerDef(doc, lr.wizardLayer) : nullptr;
  // If the layer has disappeared, the Assistant closes itself.
  if (!layer) {
    lr.wizardOpen = false;
    return;
  }
  const Ldtk_LayerDefCache* source = level_rules_source(doc, layer);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(720, 470), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_FirstUseEver,
                          ImVec2(0.5f, 0.5f));
  // The ### part keeps the window id the same whatever the visible title.
  const std::string title = Text_Format("%s  Rules Assistant###LevelRulesWizard", "\uE2CA");
  // Begin returning false (for example, when the window is hidden) still needs the matching End.
  if (!ImGui::Begin(title.c_str(), &lr.wizardOpen, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  Drive_ItemRect("wiz.window", true, ImGui::GetWindowPos(),
                 ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                        ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) lref.areaTopic = WIZARD_TOPIC;
  UI_DimText("Click a shape below, then pick its tile(s) in the Layers panel's tileset and click Use picked tiles.");
  UI_DimText("Shapes you leave empty use a mirrored one when there is one.");
  if (UI_BeginProps("##wiz_t")) {
    UI_PropLabel("Name");
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##wname", lr.wizardName.data(), lr.wizardName.size());
    Drive_Item("wiz.name");
    level_tip("The rule group's name", WIZARD_TOPIC);
    const std::vector<std::string> values = value_items(source);
    if (!values.empty()) {
      UI_PropLabel("Value");
      // The index of the current value, or 0 when it is not in the list.
      int current = 0;
      for (size_t i = 0; i < source->intGridValues.size(); ++i)
        if (source->intGridValues[i].value == lr.wizard.value) current = (int)i;
      bool changed = false;
      const int chosen = UI_Combo("wiz.value", current, values, false, &changed);
      if (changed) lr.wizard.value = source->intGridValues[(size_t)chosen].value;
      level_tip("The IntGrid value these walls draw over", WIZARD_TOPIC);
    }
    UI_PropLabel("Next to");
    // Entry 0, "anything else", stands for other = 0, so source value i sits at index i + 1.
    // Choosing index 2 gives intGridValues[1].
    std::vector<std::string> others{"anything else"};
    for (const std::string& item : values) others.push_back(item);
    int current = 0;
    if (source)
      for (size_t i = 0; i < source->intGridValues.size(); ++i)
        if (lr.wizard.other != 0 && source->intGridValues[i].value == lr.wizard.other) current = (int)i + 1;
    bool changed = false;
    const int chosen = UI_Combo("wiz.other", current, others, false, &changed);
    if (changed) lr.wizard.other = chosen == 0 ? 0 : source->intGridValues[(size_t)chosen - 1].value;
    level_tip("What the edges are against: any other cell, or a specific value (e.g. walls next to water)", WIZARD_TOPIC);
    UI_PropLabel("Break on match");
    ImGui::Checkbox("##wbreak", &lr.wizard.breakOnMatch);
    level_tip("Later rules don't paint the cells these rules painted", WIZARD_TOPIC);
    ImGui::EndTable();
  }
  board(layer);
  // The label names the selected shape, the one that the picked tiles go to.
  if (UI_Button(Text_Format("Use picked tiles for %s", FRAGMENT_NAME[int(lr.wizardShape)]), "wiz.use"))
    wizard_use_picked();
  level_tip("The tiles picked in the Layers panel's tileset (several: one at random)", WIZARD_TOPIC);
  ImGui::SameLine();
  if (UI_Button("Clear", "wiz.clear")) shape_tiles().clear();
  level_tip("No tiles for this shape", WIZARD_TOPIC);
  ImGui::Separator();
  // The label tells apart updating an imported group from creating a new one.
  if (UI_PrimaryButton(lr.wizardGroup >= 0 ? "Update rules" : "Create rules", "wiz.ok")) wizard_apply();
  level_tip("Write the rule group", WIZARD_TOPIC);
  ImGui::SameLine();
  // Cancel only hides the window. The setup stays until the next wizard_open resets it.
  if (UI_Button("Cancel", "wiz.cancel")) lr.wizardOpen = false;
  level_tip("Close the Assistant without changing the rules", WIZARD_TOPIC);
  ImGui::End();
}
