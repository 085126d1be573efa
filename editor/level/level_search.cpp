/*
 * Builds the Level tab's search palette: each frame it is open, the popup scans the open document
 * for levels, the active level's layers, entities and definitions, and lists the matches. A
 * Collector carries the search text and stops every scan once LEVEL_PALETTE_MAX results are kept,
 * so earlier kinds can crowd out later ones. Entity search runs over one cached, lower-cased text
 * buffer, rebuilt only when the document's serial, root, change count, definitions version or
 * level count differ from the cached ones. LevelSearch_Open only sets a flag that the next
 * LevelSearch_Render turns into an open popup, and palette_go acts on the chosen result.
 */
#include "editor/level/level_search.h"

#include <imgui.h>

#include <algorithm>

#include "editor/shell/icons.h"
#include "editor/drive/test_drive.h"
#include "editor/level/level_navigation.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"

// Shared between frames: LevelSearch_Open writes it, LevelSearch_Render reads and updates it.
Level_Search_State lsearch;

// Indexed by int(kind), so the order must follow Level_Palette_Kind's values.
const char* const PALETTE_ICONS[LEVEL_PALETTE_KIND_COUNT] = {"\uF279", "\uF5FD", "\uF1B2", "\uF1B2",
                                                             "\uF03A", "\uF03E", "\uF1DE", "\uE2CA"};

namespace {

// ImGui shows nothing of an ID after "##", so this popup has no visible title.
constexpr const char* SEARCH_POPUP = "##LevelPalette";
constexpr float WIDTH = 520;
constexpr float ROW = 26;
// Pixel cap on the result list's height; rows beyond it scroll.
constexpr float LIST_MAX = 360;
constexpr const char* SEARCH_TOPIC = "search";

// Whether `text`, lower-cased, contains `search` (already lower case),
// without allocating: ASCII letters fold, other bytes compare as they are.
bool contains(std::string_view text, std::string_view search) {
  // The empty search matches every text.
  if (search.empty()) return true;
  // Also keeps the unsigned subtraction below from wrapping.
  if (text.size() < search.size()) return false;
  // Only A to Z fold (adding 32); bytes of 128 and above stay as they are, so UTF-8 text compares
  // byte for byte.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
  const char first = search[0];
  // Example: text "Hero" (4) and search "ro" (2) give end = 2; at i = 2 the first byte matches, k
  // runs to 2, and the result is true.
  for (size_t i = 0, end = text.size() - search.size(); i <= end; ++i) {
    if (lower(text[i]) != first) continue;
    size_t k = 1;
    while (k < search.size() && lower(text[i + k]) == search[k]) ++k;
    if (k == search.size()) return true;
  }
  return false;
}

// Collects candidates in order while fewer than the cap are kept.
struct Collector {
  std::string_view search;
  std::vector<Level_Palette_Item> items;
  // add does not check the cap; every scan checks full() before each add, so items never exceed
  // LEVEL_PALETTE_MAX.
  bool full() const { return items.size() >= LEVEL_PALETTE_MAX; }
  void add(Level_Palette_Item item) { items.push_back(std::move(item)); }
};

// A missing or non-text key gives an empty view.
std::string_view text_of(const LdtkJson* object, std::string_view key) { return ldtk_text(object, key, {}); }

void levels(const Ldtk_Doc& doc, Collector* c) {
  // The world's name is shown only when the project has more than one world.
  const bool worlds = doc.worlds.size() > 1;
  for (size_t i = 0; i < doc.levels.size() && !c->full(); ++i) {
    const LdtkJson* level = doc.levels[i].level;
    const std::string_view name = text_of(level, "identifier");
    // A level matches by its identifier or its iid.
    if (!contains(name, c->search) && !contains(text_of(level, "iid"), c->search)) continue;
    std::string detail = "level";
    if (worlds) {
      const int64_t w = doc.levels[i].world;
      // An out-of-range world index or a world without an identifier both fall back to "World".
      std::string_view world = w >= 0 && w < int64_t(doc.worlds.size()) ? text_of(doc.worlds[size_t(w)].owner, "identifier")
                                                                         : std::string_view();
      detail = "level in " + std::string(world.empty() ? "World" : world);
    }
    c->add({Level_Palette_Kind::Level, name, std::move(detail), int64_t(i), -1, 0, {}});
  }
}

void layers(const Ldtk_Doc& doc, int64_t active, Collector* c) {
  // With no valid active level, no layers are listed.
  if (active < 0 || active >= int64_t(doc.levels.size())) return;
  const Ldtk_DocLevel& level = doc.levels[size_t(active)];
  for (size_t i = 0; i < level.layers.size() && !c->full(); ++i) {
    const int64_t def = level.layers[i].defIndex;
    // Layers whose definition index is out of range are skipped.
    if (def < 0 || def >= int64_t(doc.layerDefs.size())) continue;
    const Ldtk_LayerDefCache& d = doc.layerDefs[size_t(def)];
    if (!contains(d.identifier, c->search)) continue;
    // Clamped so any type value indexes LAYER_TYPE_NAME within 0 to 3.
    const int type = std::clamp(int(d.type), 0, 3);
    c->add({Level_Palette_Kind::Layer, d.identifier, Text_Format("%s layer of this level", LAYER_TYPE_NAME[type]),
            active, int64_t(i), 0, {}});
  }
}

bool is_text(const LdtkJson* value) { return value != nullptr && value->kind == LdtkJson_Kind::String; }

// The searched texts of every entity of one state of one document, lower-cased
// once into one buffer: an entity's identifier, iid and text field values,
// each followed by a NUL, so a search (which holds none) never runs from one
// text into the next. Entities without any text have no row: they match
// nothing, not even the empty search. Rebuilt when the document changes.
struct Entity_Texts {
  // These five fields are the cache key compared in entity_texts; any difference rebuilds the
  // buffer.
  uint64_t serial = 0;
  const LdtkJson* root = nullptr;
  int64_t changes = -1, defsVersion = -1;
  size_t levelCount = 0;
  std::string text;
  struct Row {
    size_t end;  // one past the entity's last NUL in `text`
    const LdtkJson* entity;
    // Indices of the level and of the layer within it, used when the result is listed.
    int64_t level, layer;
  };
  std::vector<Row> rows;
};
// One cache for the whole program; searching another document changes the key and rebuilds it.
Entity_Texts entityTexts;

void append_lower(std::string* out, std::string_view text) {
  const size_t at = out->size();
  // Only the appended bytes (from `at` on) are lower-cased, then a NUL closes this text.
  out->append(text);
  for (char* c = out->data() + at, *end = out->data() + out->size(); c != end; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c + 32);
  out->push_back('\0');
}

// One pass over the entity's keys: its identifier, its iid and the text
// values of its field instances. False when it has none of them.
bool append_entity(std::string* out, const LdtkJson* entity) {
  if (entity == nullptr || entity->kind != LdtkJson_Kind::Object) return false;
  bool any = false;
  for (size_t i = 0; i < entity->keys.size(); ++i) {
    const std::string_view key = entity->keys[i];
    const LdtkJson* value = entity->items[i];
    // Only string values are added; any other kind is skipped.
    if (key == "__identifier" || key == "iid") {
      if (is_text(value)) append_lower(out, value->text), any = true;
    } else if (key == "fieldInstances" && value->kind == LdtkJson_Kind::Array) {
      for (const LdtkJson* field : value->items) {
        // A field without "__value" or with a non-text value adds nothing.
        const LdtkJson* v = LdtkJson_Get(field, "__value");
        if (is_text(v)) append_lower(out, v->text), any = true;
      }
    }
  }
  return any;
}

const Entity_Texts& entity_texts(const Ldtk_Doc& doc) {
  Entity_Texts& t = entityTexts;
  // Every key part matches, so the buffer built earlier is still right for this document.
  if (t.serial == doc.serial && t.root == doc.root && t.changes == doc.changes && t.defsVersion == doc.defsVersion &&
      t.levelCount == doc.levels.size())
    return t;
  t.serial = doc.serial;
  t.root = doc.root;
  t.changes = doc.changes;
  t.defsVersion = doc.defsVersion;
  t.levelCount = doc.levels.size();
  t.text.clear();
  t.rows.clear();
  for (size_t l = 0; l < doc.levels.size(); ++l) {
    const Ldtk_DocLevel& level = doc.levels[l];
    for (size_t k = 0; k < level.layers.size(); ++k) {
      // Rows are appended in level, layer, entity order and each adds at least one NUL, so their
      // ends strictly increase, which the binary search in entities relies on.
      for (const LdtkJson* entity : LdtkJson_Arr(level.layers[k].instance, "entityInstances")) {
        const size_t start = t.text.size();
        if (append_entity(&t.text, entity))
          t.rows.push_back({t.text.size(), entity, int64_t(l), int64_t(k)});
        else
          t.text.resize(start);
      }
    }
  }
  return t;
}

void add_entity(const Ldtk_Doc& doc, const Entity_Texts::Row& row, Collector* c) {
  // The entity's detail names its level by identifier.
  const std::string_view levelName = text_of(doc.levels[size_t(row.level)].level, "identifier");
  c->add({Level_Palette_Kind::Entity, text_of(row.entity, "__identifier"), "entity in " + std::string(levelName),
          row.level, row.layer, 0, text_of(row.entity, "iid")});
}

void entities(const Ldtk_Doc& doc, Collector* c) {
  if (c->full()) return;
  const Entity_Texts& t = entity_texts(doc);
  const std::string_view search = c->search;
  // A NUL in the search could only match across the separators, which joins texts, so nothing is
  // listed.
  if (search.find('\0') != std::string_view::npos) return;  // no text holds one
  const std::string_view text = t.text;
  auto row = t.rows.begin();
  size_t from = 0;
  // Example: text "hero\0abc\0" has rows ending at 5 and 9; search "b" is found at 6, the first
  // row ending after 6 is the second, it is added, and the scan resumes at 9.
  while (row != t.rows.end() && !c->full()) {
    const size_t at = text.find(search, from);
    if (at == std::string_view::npos) return;
    // The row whose texts hold the match: the first that ends after it.
    row = std::upper_bound(row, t.rows.end(), at, [](size_t pos, const Entity_Texts::Row& r) { return pos < r.end; });
    if (row == t.rows.end()) return;
    add_entity(doc, *row, c);
    // Resuming at this row's end lists each entity once, however many of its texts match.
    from = row->end;
    ++row;
  }
}

void definitions(const Ldtk_Doc& doc, Collector* c) {
  // Definitions are listed as entity definitions, enums and external enums, tilesets, then each
  // layer definition followed by its rule groups.
  for (const Ldtk_EntityDefCache& d : doc.entityDefs) {
    if (c->full()) return;
    if (contains(d.identifier, c->search))
      c->add({Level_Palette_Kind::Entity_Def, d.identifier, "entity definition", -1, -1, d.uid, {}});
  }
  const LdtkJson* defs = LdtkJson_Get(doc.root, "defs");
  for (const char* list : {"enums", "externalEnums"}) {
    for (const LdtkJson* e : LdtkJson_Arr(defs, list)) {
      if (c->full()) return;
      const std::string_view name = text_of(e, "identifier");
      // An enum also matches through any of its value ids; the loop stops at the first match.
      bool match = contains(name, c->search);
      for (const LdtkJson* value : LdtkJson_Arr(e, "values")) {
        if (match) break;
        match = contains(text_of(value, "id"), c->search);
      }
      if (match) c->add({Level_Palette_Kind::Enum, name, "enum", -1, -1, ldtk_int(e, "uid", 0), {}});
    }
  }
  for (const Ldtk_TilesetCache& t : doc.tilesets) {
    if (c->full()) return;
    // A tileset matches by identifier or by its relative path.
    if (contains(t.identifier, c->search) || contains(t.relPath, c->search))
      c->add({Level_Palette_Kind::Tileset, t.identifier, "tileset", -1, -1, t.uid, {}});
  }
  for (const Ldtk_LayerDefCache& d : doc.layerDefs) {
    if (c->full()) return;
    if (contains(d.identifier, c->search))
      c->add({Level_Palette_Kind::Layer_Def, d.identifier, "layer definition", -1, -1, d.uid, {}});
    for (const Ldtk_RuleGroupCache& g : d.ruleGroups) {
      if (c->full()) return;
      if (contains(g.name, c->search))
        c->add({Level_Palette_Kind::Rule_Group, g.name, "rule group of " + std::string(d.identifier), -1, -1, d.uid, {}});
    }
  }
}

}  // namespace

std::vector<Level_Palette_Item> level_palette_collect(const Ldtk_Doc& doc, int64_t activeLevel,
                                                      std::string_view search) {
  Collector c{search, {}};
  // The cap is known, so one reservation covers every add.
  c.items.reserve(LEVEL_PALETTE_MAX);
  // This call order sets the kind order of the results.
  levels(doc, &c);
  layers(doc, activeLevel, &c);
  entities(doc, &c);
  definitions(doc, &c);
  return std::move(c.items);
}

void LevelSearch_Open() {
  // Consumed by the next LevelSearch_Render, which opens the popup.
  lsearch.paletteOpen = true;
  // The whole query buffer is zeroed so the next input starts empty.
  lsearch.query.fill('\0');
  lsearch.paletteSel = 0;
}

void palette_go(const Level_Palette_Item& item, EditorState*) {
  Level_State& lv = GlobalLevel;
  if (lv.doc == nullptr) return;
  switch (item.kind) {
    case Level_Palette_Kind::Level:
      // An out-of-range level index does nothing.
      if (item.level < 0 || item.level >= int64_t(lv.doc->levels.size())) return;
      lv.level = -1;
      LevelEditor_SetLevel(item.level);
      lv.fitPending = true;
      return;
    case Level_Palette_Kind::Layer:
      // Changing layers drops the selection, the inspected entity and any selection drag before
      // the palette follows the new layer.
      lv.layer = item.layer;
      lv.selection = Ldtk_Selection{};
      lv.inspectedEntity = nullptr;
      lv.selMoveDrag = lv.selRectDrag = false;
      level_sync_palette();
      return;
    // Entities are found again by iid, not by the indices stored in the item.
    case Level_Palette_Kind::Entity: return level_goto_entity(item.iid);
    // Every definition kind only asks for its panel tab; the item's uid is not used here.
    case Level_Palette_Kind::Entity_Def: return Level_RequestPanelTab(Level_Panel_Tab::Entities);
    case Level_Palette_Kind::Enum: return Level_RequestPanelTab(Level_Panel_Tab::Enums);
    case Level_Palette_Kind::Tileset: return Level_RequestPanelTab(Level_Panel_Tab::Tilesets);
    case Level_Palette_Kind::Layer_Def: return Level_RequestPanelTab(Level_Panel_Tab::Layers);
    case Level_Palette_Kind::Rule_Group: return Level_RequestPanelTab(Level_Panel_Tab::Rules);
  }
}

void LevelSearch_Render(EditorState* state) {
  const Level_State& lv = GlobalLevel;
  if (lsearch.paletteOpen) {
    // OpenPopup runs once per LevelSearch_Open, since the flag is then cleared.
    ImGui::OpenPopup(SEARCH_POPUP);
    lsearch.paletteOpen = false;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centered horizontally, 80 px below the viewport's top; the (0.5, 0) pivot anchors the window's
  // top-center there.
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + 80), ImGuiCond_Always,
                          ImVec2(0.5f, 0));
  ImGui::SetNextWindowSize(ImVec2(WIDTH, 0));
  // While the popup is closed, nothing below runs, so no results are collected.
  if (!ImGui::BeginPopup(SEARCH_POPUP)) return;
  // On the popup's first frame the query field takes the keyboard.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Search levels, layers, entities, definitions...";
  // The 128-byte buffer holds at most 127 characters and a NUL.
  ImGui::InputTextWithHint("##q", hint.c_str(), lsearch.query.data(), lsearch.query.size());
  Drive_Item("palette.query");
  level_tip("Part of a name, an iid or a field value; arrows pick, Enter goes there", SEARCH_TOPIC);

  // Trimmed and lower-cased, as level_palette_collect expects.
  const std::string search = Text_Lower(Text_Trim(lsearch.query.data()));
  const std::vector<Level_Palette_Item> items =
      lv.doc ? level_palette_collect(*lv.doc, lv.level, search) : std::vector<Level_Palette_Item>{};
  // -1 when there are no results.
  const int64_t last = int64_t(items.size()) - 1;
  const bool down = ImGui::IsKeyPressed(ImGuiKey_DownArrow, true);
  const bool up = ImGui::IsKeyPressed(ImGuiKey_UpArrow, true);
  if (down && lsearch.paletteSel < last) ++lsearch.paletteSel;
  if (up && lsearch.paletteSel > 0) --lsearch.paletteSel;
  // Keeps the highlight in 0..last, or 0 with no results; with 5 results narrowed to 2, a
  // highlight of 4 becomes 1.
  lsearch.paletteSel = std::clamp<int64_t>(lsearch.paletteSel, 0, std::max<int64_t>(last, 0));
  bool closed = false;
  // Enter with no results does nothing and the popup stays open.
  if (ImGui::IsKeyPressed(ImGuiKey_Enter, false) && !items.empty()) {
    palette_go(items[size_t(lsearch.paletteSel)], state);
    closed = true;
  } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    closed = true;
  }
  // Once closing, the list is not drawn.
  if (!closed) {
    if (items.empty()) UI_DimText("Nothing matches.");
    // 26 px per row plus 4: 10 rows give 264 px, 20 rows would give 524 and are capped at 360.
    const float height = std::min(ROW * float(items.size()) + 4, LIST_MAX);
    if (ImGui::BeginChild("##palres", ImVec2(-FLT_MIN, height))) {
      for (size_t i = 0; i < items.size() && !closed; ++i) {
        const Level_Palette_Item& item = items[i];
        // "##pal" and the row index make each row's ID unique even when names repeat; %.*s is used
        // because a string_view need not end with a NUL.
        const std::string label = Text_Format("%s  %.*s##pal%d", PALETTE_ICONS[int(item.kind)], int(item.name.size()),
                                              item.name.data(), int(i));
        const bool selected = int64_t(i) == lsearch.paletteSel;
        if (ImGui::Selectable(label.c_str(), selected, 0, ImVec2(0, 22))) {
          palette_go(item, state);
          closed = true;
        }
        Drive_Item(Text_Format("palette:%d", int(i)));
        level_tip(Text_Format("%.*s - %s", int(item.name.size()), item.name.data(), item.detail.c_str()), SEARCH_TOPIC);
        // Scrolls to the highlight only after an arrow key, so scrolling by mouse is left alone.
        if (selected && (down || up)) ImGui::SetScrollHereY(0.5f);
        const float detailWidth = ImGui::CalcTextSize(item.detail.c_str()).x;
        // Right-aligns the detail: window width less its text width, the window padding and 6 px.
        ImGui::SameLine(ImGui::GetWindowWidth() - detailWidth - ImGui::GetStyle().WindowPadding.x - 6);
        UI_DimText(item.detail);
      }
    }
    // EndChild runs whatever BeginChild returned, as ImGui requires.
    ImGui::EndChild();
  }
  // Must run inside the popup, before EndPopup.
  if (closed) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
