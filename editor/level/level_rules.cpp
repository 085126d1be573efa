/*
 * Draws the rules page of the level editor with Dear ImGui. The page has three parts: a list of
 * the layers that carry rules, the chosen layer's rule groups with one row per rule, and an editor
 * for the selected rule's pattern and settings. The selection (layer, group, rule, brush and
 * folded groups) lives in the shared `lr` state. Edits made here record an undo checkpoint, write
 * the rule or group JSON through the document, and then call Ldtk_Doc_RulesChanged. Edits rebuild
 * the cached definitions the rows draw from, so the list loops compare doc->defsVersion and stop
 * once it moves. LevelRules_Query answers script queries about the selection, and
 * LevelRules_Install fills host hooks that are still unset.
 */
#include "editor/level/level_rules.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory_resource>

#include "editor/drive/test_drive.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/level/level_commands.h"
#include "editor/level/level_project_page.h"
#include "editor/level/level_reference.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"

// Page selection state shared by every function here; LevelRules_Shutdown resets it to its
// defaults.
LevelRules_State lr;
// Uid of the rule whose matches are previewed on the canvas; 0 means no preview, as rule_editor's
// toggle and the "level.rulematches" query both assume.
int64_t levelRulePreview = 0;
// Hook that returns a tileset's loaded image; tileset_texture checks it for null, and
// LevelRules_Install points it at level_texture_ptr if nothing set it first.
const Texture* (*LevelRules_Texture)(int64_t tilesetUid) = nullptr;

namespace {

constexpr const char* ICON_AUTO = "\uE2CA";
constexpr const char* ICON_TABLE = "\uF0CE";
constexpr const char* ICON_EYE_OFF = "\uF070";
// Indexed by int(def.type) & 3 in LevelRules_Page; the mask keeps any type value inside these four
// entries.
constexpr const char* LAYER_ICON[4] = {"\uF84C", "\uF1B2", "\uF00A", "\uE2CA"};

// Only these two layer types appear in the page's layer list or get picked automatically from the
// level view.
bool carries_rules(const Ldtk_LayerDefCache& def) {
  return def.type == LdtkLayerType::IntGrid || def.type == LdtkLayerType::AutoLayer;
}

// Total rules across all groups of a layer, shown in parentheses after its name in the layer list.
int64_t rule_count(const Ldtk_LayerDefCache& def) {
  int64_t n = 0;
  for (const Ldtk_RuleGroupCache& g : def.ruleGroups) n += (int64_t)g.rules.size();
  return n;
}

// Linear search through every layer's groups; returns nullptr when no cached rule has the uid. The
// result points into doc->layerDefs.
const Ldtk_RuleCache* cached_rule(const Ldtk_Doc* doc, int64_t uid) {
  for (const Ldtk_LayerDefCache& def : doc->layerDefs)
    for (const Ldtk_RuleGroupCache& g : def.ruleGroups)
      for (const Ldtk_RuleCache& r : g.rules)
        if (r.uid == uid) return &r;
  return nullptr;
}

// Opaque colour from float channels; mini_pattern uses it for its fixed cell colours.
ImU32 rgb(float r, float g, float b) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1)); }
// Converts an 8-bit Color to a packed ImU32 with full alpha, ignoring the colour's own alpha.
ImU32 rules_color_of(Color c) { return IM_COL32(c.r, c.g, c.b, 255); }

// Records an undo checkpoint named `label` on the global document. Callers place it before the
// JSON write it covers.
void checkpoint(std::string_view label) { Ldtk_Doc_Checkpoint(GlobalLevel.doc, -1, label); }

// The source rectangle of tile `id` in a tileset image.
bool tile_uv(const Ldtk_TilesetCache* ts, const Texture* tex, int32_t id, ImVec2* uv0, ImVec2* uv1) {
  // Rejects a missing tileset or texture and zero sizes, which would otherwise divide by zero
  // below. Example: cWid 8, grid 16, spacing 1, padding 0, id 10 gives column 2 and row 1. That
  // puts the tile at x = 2*17 = 34, y = 17, and both are then divided by the image size.
  if (!ts || !tex || ts->cWid <= 0 || tex->width <= 0 || tex->height <= 0) return false;
  const float x = float(ts->padding + (id % ts->cWid) * (ts->tileGridSize + ts->spacing));
  const float y = float(ts->padding + (id / ts->cWid) * (ts->tileGridSize + ts->spacing));
  *uv0 = ImVec2(x / float(tex->width), y / float(tex->height));
  *uv1 = ImVec2((x + float(ts->tileGridSize)) / float(tex->width), (y + float(ts->tileGridSize)) / float(tex->height));
  return true;
}

// A negative uid means the layer has no tileset, so the hook is never called with it.
const Texture* tileset_texture(int64_t uid) { return LevelRules_Texture && uid >= 0 ? LevelRules_Texture(uid) : nullptr; }

// The layer's tileset and its loaded image, looked up once per frame.
struct Row_Tiles {
  // Null when the layer has no tileset; tile_uv then fails and no tile previews are drawn.
  const Ldtk_TilesetCache* tileset = nullptr;
  const Texture* texture = nullptr;
};

// One 30-pixel row per rule. A click selects the rule and a right-click opens rule_menu. The row
// then draws a small pattern, up to four tile previews and a short text summary. `index` is
// zero-based within the group: it goes into the script id as is and appears one-based in the
// tooltip.
void rule_row(const Ldtk_LayerDefCache& def, const Ldtk_LayerDefCache* source, const Row_Tiles& tiles,
              const Ldtk_RuleGroupCache& g, const Ldtk_RuleCache& r, int index) {
  // Scopes the "##rulectx" popup and other widget ids to this rule, so rows of different rules
  // don't collide.
  ImGui::PushID((int)r.uid);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The label is only a hidden id; the visible content is drawn over the selectable afterwards
  // with the draw list, which AllowOverlap permits.
  if (ImGui::Selectable(Text_Format("##rule%lld", (long long)r.uid).c_str(), lr.rule == r.uid,
                        ImGuiSelectableFlags_AllowOverlap, ImVec2(0, 30)))
    lr.rule = r.uid;
  if (ImGui::BeginPopupContextItem("##rulectx")) {
    rule_menu(g, r, def.uid);
    ImGui::EndPopup();
  }
  // Ids and tooltips are only formatted when a script or the mouse needs them:
  // a long list draws hundreds of rows a frame.
  if (GlobalDrive.active) Drive_Item(Text_Format("defs.rule:%s:%d", std::string(g.name).c_str(), index));
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    level_tip(Text_Format("Rule %d: %lldx%lld, %d tile(s), %.0f%% chance%s%s%s. Click to edit; right-click for more.",
                          index + 1, (long long)r.size, (long long)r.size, (int)r.tileRects.size(), r.chance * 100,
                          r.breakOnMatch ? ", break on match" : "", r.flipX || r.flipY ? ", flips" : "",
                          r.active ? "" : " (off)"),
              RULES_TOPIC);
  // The selection, menu and tooltip have already been handled, so only the drawing is skipped.
  // PopID must still balance the PushID above on this early return.
  if (!ImGui::IsItemVisible()) {  // scrolled out of the pane: nothing to draw
    ImGui::PopID();
    return;
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Fits the pattern into about 24 pixels, kept between 3 and 8 per cell. Size 3 gives 8 pixels;
  // size 5 gives 4.8; size 9 gives 2.67, raised to 3, so a 27-pixel pattern.
  const float cell = std::clamp(24.0f / float(std::max<int64_t>(r.size, 1)), 3.0f, 8.0f);
  mini_pattern(draw, r.size, r.pattern.data(), r.pattern.size(), source, ImVec2(at.x + 20, at.y + 3), cell);
  // Tile previews start 8 pixels to the right of the drawn pattern.
  float x = at.x + 20 + float(r.size) * cell + 8;
  const Ldtk_TilesetCache* ts = tiles.tileset;
  const Texture* tex = tiles.texture;
  int shown = 0;
  for (std::span<const int32_t> rect : r.tileRects) {
    // At most four previews. Only the first tile id of each rectangle is shown, and an empty
    // rectangle ends the previews.
    if (shown == 4 || rect.empty()) break;
    ImVec2 uv0, uv1;
    // Without a tileset or loaded image no previews are drawn, and the summary follows the pattern
    // directly.
    if (!tile_uv(ts, tex, rect[0], &uv0, &uv1)) break;
    draw->AddImage((ImTextureID)(uintptr_t)tex->id, ImVec2(x, at.y + 3), ImVec2(x + 24, at.y + 27), uv0, uv1);
    x += 26;
    ++shown;
  }
  // Each flag appends at offset `n` with snprintf, sized by what is left of the 96 bytes.
  char summary[96];
  int n = 0;
  auto add = [&](const char* text) { n += std::snprintf(summary + n, sizeof summary - size_t(n), "%s", text); };
  // Cleared first so that a rule with full chance and no flags draws an empty summary.
  summary[0] = 0;
  // Writes at offset 0, so it must come before the appends; a chance of 1 or more shows nothing.
  if (r.chance < 1) n += std::snprintf(summary, sizeof summary, "%.0f%% ", r.chance * 100);
  if (r.flipX) add("X ");
  if (r.flipY) add("Y ");
  if (r.breakOnMatch) add("brk ");
  if (r.perlinActive) add("perlin ");
  if (r.xModulo > 1 || r.yModulo > 1)
    n += std::snprintf(summary + n, sizeof summary - size_t(n), "mod%lldx%lld ", (long long)r.xModulo,
                       (long long)r.yModulo);
  if (!r.active) add("(off)");
  draw->AddText(ImVec2(x + 4, at.y + 8), ImGui::ColorConvertFloat4ToU32(r.active ? UI_TEXT_DIM : UI_TEXT_FAINT),
                summary);
  // The preview eye sits in the left margin kept free by the 20-pixel offset of the pattern.
  if (levelRulePreview == r.uid)
    draw->AddText(ImVec2(at.x + 4, at.y + 8), ImGui::ColorConvertFloat4ToU32(UI_SUCCESS), ICON_EYE);
  ImGui::PopID();
}

// Header row of one group: fold toggle, on/off checkbox, optional colour swatch and a selectable
// name with its rule count and tags. Below it come the group's rules, unless it is folded, and an
// add-rule button, unless the group was made by the assistant.
void group_row(const Ldtk_LayerDefCache& def, const Ldtk_LayerDefCache* source, const Row_Tiles& tiles,
               const Ldtk_RuleGroupCache& g) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const std::string name(g.name);
  ImGui::PushID((int)g.uid);
  // contains() is checked first so that reading a group never inserts into the map; a missing
  // entry means unfolded.
  const bool folded = lr.folded.contains(g.uid) && lr.folded[g.uid];
  if (UI_IconButton(folded ? ICON_DOWN : ICON_UP, "defs.group.fold:" + name, "", 20)) lr.folded[g.uid] = !folded;
  level_tip(folded ? "Show its rules" : "Fold its rules", RULES_TOPIC);
  ImGui::SameLine(0, 2);
  bool active = g.active;
  // The checkbox edits a local copy. The JSON is written only when the stored value (default true)
  // differs, but the caches are refreshed either way.
  if (ImGui::Checkbox("##gactive", &active)) {
    checkpoint("Rule Group");
    if (ldtk_bool(g.json, "active", true) != active) LdtkJson_SetBool(g.json, "active", active, &doc->allocator);
    Ldtk_Doc_RulesChanged(doc, def.uid);
  }
  level_tip("The group on / off", RULES_TOPIC);
  ImGui::SameLine(0, 4);
  // The swatch is drawn only for a group whose JSON has a non-empty "color".
  const std::string_view color = ldtk_text(g.json, "color");
  if (!color.empty()) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y + 5), ImVec2(p.x + 8, p.y + 17),
                                              rules_color_of(Ldtk_ParseHexColor(color, BLACK)), 2);
    // Reserves the swatch's 10x20 space in the layout so the label starts after it.
    ImGui::Dummy(ImVec2(10, 20));
    ImGui::SameLine(0, 2);
  }
  const bool wizard = ldtk_bool(g.json, "usesWizard", false);
  std::string suffix;
  if (g.isOptional) suffix += " [optional]";
  if (wizard) suffix += " [assistant]";
  if (!g.requiredBiomeValues.empty()) suffix += " [biome]";
  // The "##gsel" suffix keeps the widget id stable while the count and tags in the visible text
  // change.
  const std::string label = Text_Format("%s (%d)%s##gsel", name.c_str(), (int)g.rules.size(), suffix.c_str());
  if (ImGui::Selectable(label.c_str(), lr.group == g.uid, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, 20))) {
    lr.group = g.uid;
    // Double-clicking an assistant-made group reopens the assistant on that group.
    if (wizard && ImGui::IsMouseDoubleClicked(0)) wizard_open(def.uid, g.uid);
  }
  Drive_Item("defs.group:" + name);
  // Taken before the context menu because group_menu can edit the document. Every later step
  // checks the version so nothing more is drawn from the group once the caches have been rebuilt.
  const int64_t version = doc->defsVersion;
  if (ImGui::BeginPopupContextItem("##grpctx")) {
    group_menu(def.uid, g);
    ImGui::EndPopup();
  }
  level_tip(Text_Format("%s: %d rules%s. Right-click for more.", name.c_str(), (int)g.rules.size(),
                        wizard ? " (double-click: the Assistant)" : ""),
            RULES_TOPIC);
  if (!folded && doc->defsVersion == version) {
    // The version is rechecked for each row, since a row's context menu can also edit the
    // document.
    for (size_t i = 0; i < g.rules.size() && doc->defsVersion == version; ++i)
      rule_row(def, source, tiles, g, g.rules[i], (int)i);
    if (!wizard && doc->defsVersion == version) {
      ImGui::Indent(24);
      if (UI_Button(Text_Format("%s  Rule", ICON_PLUS), "defs.rule.add:" + name)) {
        // The new rule requires the source's first IntGrid value (1 when there is none) and places
        // the first picked tile (0 when none is picked).
        const int64_t value = source && !source->intGridValues.empty() ? source->intGridValues[0].value : 1;
        const int64_t tile = GlobalLevel.tileSel.empty() ? 0 : GlobalLevel.tileSel[0];
        checkpoint("Add Rule");
        // The new rule becomes the selection, so the editor opens on it next frame.
        lr.rule = Ldtk_Doc_AddRule(doc, def.uid, g.uid, value, tile);
      }
      level_tip("A new rule at the end of the group (the picked tile, the picked value at the centre)", RULES_TOPIC);
      ImGui::Unindent(24);
    }
  }
  ImGui::Separator();
  ImGui::PopID();
}

// Two integer fields on one line, each reporting Enter only.
bool int_pair(const char* id, int v[2]) {
  // Half the width each, minus the 4-pixel gap between them; the ids become "##id.x" / "##id.y"
  // and the script names "id.x" / "id.y".
  const float w = (ImGui::GetContentRegionAvail().x - 4) / 2;
  bool entered = false;
  for (int i = 0; i < 2; ++i) {
    if (i) ImGui::SameLine(0, 4);
    ImGui::SetNextItemWidth(w);
    const char* axis = i ? "y" : "x";
    entered |= ImGui::InputInt(Text_Format("##%s.%s", id, axis).c_str(), &v[i], 0, 0,
                               ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item(Text_Format("%s.%s", id, axis));
  }
  return entered;
}

}  // namespace

// Writes GlobalLevel.tileSel into the rule's "tileRectsIds". A stamp becomes one rectangle holding
// every picked id; otherwise each id becomes its own one-tile rectangle. Example: picked {4,5,6}
// gives [[4,5,6]] as a stamp and [[4],[5],[6]] otherwise. This records no checkpoint and refreshes
// no caches; callers do both.
void set_rule_tiles(LdtkJson* rule, bool stamp, bool replace) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* rects = LdtkJson_Get(rule, "tileRectsIds");
  // A fresh empty array replaces the list when asked to, and also when the key is missing or isn't
  // an array, so the appends below always have a valid target.
  if (replace || !rects || rects->kind != LdtkJson_Kind::Array) {
    rects = LdtkJson_New(LdtkJson_Kind::Array, a);
    LdtkJson_Set(rule, "tileRectsIds", rects, a);
  }
  if (stamp) {
    LdtkJson* one = LdtkJson_New(LdtkJson_Kind::Array, a);
    for (int32_t id : GlobalLevel.tileSel) one->items.push_back(LdtkJson_NewInt(id, a), a);
    rects->items.push_back(one, a);
    return;
  }
  for (int32_t id : GlobalLevel.tileSel) {
    LdtkJson* one = LdtkJson_New(LdtkJson_Kind::Array, a);
    one->items.push_back(LdtkJson_NewInt(id, a), a);
    rects->items.push_back(one, a);
  }
}

// An IntGrid layer's rules read its own values; any other layer reads the layer named by
// autoSourceLayerDefUid. The result is nullptr when that layer doesn't exist or `layer` is null.
const Ldtk_LayerDefCache* level_rules_source(const Ldtk_Doc* doc, const Ldtk_LayerDefCache* layer) {
  if (!layer) return nullptr;
  if (layer->type == LdtkLayerType::IntGrid) return layer;
  return Ldtk_Doc_LayerDef(doc, layer->autoSourceLayerDefUid);
}

// Draws a size x size pattern in row-major order, one filled square per cell. Cells past `count`
// are drawn as 0 (empty). Values 1 to 999 take the source's IntGrid colour, or magenta when the
// source lacks that value. Values of 1000 and above are matched against the source's value groups.
void mini_pattern(ImDrawList* draw, int64_t size, const int32_t* pattern, size_t count,
                  const Ldtk_LayerDefCache* source, ImVec2 topLeft, float cell) {
  const ImU32 danger = ImGui::ColorConvertFloat4ToU32(UI_DANGER);
  for (int64_t i = 0; i < size; ++i) {
    for (int64_t j = 0; j < size; ++j) {
      const size_t at = size_t(i * size + j);
      const int32_t v = at < count ? pattern[at] : 0;
      const int32_t a = std::abs(v);
      // Static, so these colours are converted once, on the first call.
      static const ImU32 EMPTY = rgb(0.15f, 0.16f, 0.19f), ANY = rgb(0.8f, 0.8f, 0.8f),
                         NONE = rgb(0.05f, 0.05f, 0.05f), MISSING = rgb(1, 0, 1), GROUP = rgb(0.75f, 0.75f, 0.8f);
      ImU32 c = EMPTY;
      if (v == 1000001) c = ANY;
      else if (v == -1000001) c = NONE;
      else if (a >= 1 && a <= 999) {
        c = MISSING;
        if (source)
          for (const Ldtk_IntGridValueCache& iv : source->intGridValues)
            if (iv.value == a) c = rules_color_of(iv.color);
      } else if (a >= 1000) {
        c = GROUP;
        if (const LdtkJson* groups = source ? LdtkJson_Get(source->json, "intGridValuesGroups") : nullptr)
          for (const LdtkJson* g : groups->items) {
            const int64_t uid = ldtk_int(g, "uid", -1);
            // A group with uid u matches the code (u + 1) * 1000, so uid 2 matches 3000; a group
            // with no uid matches 1000.
            const int64_t code = uid < 0 ? 1000 : (uid + 1) * 1000;
            const std::string_view hex = ldtk_text(g, "color");
            if (code == a && !hex.empty()) c = rules_color_of(Ldtk_ParseHexColor(hex, BLACK));
          }
      }
      const ImVec2 p(topLeft.x + float(j) * cell, topLeft.y + float(i) * cell);
      const ImVec2 q(p.x + cell - 1, p.y + cell - 1);
      draw->AddRectFilled(p, q, c);
      // Negative cells forbid a value and get a diagonal stroke in the danger colour, except
      // -1000001, which has its own colour.
      if (v < 0 && v != -1000001) draw->AddLine(p, q, danger, 1.5f);
    }
  }
}

// Adds an empty group named after the count ("Group 3" when two exist), so names can repeat after
// deletions. Returns -1 when the layer is missing; otherwise the new group becomes the selection.
int64_t level_rules_add_group(int64_t layerUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, layerUid);
  if (!def) return -1;
  const std::string name = Text_Format("Group %d", (int)def->ruleGroups.size() + 1);
  checkpoint("Add Rule Group");
  const int64_t uid = Ldtk_Doc_AddRuleGroup(doc, layerUid, name);
  lr.group = uid;
  return uid;
}

int64_t level_rules_terrain(int64_t layerUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Level_State& lv = GlobalLevel;
  // Needs exactly nine picked tiles laid out three wide, read row-major with index 0 at the top
  // left.
  if (lv.tileSel.size() != 9 || lv.stampWid != 3) {
    Editor_Log(&GlobalEditor, Editor_LogLevel::Info,
               "Pick a 3x3 block of tiles (corners, edges, centre) in the Layers panel's tileset first");
    return -1;
  }
  const Ldtk_LayerDefCache* source = level_rules_source(doc, Ldtk_Doc_LayerDef(doc, layerUid));
  // Uses the value picked in the level when the source has it, else the source's first value, else
  // 1.
  int64_t v = 1;
  if (source && !source->intGridValues.empty()) {
    v = source->intGridValues[0].value;
    for (const Ldtk_IntGridValueCache& iv : source->intGridValues)
      if (iv.value == lv.intGridValue) v = iv.value;
  }
  const std::vector<int32_t> t = lv.tileSel;
  checkpoint("Terrain Rules");
  const int64_t group = Ldtk_Doc_AddRuleGroup(doc, layerUid, Text_Format("Terrain %lld", (long long)v));
  if (group < 0) return -1;
  struct Step {
    int tile;
    std::vector<int> cells;
  };
  // Each step adds one rule placing picked tile `tile` and sets the listed cells (x = n % 3, y = n
  // / 3) to -v, forbidding the value there. Example: {0, {1, 3}} places the top-left tile where
  // the cells above (1,0) and to the left (0,1) lack the value. Corners come first, then edges,
  // and the unconstrained centre tile last.
  const Step steps[9] = {{0, {1, 3}}, {2, {1, 5}}, {6, {7, 3}}, {8, {7, 5}}, {1, {1}},
                         {7, {7}},    {3, {3}},    {5, {5}},    {4, {}}};
  for (const Step& s : steps) {
    const int64_t rule = Ldtk_Doc_AddRule(doc, layerUid, group, v, t[(size_t)s.tile]);
    for (int n : s.cells) Ldtk_Doc_SetRuleCell(doc, rule, n % 3, n / 3, -v);
  }
  lr.group = group;
  return group;
}

void level_rules_paint(int64_t ruleUid, int64_t x, int64_t y, int button) {
  // Brush 0 stands for "any" and is painted as 1000001.
  const int64_t b = lr.brush == 0 ? 1000001 : lr.brush;
  // Left requires the brush value, right forbids it (-1000001 for "any" means "no value"), middle
  // (button 2) clears the cell to 0.
  const int64_t value = button == 0 ? b : button == 1 ? -b : 0;
  checkpoint("Rule Pattern");
  Ldtk_Doc_SetRuleCell(GlobalLevel.doc, ruleUid, x, y, value);
}

// Changes a rule's pattern size and keeps the old cells centred. Cells that fall outside the new
// grid are dropped, and new ones start at 0.
void level_rules_resize(int64_t layerUid, int64_t ruleUid, int64_t typed) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  LdtkJson* rule = Ldtk_Doc_FindRule(doc, ruleUid).rule;
  if (!rule) return;
  // OR with 1 makes the size odd (4 becomes 5, 2 becomes 3); results below 2, including any
  // negative input, become 1, and the maximum is 9.
  int64_t size = typed | 1;
  if (size < 2) size = 1;
  if (size > 9) size = 9;
  const int64_t old = ldtk_int(rule, "size", 3);
  if (size == old) return;
  checkpoint("Rule Size");
  const LdtkJson* pattern = LdtkJson_Get(rule, "pattern");
  const size_t count = pattern ? pattern->items.size() : 0;
  LdtkJson* out = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  // Half the growth, used as the shift. Going from 3 to 5 gives d = 1, so old cell (0,0) lands at
  // (1,1). Going from 5 to 3 gives d = -1, so new (0,0) reads old (1,1) and the outer ring is
  // lost.
  const int64_t d = (size - old) / 2;
  for (int64_t y = 0; y < size; ++y)
    for (int64_t x = 0; x < size; ++x) {
      const int64_t ox = x - d, oy = y - d;
      int64_t v = 0;
      if (ox >= 0 && oy >= 0 && ox < old && oy < old && size_t(oy * old + ox) < count)
        v = (int64_t)pattern->items[size_t(oy * old + ox)]->number;
      out->items.push_back(LdtkJson_NewInt(v, &doc->allocator), &doc->allocator);
    }
  LdtkJson_Set(rule, "pattern", out, &doc->allocator);
  LdtkJson_SetInt(rule, "size", size, &doc->allocator);
  Ldtk_Doc_RulesChanged(doc, layerUid);
}

// Toolbar for the assistant, an empty group and the 3x3 terrain, plus a paste button that appears
// only while lr.groupText holds a copied group. Below it, every group row of the layer is drawn.
void groups_list(int64_t layerUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, layerUid);
  if (!def) return;
  if (UI_Button(Text_Format("%s  Assistant", ICON_AUTO), "defs.rules.wizard")) wizard_open(layerUid, -1);
  level_tip("The Rules Assistant: pick the tiles for walls, corners and turns - it writes the rules (recommended)",
            "rules.wizard");
  ImGui::SameLine();
  if (UI_Button(Text_Format("%s  Empty group", ICON_PLUS), "defs.group.add")) level_rules_add_group(layerUid);
  level_tip("A group to fill with your own rules", RULES_TOPIC);
  ImGui::SameLine();
  if (UI_Button(Text_Format("%s  3x3", ICON_TABLE), "defs.terrain")) level_rules_terrain(layerUid);
  level_tip("Terrain from the picked 3x3 tiles: corners, edges and centre over the picked value", "rules.terrain");
  if (!lr.groupText.empty()) {
    ImGui::SameLine();
    if (UI_IconButton(ICON_PASTE, "defs.group.paste", "", 26)) {
      checkpoint("Paste Rule Group");
      lr.group = Ldtk_Doc_PasteRuleGroup(doc, layerUid, lr.groupText);
    }
    level_tip("Paste the copied group", RULES_TOPIC);
  }
  ImGui::Separator();
  // A toolbar action rebuilds the caches: look the layer up again.
  def = Ldtk_Doc_LayerDef(doc, layerUid);
  if (!def) return;
  // The caches are rebuilt by any edit; a frame draws from one snapshot.
  const int64_t version = doc->defsVersion;
  const Ldtk_LayerDefCache* source = level_rules_source(doc, def);
  const Row_Tiles tiles{Ldtk_Doc_Tileset(doc, def->tilesetDefUid), tileset_texture(def->tilesetDefUid)};
  for (const Ldtk_RuleGroupCache& g : def->ruleGroups) {
    group_row(*def, source, tiles, g);
    // Stops as soon as a row's actions rebuilt the caches, because the loop's `def` range would
    // then be stale.
    if (doc->defsVersion != version) break;
  }
}

// Draws the editor for one rule. It reads the cached rule `r` for display, but writes edits
// straight into `ruleJson`, then refreshes the layer's caches once at the end if anything changed.
// It returns early when the rule isn't cached or the layer is missing.
void rule_editor(int64_t layerUid, LdtkJson* ruleJson) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const int64_t uid = ldtk_int(ruleJson, "uid", -1);
  const Ldtk_RuleCache* r = cached_rule(doc, uid);
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, layerUid);
  if (!r || !def) return;
  const Ldtk_LayerDefCache* source = level_rules_source(doc, def);
  UI_PanelTitle(ICON_AUTO, "Rule", Text_Format("%lldx%lld", (long long)r->size, (long long)r->size), 0);
  // Places the buttons 54 pixels from the right edge, clamped to 0 for a narrow pane.
  ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 54, 0.0f));
  const bool previewed = levelRulePreview == uid;
  if (UI_IconButton(previewed ? ICON_EYE_OFF : ICON_EYE, "defs.rule.preview", "", 26, previewed))
    levelRulePreview = previewed ? 0 : uid;
  level_tip("Show the cells it matches in the canvas (this level)", RULES_TOPIC);
  headerRow.first = false;
  if (UI_HeaderButton(ICON_HELP, "defs.rule.help")) LevelRef_Open(&GlobalEditor, RULES_TOPIC);
  level_tip("Rules in the reference", RULES_TOPIC);

  // Value palette.
  if (lr.brush >= 1 && lr.brush <= 999) {
    bool known = false;
    if (source)
      for (const Ldtk_IntGridValueCache& iv : source->intGridValues) known |= iv.value == lr.brush;
    if (!known) lr.brush = source && !source->intGridValues.empty() ? source->intGridValues[0].value : 0;
  }
  UI_DimText("Paint the pattern with:");
  level_tip("Left click: require it; right click: forbid it; middle click: clear", RULES_TOPIC);
  if (source)
    for (const Ldtk_IntGridValueCache& iv : source->intGridValues) {
      ImGui::SameLine();
      const Color c = iv.color;
      // The current brush is drawn opaque and the other values at 45% alpha.
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f,
                                                    lr.brush == iv.value ? 1.0f : 0.45f));
      if (ImGui::Button(Text_Format("%lld##pv%lld", (long long)iv.value, (long long)iv.value).c_str(), ImVec2(24, 22)))
        lr.brush = iv.value;
      ImGui::PopStyleColor();
      Drive_Item(Text_Format("defs.rule.value:%lld", (long long)iv.value));
      level_tip(Text_Format("Value %lld (%s)", (long long)iv.value, std::string(iv.identifier).c_str()), RULES_TOPIC);
    }
  ImGui::SameLine();
  if (UI_IconButton("*", "defs.rule.value:any", "", 24, lr.brush == 0)) lr.brush = 0;
  level_tip("Any value (left) / no value (right)", RULES_TOPIC);

  // Pattern grid.
  const int64_t size = std::max<int64_t>(r->size, 1);
  // Fits the grid into about 220 pixels, kept between 10 and 28 per cell. Size 3 or 7 hits the 28
  // cap; size 9 gives 24.4.
  const float c = std::clamp(220.0f / float(size), 10.0f, 28.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Accepting all three mouse buttons is what lets right and middle clicks on the grid reach the
  // painting code below.
  ImGui::InvisibleButton("##pattern", ImVec2(float(size) * c, float(size) * c),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  Drive_ItemRect("defs.rule.pattern", true, origin, ImVec2(origin.x + 1, origin.y + 1));
  level_tip("The pattern: cells around the centre (yellow). Left: require, right: forbid, middle: clear.", RULES_TOPIC);
  mini_pattern(ImGui::GetWindowDrawList(), size, r->pattern.data(), r->pattern.size(), source, origin, c);
  // Integer division picks the centre cell, for example index 2 for size 5, which the yellow
  // outline marks.
  const float mid = float(size / 2) * c;
  ImGui::GetWindowDrawList()->AddRect(ImVec2(origin.x + mid, origin.y + mid),
                                      ImVec2(origin.x + mid + c - 1, origin.y + mid + c - 1),
                                      ImGui::ColorConvertFloat4ToU32(UI_WARNING), 0, 0, 2);
  if (ImGui::IsItemHovered()) {
    const ImVec2 m = ImGui::GetMousePos();
    // Converts the mouse position to cell indices; the range check below drops positions on or
    // past the grid's edges.
    const int64_t x = int64_t((m.x - origin.x) / c), y = int64_t((m.y - origin.y) / c);
    if (x >= 0 && y >= 0 && x < size && y < size) {
      for (int button = 0; button < 3; ++button)
        if (ImGui::IsMouseClicked(button)) {
          level_rules_paint(uid, x, y, button);
          // Returns right after the edit, so the rest of the editor isn't drawn from `r`, which
          // the edit can leave stale.
          return;
        }
    }
  }
  ImGui::SameLine();
  ImGui::BeginGroup();
  int typed = (int)size;
  ImGui::SetNextItemWidth(90);
  // A step of 2 keeps the size odd when the buttons are used. The group is closed before returning
  // so BeginGroup/EndGroup stay balanced.
  if (ImGui::InputInt("##rsize", &typed, 2, 2)) {
    Drive_Item("defs.rule.size");
    level_rules_resize(layerUid, uid, typed);
    ImGui::EndGroup();
    return;
  }
  Drive_Item("defs.rule.size");
  level_tip("Pattern size (odd, up to 9)", RULES_TOPIC);
  // Sets every cell to 0 under a single checkpoint, so one undo restores the whole pattern.
  if (UI_Button("Clear", "defs.rule.clear")) {
    checkpoint("Rule Pattern");
    for (int64_t y = 0; y < size; ++y)
      for (int64_t x = 0; x < size; ++x) Ldtk_Doc_SetRuleCell(doc, uid, x, y, 0);
    ImGui::EndGroup();
    return;
  }
  level_tip("Clear the pattern", RULES_TOPIC);
  ImGui::EndGroup();

  // Settings.
  bool changed = false;
  if (UI_BeginProps("##rule_t")) {
    auto boolean = [&](const char* label, const char* id, const char* key, bool fallback, const char* tip,
                       const char* topic = RULES_TOPIC) { changed |= prop_bool(label, id, ruleJson, fallback, key, tip, topic); };
    UI_PropLabel("Tiles");
    const std::vector<std::string> modes{"Individual tiles (one at random)", "Rectangles of tiles (stamps)"};
    bool picked = false;
    const int mode = UI_Combo("defs.rule.tilemode", r->stamp ? 1 : 0, modes, false, &picked);
    level_tip("Each match places one of the tiles at random, or one of the rectangles as a block", RULES_TOPIC);
    if (picked) {
      checkpoint("Rule Tile Mode");
      // Writes the mode as the string "Stamp" or "Single" in "tileMode".
      LdtkJson_SetStr(ruleJson, "tileMode", mode ? "Stamp" : "Single", &doc->allocator);
      changed = true;
    }
    UI_PropLabel("");
    const Ldtk_TilesetCache* ts = Ldtk_Doc_Tileset(doc, def->tilesetDefUid);
    const Texture* tex = tileset_texture(def->tilesetDefUid);
    int images = 0;
    for (size_t i = 0; i < r->tileRects.size(); ++i) {
      const std::span<const int32_t> rect = r->tileRects[i];
      ImVec2 uv0, uv1;
      if (rect.empty() || !tile_uv(ts, tex, rect[0], &uv0, &uv1)) continue;
      // SameLine is called only between images, so the first one starts the row.
      if (images++) ImGui::SameLine(0, 2);
      ImGui::PushID((int)i);
      ImGui::Image(ImTextureRef(ImTextureID(tex->id)), ImVec2(26, 26), uv0, uv1);
      ImGui::PopID();
      level_tip(Text_Format("%d tile(s) - right-click to remove", (int)rect.size()), RULES_TOPIC);
      // Removal needs at least two rectangles, so a rule always keeps one. It erases the same
      // index `i` from the JSON array, bounded by that array's size, and breaks because later
      // indices shift.
      if (r->tileRects.size() >= 2 && ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        checkpoint("Rule Tiles");
        if (LdtkJson* rects = LdtkJson_Get(ruleJson, "tileRectsIds"); rects && i < rects->items.size())
          rects->items.erase(rects->items.begin() + (ptrdiff_t)i);
        changed = true;
        break;
      }
    }
    UI_PropLabel("");
    // The button is always drawn; the click is ignored while nothing is picked.
    if (UI_Button("Use picked tiles", "defs.rule.tiles") && !GlobalLevel.tileSel.empty()) {
      checkpoint("Rule Tiles");
      set_rule_tiles(ruleJson, r->stamp, true);
      changed = true;
    }
    level_tip("Replace the tiles with the ones picked in the Layers panel's tileset", RULES_TOPIC);
    ImGui::SameLine();
    if (UI_Button("Add picked", "defs.rule.tiles.add") && !GlobalLevel.tileSel.empty()) {
      checkpoint("Rule Tiles");
      set_rule_tiles(ruleJson, r->stamp, false);
      changed = true;
    }
    level_tip("Add the picked tiles (as more random choices, or one more stamp)", RULES_TOPIC);
    // Pivot fields appear for stamp mode only. Each axis is written when its key is missing or its
    // value changed.
    if (r->stamp) {
      UI_PropLabel("Stamp pivot");
      double pivot[2];
      if (level_pivot_picker("defs.rule.pivot", "Which point of the stamp sits on the matching cell", RULES_TOPIC, r->pivotX,
                             r->pivotY, pivot)) {
        checkpoint("Stamp Pivot");
        if (!LdtkJson_Get(ruleJson, "pivotX") || r->pivotX != pivot[0])
          LdtkJson_SetFloat(ruleJson, "pivotX", pivot[0], &doc->allocator);
        if (!LdtkJson_Get(ruleJson, "pivotY") || r->pivotY != pivot[1])
          LdtkJson_SetFloat(ruleJson, "pivotY", pivot[1], &doc->allocator);
        changed = true;
      }
    }
    UI_PropLabel("Out of bounds");
    // Combo entries: 0 means no value (stored as null), 1 means empty (stored as 0), and entries
    // from 2 on are the source's values in order.
    std::vector<std::string> bounds{"no value (doesn't match)", "empty"};
    int shown = 0;
    const LdtkJson* oob = LdtkJson_Get(ruleJson, "outOfBoundsValue");
    const bool hasValue = oob && oob->kind == LdtkJson_Kind::Number;
    if (hasValue && oob->number == 0) shown = 1;
    if (source)
      for (const Ldtk_IntGridValueCache& iv : source->intGridValues) {
        // Finds the entry for the stored number. With values {1, 3} and 3 stored, the entry is 3;
        // a stored number matching no value leaves entry 0 shown.
        if (hasValue && oob->number == double(iv.value)) shown = (int)bounds.size();
        bounds.push_back(Text_Format("%lld %s", (long long)iv.value, std::string(iv.identifier).c_str()));
      }
    bool bound = false;
    const int chosen = UI_Combo("defs.rule.oob", shown, bounds, false, &bound);
    level_tip("What cells outside the level count as for the pattern", RULES_TOPIC);
    if (bound) {
      checkpoint("Out of Bounds");
      if (chosen == 0) {
        if (!oob || oob->kind != LdtkJson_Kind::Null) LdtkJson_SetNull(ruleJson, "outOfBoundsValue", &doc->allocator);
      } else {
        // Entries from 2 on exist only when there is a source, so source is non-null here and
        // chosen - 2 indexes its values.
        const int64_t value = chosen == 1 ? 0 : source->intGridValues[size_t(chosen - 2)].value;
        if (!hasValue || oob->number != double(value)) LdtkJson_SetInt(ruleJson, "outOfBoundsValue", value, &doc->allocator);
      }
      changed = true;
    }
    boolean("Active", "defs.rule.active", "active", true, "The rule on / off");
    boolean("Break on match", "defs.rule.break", "breakOnMatch", false,
            "A cell this rule paints isn't painted by later rules");
    boolean("Flip X", "defs.rule.flipx", "flipX", false,
            "Also match the pattern mirrored horizontally (the tiles flip too)");
    boolean("Flip Y", "defs.rule.flipy", "flipY", false, "Also match it mirrored vertically");
    UI_PropLabel("Chance");
    // Shown as a percentage and applied on Enter, clamped to 0-100 and stored as a fraction, so
    // 150 becomes 1.0. The fallback of -1 makes sure a missing key is always written.
    float chance = float(r->chance * 100);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputFloat("##chance", &chance, 0, 0, "%.0f %%", ImGuiInputTextFlags_EnterReturnsTrue)) {
      checkpoint("Rule Chance");
      const double value = std::clamp(double(chance), 0.0, 100.0) / 100;
      if (ldtk_num(ruleJson, "chance", -1) != value) LdtkJson_SetFloat(ruleJson, "chance", value, &doc->allocator);
      changed = true;
    }
    Drive_Item("defs.rule.chance");
    level_tip("The percentage of matching cells that get tiles (Enter applies)", RULES_TOPIC);
    UI_PropLabel("Opacity");
    float alpha = float(r->alpha);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputFloat("##alpha", &alpha, 0, 0, "%.2f", ImGuiInputTextFlags_EnterReturnsTrue)) {
      checkpoint("Rule Opacity");
      // Opacity is clamped to 0-1 before it is compared and stored.
      const double value = std::clamp(double(alpha), 0.0, 1.0);
      if (ldtk_num(ruleJson, "alpha", -1) != value) LdtkJson_SetFloat(ruleJson, "alpha", value, &doc->allocator);
      changed = true;
    }
    level_tip("The tiles' opacity (0-1)", RULES_TOPIC);
    // Two integer keys edited side by side; `fix` adjusts what was typed.
    auto pair = [&](const char* label, const char* id, const char* keyX, const char* keyY, int64_t fx, int64_t fy,
                    const char* undo, void (*fix)(int*), const char* tip, const char* topic) {
      UI_PropLabel(label);
      // Keys that are missing show their fallbacks fx / fy; each key is written when its value
      // changed or it was missing.
      int v[2] = {(int)ldtk_int(ruleJson, keyX, fx), (int)ldtk_int(ruleJson, keyY, fy)};
      if (int_pair(id, v)) {
        fix(v);
        checkpoint(undo);
        if (ldtk_int(ruleJson, keyX, fx - 1) != v[0] || !LdtkJson_Get(ruleJson, keyX))
          LdtkJson_SetInt(ruleJson, keyX, v[0], &doc->allocator);
        if (ldtk_int(ruleJson, keyY, fy - 1) != v[1] || !LdtkJson_Get(ruleJson, keyY))
          LdtkJson_SetInt(ruleJson, keyY, v[1], &doc->allocator);
        changed = true;
      }
      level_tip(tip, topic);
    };
    pair("Modulo X, Y", "defs.rule.modulo", "xModulo", "yModulo", 1, 1, "Rule Modulo",
         [](int* v) {
           // Any modulo below 2, such as 0 or -3, becomes 1.
           for (int i = 0; i < 2; ++i) v[i] = v[i] < 2 ? 1 : v[i];
         },
         "Only every Nth column / row", "rules.modulo");
    pair("Offset X, Y", "defs.rule.offset", "xOffset", "yOffset", 0, 0, "Rule Modulo", [](int*) {},
         "Shifts which columns / rows the modulo picks", "rules.modulo");
    UI_PropLabel("Checker");
    const std::vector<std::string> checkers{"None", "Horizontal", "Vertical"};
    bool checked = false;
    // The combo index comes from the rule's checker value, and the matching name string is written
    // back to "checker".
    const int checker = UI_Combo("defs.rule.checker", int(r->checker), checkers, false, &checked);
    level_tip("With a modulo: shift every other row (horizontal) or column (vertical) - a checkerboard",
              "rules.modulo");
    if (checked) {
      checkpoint("Rule Checker");
      LdtkJson_SetStr(ruleJson, "checker", checkers[(size_t)checker], &doc->allocator);
      changed = true;
    }
    boolean("Perlin noise", "defs.rule.perlin", "perlinActive", false,
            "Only where a noise is positive: natural-looking patches", "rules.perlin");
    // Read from the JSON rather than the cache, so the noise fields appear in the same frame the
    // checkbox is ticked.
    if (ldtk_bool(ruleJson, "perlinActive", false)) {
      UI_PropLabel("Noise seed");
      int seed = (int)r->perlinSeed;
      if (ImGui::InputInt("##pseed", &seed, 1, 100, ImGuiInputTextFlags_EnterReturnsTrue)) {
        checkpoint("Perlin Seed");
        if (!LdtkJson_Get(ruleJson, "perlinSeed") || r->perlinSeed != seed)
          LdtkJson_SetInt(ruleJson, "perlinSeed", seed, &doc->allocator);
        changed = true;
      }
      level_tip("Change it for another noise", "rules.perlin");
      UI_PropLabel("Noise scale");
      float scale = float(r->perlinScale);
      if (ImGui::InputFloat("##pscale", &scale, 0.05f, 0.1f, "%.2f", ImGuiInputTextFlags_EnterReturnsTrue)) {
        checkpoint("Perlin Scale");
        // The scale never drops below 0.01.
        const double value = std::max(double(scale), 0.01);
        if (ldtk_num(ruleJson, "perlinScale", -1) != value)
          LdtkJson_SetFloat(ruleJson, "perlinScale", value, &doc->allocator);
        changed = true;
      }
      level_tip("Smaller: bigger patches", "rules.perlin");
      UI_PropLabel("Octaves");
      int octaves = (int)r->perlinOctaves;
      if (ImGui::InputInt("##poct", &octaves, 1, 1, ImGuiInputTextFlags_EnterReturnsTrue)) {
        checkpoint("Perlin Octaves");
        // Octaves are kept between 1 and 8.
        const int64_t value = std::clamp(octaves, 1, 8);
        if (ldtk_int(ruleJson, "perlinOctaves", -1) != value || !LdtkJson_Get(ruleJson, "perlinOctaves"))
          LdtkJson_SetInt(ruleJson, "perlinOctaves", value, &doc->allocator);
        changed = true;
      }
      level_tip("More: more detailed edges", "rules.perlin");
    }
    pair("Tile offset X, Y", "defs.rule.tileoffset", "tileXOffset", "tileYOffset", 0, 0, "Tile Offset", [](int*) {},
         "Move the placed tiles by these pixels", "rules.offsets");
    // Swaps so that min never exceeds max; typing 5 and -2 stores -2 and 5.
    auto ordered = [](int* v) {
      if (v[0] > v[1]) std::swap(v[0], v[1]);
    };
    pair("Random X min, max", "defs.rule.randomx", "tileRandomXMin", "tileRandomXMax", 0, 0, "Random Offset", ordered,
         "A random horizontal shift in pixels per cell", "rules.offsets");
    pair("Random Y min, max", "defs.rule.randomy", "tileRandomYMin", "tileRandomYMax", 0, 0, "Random Offset", ordered,
         "A random vertical shift in pixels per cell", "rules.offsets");
    ImGui::EndTable();
  }
  // One cache refresh covers every settings edit made this frame.
  if (changed) Ldtk_Doc_RulesChanged(doc, layerUid);
}

// Top level of the rules page. It shows the layer list on the left, then either a hint, a prompt
// to fix the layer's settings, or the groups list and the rule editor. The assistant window and
// the two popups are drawn every frame regardless.
void LevelRules_Page() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return;
  const Level_State& lv = GlobalLevel;
  // While lr.layer names no layer definition, it adopts the layer selected in the level view, if
  // that layer carries rules. Every index is range-checked first.
  if (!Ldtk_Doc_LayerDef(doc, lr.layer) && lv.level >= 0 && size_t(lv.level) < doc->levels.size()) {
    const Ldtk_DocLevel& level = doc->levels[(size_t)lv.level];
    if (lv.layer >= 0 && size_t(lv.layer) < level.layers.size()) {
      const int64_t at = level.layers[(size_t)lv.layer].defIndex;
      if (at >= 0 && size_t(at) < doc->layerDefs.size() && carries_rules(doc->layerDefs[(size_t)at]))
        lr.layer = doc->layerDefs[(size_t)at].uid;
    }
  }
  ImGui::BeginChild("##rules_layers", ImVec2(170, 0), ImGuiChildFlags_Borders);
  UI_DimText("Layers with rules");
  level_tip("IntGrid layers with a tileset and Auto layers", RULES_TOPIC);
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (!carries_rules(def)) continue;
    const std::string id(def.identifier);
    const int64_t count = rule_count(def);
    const std::string label = Text_Format("%s  %s (%lld)##rl%lld", LAYER_ICON[int(def.type) & 3], id.c_str(),
                                          (long long)count, (long long)def.uid);
    if (ImGui::Selectable(label.c_str(), lr.layer == def.uid, 0, ImVec2(0, 22))) lr.layer = def.uid;
    Drive_Item("defs.rules.layer:" + id);
    level_tip(Text_Format("%s: %lld rules", id.c_str(), (long long)count), RULES_TOPIC);
  }
  ImGui::EndChild();
  ImGui::SameLine(0, 8);
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, lr.layer);
  if (!def) {
    UI_DimText("Pick an IntGrid layer (with a tileset) or an Auto layer.");
  } else if (def->tilesetDefUid < 0 || !level_rules_source(doc, def)) {
    ImGui::BeginGroup();
    UI_DimText(def->tilesetDefUid < 0 ? "This layer needs a tileset: rules place its tiles (Layers tab)."
                                      : "This Auto layer needs the IntGrid layer its rules read (Layers tab).");
    if (UI_Button("Layer settings", "defs.rules.layersettings")) {
      // Points the defs page at this layer and asks for the Layers tab.
      defs.layerUid = def->uid;
      Level_RequestPanelTab(Level_Panel_Tab::Layers);
    }
    level_tip("Its tileset and source in the Layers tab", "tab.layers");
    ImGui::EndGroup();
  } else {
    const int64_t uid = def->uid;
    // The groups pane takes 45% of the remaining width, kept between 260 and 460 pixels.
    const float width = std::clamp(ImGui::GetContentRegionAvail().x * 0.45f, 260.0f, 460.0f);
    ImGui::BeginChild("##rules_groups", ImVec2(width, 0), ImGuiChildFlags_Borders);
    groups_list(uid);
    ImGui::EndChild();
    ImGui::SameLine(0, 8);
    ImGui::BeginChild("##rule_editor", ImVec2(0, 0));
    const Ldtk_RuleFound found = Ldtk_Doc_FindRule(doc, lr.rule);
    // The editor opens only when the selected rule belongs to the shown layer.
    if (found.rule && found.layerUid == uid) rule_editor(uid, found.rule);
    else UI_DimText("Pick a rule to edit it.");
    ImGui::EndChild();
  }
  wizard_window();
  remap_popup();
  rename_group_popup();
}

// Answers script queries. It returns true for every key it knows, even when the answer is empty,
// and false otherwise. `answer` is cleared first.
bool LevelRules_Query(std::string_view key, std::string* answer) {
  answer->clear();
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (key == "level.rule" || key == "level.rulepattern") {
    const Ldtk_RuleCache* r = doc ? cached_rule(doc, lr.rule) : nullptr;
    if (!r) return true;
    if (key == "level.rulepattern") {
      // The pattern as comma-separated cell values in row-major order, for example "0,1,-1".
      for (size_t i = 0; i < r->pattern.size(); ++i) *answer += (i ? "," : "") + std::to_string(r->pattern[i]);
      return true;
    }
    *answer = Text_Format("%lld %d %.0f%%", (long long)r->size, (int)r->tileRects.size(), r->chance * 100);
    if (r->flipX) *answer += " flipX";
    if (r->flipY) *answer += " flipY";
    if (r->breakOnMatch) *answer += " break";
    if (r->perlinActive) *answer += " perlin";
    if (r->xModulo > 1 || r->yModulo > 1) *answer += Text_Format(" mod%lldx%lld", (long long)r->xModulo, (long long)r->yModulo);
    if (r->stamp) *answer += " stamp";
    if (!r->active) *answer += " off";
    return true;
  }
  if (key == "level.groups") {
    const Ldtk_LayerDefCache* def = doc ? Ldtk_Doc_LayerDef(doc, lr.layer) : nullptr;
    if (!def) return true;
    for (const Ldtk_RuleGroupCache& g : def->ruleGroups) {
      if (!answer->empty()) *answer += ",";
      *answer += Text_Format("%s(%d)", std::string(g.name).c_str(), (int)g.rules.size());
    }
    return true;
  }
  if (key == "level.rulematches") {
    *answer = "0";
    // Answers "0" while nothing is previewed or the document has no levels.
    if (!doc || levelRulePreview == 0 || doc->levels.empty()) return true;
    // Clamps the current level index into the document's range.
    const int64_t level = std::clamp<int64_t>(GlobalLevel.level, 0, (int64_t)doc->levels.size() - 1);
    // Scratch memory for the match search, released when the function returns.
    std::pmr::monotonic_buffer_resource scratch;
    *answer = std::to_string(
        Ldtk_Doc_RuleMatchCells(const_cast<Ldtk_Doc*>(doc), level, levelRulePreview, &scratch).size());
    return true;
  }
  return false;
}

void LevelRules_Shutdown() {
  // The wizard setup is destroyed before `lr` is overwritten, since the reset replaces it without
  // that cleanup.
  Ldtk_WizardSetup_Destroy(&lr.wizard);
  lr = LevelRules_State{};
  levelRulePreview = 0;
}

void LevelRules_Install() {
  // Each hook is set only when still empty, so earlier assignments are kept and repeated calls
  // change nothing.
  if (!levelDefsHost.rulesPage) levelDefsHost.rulesPage = LevelRules_Page;
  if (!levelDefsHost.projectPage) levelDefsHost.projectPage = LevelProject_Page;
  if (!levelDefsHost.setRulesLayer) levelDefsHost.setRulesLayer = [](int64_t layerUid) { lr.layer = layerUid; };
  if (!LevelRules_Texture) LevelRules_Texture = level_texture_ptr;
  if (!LevelProject_TrustKey) LevelProject_TrustKey = LevelCommands_TrustKey;
  if (!LevelProject_RunManual) LevelProject_RunManual = [] { LevelCommands_Run(&GlobalEditor, "Manual", false); };
}
