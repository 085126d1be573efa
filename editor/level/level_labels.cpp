/*
 * Builds and draws the Level tab's canvas text: the names of the levels in the current world, the
 * names of entities on shown entity layers, and label lines for entity and level fields. Each
 * field definition's editor settings decide whether a field shows and how it reads, and a
 * validation error turns its line into an error line. Per-owner lists and an iid-to-entity map
 * share one cache. The cache is dropped whenever the document pointer, its root, its change
 * counter or its definitions version differs from the stored values. Lists are built on first
 * request per owner, and the map on the first lookup.
 */
#include "editor/level/level_labels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "editor/level/level_canvas.h"
#include "editor/level/level_entities.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

// What the canvas labels keep between frames, valid for one state of one
// document.
struct Label_Cache {
  // The document state the cache belongs to; -1 stands for no document.
  const Ldtk_Doc* doc = nullptr;
  const LdtkJson* root = nullptr;
  int64_t changes = -1, defsVersion = -1;
  std::unordered_map<const LdtkJson*, Level_FieldLabels> owners;
  struct Found {
    const LdtkJson* entity;
    int64_t level, layer;
  };
  // The keys are the views ldtk_text returns, kept only while the cache matches the document
  // state.
  std::unordered_map<std::string_view, Found> iids;
  bool iidsBuilt = false;
};
Label_Cache cache;

// The cache stays only when all four keys match; with no document the test fails every call, so
// the cache is emptied each time.
void fresh() {
  const Ldtk_Doc* doc = lv().doc;
  if (cache.doc == doc && doc && cache.root == doc->root && cache.changes == doc->changes &&
      cache.defsVersion == doc->defsVersion)
    return;
  cache.owners.clear();
  cache.iids.clear();
  cache.iidsBuilt = false;
  cache.doc = doc;
  cache.root = doc ? doc->root : nullptr;
  cache.changes = doc ? doc->changes : -1;
  cache.defsVersion = doc ? doc->defsVersion : -1;
}

// The first error of the field's values; empty when all are valid.
std::string error_of(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, const LdtkJson* owner) {
  // A non-array field is checked as its single value at index 0.
  const int64_t n = ldtk_bool(def, "isArray", false) ? Ldtk_Doc_FieldArrayLen(doc, field) : 1;
  for (int64_t i = 0; i < n; ++i) {
    std::string err = field_error(doc, def, field, i, owner);
    if (!err.empty()) return err;
  }
  return {};
}

// Adds 0.35 to each channel, clamps at 1 and sets full alpha. A channel of 100 becomes (100/255 +
// 0.35) × 255 ≈ 189, and any channel of 166 or more becomes 255.
Color lighten(Color c) {
  auto channel = [](unsigned char byte) {
    const float v = float(byte) / 255.0f + 0.35f;
    return std::isnan(v) ? 1.0f : std::min(v, 1.0f);
  };
  return Color{(unsigned char)(channel(c.r) * 255), (unsigned char)(channel(c.g) * 255),
               (unsigned char)(channel(c.b) * 255), 255};
}

// The number of lines of a label's text.
int label_lines(const std::string& text) { return 1 + int(std::count(text.begin(), text.end(), '\n')); }

// A label centred on cx with its top at y: one background behind all its
// lines, each line centred on its own.
void label(ImDrawList* draw, const std::string& text, Color color, bool error, float cx, float y) {
  // The background spans the width ImGui measures for the whole text (its widest line) plus 3 px
  // each side, and one line height per line.
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  const float h = ImGui::GetTextLineHeight();
  const float x0 = cx - size.x / 2;
  draw->AddRectFilled(ImVec2(x0 - 3, y), ImVec2(x0 + size.x + 3, y + h * float(label_lines(text))),
                      ImGui::GetColorU32(ImVec4(0, 0, 0, 0.6f)), 3);
  const Color c = error ? Color{255, 89, 51, 255} : lighten(color);
  size_t start = 0;
  for (float top = y;; top += h) {
    // The last line has no newline: find returns npos, the min turns it into the text's end, and
    // the loop then stops.
    const size_t end = std::min(text.find('\n', start), text.size());
    const char* first = text.c_str() + start;
    const char* last = text.c_str() + end;
    draw->AddText(ImVec2(cx - ImGui::CalcTextSize(first, last).x / 2, top), IM_COL32(c.r, c.g, c.b, 255), first, last);
    if (end >= text.size()) break;
    start = end + 1;
  }
}

bool entities_layer_shown(const Ldtk_Doc* doc, const Ldtk_DocLayer& layer, int64_t index, int64_t active) {
  if (layer.defIndex < 0 || layer.defIndex >= int64_t(doc->layerDefs.size())) return false;
  const Ldtk_LayerDefCache& def = doc->layerDefs[size_t(layer.defIndex)];
  if (def.type != LdtkLayerType::Entities || !ldtk_bool(layer.instance, "visible", true)) return false;
  // The active layer always shows its field labels; other layers show them only when their
  // definition does not hide fields while inactive.
  return index == active || !ldtk_bool(def.json, "hideFieldsWhenInactive", false);
}

}  // namespace

std::vector<Shown_Field> shown_fields(std::span<LdtkJson* const> fields, const LdtkJson* owner, Color fallback) {
  const Ldtk_Doc* doc = lv().doc;
  std::vector<Shown_Field> out;
  for (const LdtkJson* field : fields) {
    const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1));
    if (!def) continue;
    const std::string_view mode = ldtk_text(def, "editorDisplayMode", "Hidden");
    // A field with an error shows even when its mode is Hidden or its value is empty, so the error
    // gets a line.
    const bool err = !error_of(doc, def, field, owner).empty();
    if (!err && mode == "Hidden") continue;
    bool empty = false;
    // An array field is empty at zero elements. A single field is empty when realEditorValues is
    // missing, not an array or empty, or when its first value is null.
    if (ldtk_bool(def, "isArray", false)) {
      empty = Ldtk_Doc_FieldArrayLen(doc, field) == 0;
    } else {
      const auto values = LdtkJson_Arr(field, "realEditorValues");
      const LdtkJson* list = LdtkJson_Get(field, "realEditorValues");
      empty = !list || list->kind != LdtkJson_Kind::Array || values.empty() || fraw_of(values[0]).null;
    }
    if (!err && empty && !ldtk_bool(def, "editorAlwaysShow", false)) continue;
    const std::string_view colour = ldtk_text(def, "editorDisplayColor");
    // Without a display colour, or when parsing fails, the field takes the fallback colour.
    out.push_back({field, def, mode, colour.empty() ? fallback : Ldtk_ParseHexColor(colour, fallback)});
  }
  return out;
}

std::string field_value_text(const Shown_Field& shown) {
  const Ldtk_Doc* doc = lv().doc;
  const int64_t n = Ldtk_Doc_FieldArrayLen(doc, shown.field);
  const bool ref = Ldtk_FieldKindOf(shown.def) == Ldtk_FieldKind::EntityRef;
  const std::string_view prefix = ldtk_text(shown.def, "editorTextPrefix"), suffix = ldtk_text(shown.def, "editorTextSuffix");
  std::string out;
  for (int64_t i = 0; i < n; ++i) {
    const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, shown.field, i);
    // Null values read as a dash. Entity references show the target's identifier when the iid is
    // found, and otherwise the iid text.
    std::string_view text = value.null ? "-" : value.text;
    if (ref && !value.null)
      if (const LdtkJson* target = level_entity_by_iid(value.text)) text = ldtk_text(target, "__identifier");
    if (i > 0) out += ", ";
    out += prefix;
    out += text;
    out += suffix;
  }
  // Cutting is on unless the definition turns it off. Text over 40 bytes keeps 37 bytes plus three
  // dots. When byte 37 is a UTF-8 continuation byte, the cut steps back to the start of that
  // character: for a two-byte character at 36, it cuts at 36.
  if (ldtk_bool(shown.def, "editorCutLongValues", true) && out.size() > 40) {
    // Cut before a whole character, never inside one.
    size_t cut = 37;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out = out.substr(0, cut) + "...";
  }
  return out;
}

std::vector<Label_Line> field_label_lines(std::span<const Shown_Field> shown, const LdtkJson* owner) {
  const Ldtk_Doc* doc = lv().doc;
  std::vector<Label_Line> out;
  for (const Shown_Field& f : shown) {
    const std::string ident(ldtk_text(f.field, "__identifier"));
    const std::string_view pos = ldtk_text(f.def, "editorDisplayPos", "Above");
    const std::string err = error_of(doc, f.def, f.field, owner);
    // An error line replaces the mode's text and carries the error flag.
    if (!err.empty()) {
      out.push_back({Text_Format("%s <%s>", ident.c_str(), err.c_str()), pos, f.color, true});
      continue;
    }
    std::string text;
    // Modes other than these four give no line, and neither does an empty value text.
    if (f.mode == "ValueOnly") text = field_value_text(f);
    else if (f.mode == "NameAndValue") text = ident + " = " + field_value_text(f);
    else if (f.mode == "ArrayCountWithLabel")
      text = Text_Format("%s: %d value(s)", ident.c_str(), int(Ldtk_Doc_FieldArrayLen(doc, f.field)));
    else if (f.mode == "ArrayCountNoLabel") text = Text_Format("%d value(s)", int(Ldtk_Doc_FieldArrayLen(doc, f.field)));
    if (!text.empty()) out.push_back({std::move(text), pos, f.color, false});
  }
  return out;
}

void level_labels_forget() { cache = Label_Cache{}; }

float level_labels_above(const LdtkJson* entity, float top) {
  const Level_State& l = lv();
  // Only the inspected entity, when resizable and with its top handle active, can raise the stack.
  if (entity != l.inspectedEntity || !entity_resizable(entity) || !ent_handle_active(entity, Level_Handle::Top))
    return top;
  std::array<float, 2> handleMin;
  ent_handle_rect(Level_Handle::Top, &handleMin);
  // Smaller screen y is higher: the stack starts 2 px above the handle's top, or at the entity's
  // top when that is already higher.
  return std::min(top, handleMin[1] - 2);
}

const Level_FieldLabels& level_field_labels(const LdtkJson* owner, bool isEntity) {
  fresh();
  // The lists are built only the first time an owner is asked for in a cache state, and the
  // reference stays valid until fresh clears the map.
  auto [at, added] = cache.owners.try_emplace(owner);
  if (added) {
    // Entity labels fall back to the smart colour (white when unset, black when it fails to
    // parse), and level labels to light grey. Level fields are validated with no owner entity.
    const Color fallback =
        isEntity ? Ldtk_ParseHexColor(ldtk_text(owner, "__smartColor", "#FFFFFF"), BLACK) : Color{200, 200, 200, 255};
    at->second.shown = shown_fields(LdtkJson_Arr(owner, "fieldInstances"), isEntity ? owner : nullptr, fallback);
    at->second.lines = field_label_lines(at->second.shown, isEntity ? owner : nullptr);
  }
  return at->second;
}

const LdtkJson* level_entity_by_iid(std::string_view iid, int64_t* level, int64_t* layer) {
  fresh();
  const Ldtk_Doc* doc = lv().doc;
  if (!doc) return nullptr;
  if (!cache.iidsBuilt) {
    cache.iidsBuilt = true;
    // Scans every entity of every layer of every level. For a repeated iid, try_emplace keeps the
    // first entity met, in level, layer and entity order.
    for (size_t l = 0; l < doc->levels.size(); ++l)
      for (size_t k = 0; k < doc->levels[l].layers.size(); ++k)
        for (const LdtkJson* entity : LdtkJson_Arr(doc->levels[l].layers[k].instance, "entityInstances"))
          cache.iids.try_emplace(ldtk_text(entity, "iid"), Label_Cache::Found{entity, int64_t(l), int64_t(k)});
  }
  const auto at = cache.iids.find(iid);
  if (at == cache.iids.end()) return nullptr;
  if (level) *level = at->second.level;
  if (layer) *layer = at->second.layer;
  return at->second.entity;
}

void level_draw_labels() {
  Level_State& l = lv();
  if (!l.doc || l.level < 0 || l.level >= int64_t(l.doc->levels.size())) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // All labels are clipped to the canvas rectangle.
  draw->PushClipRect(ImVec2(l.canvasPos[0], l.canvasPos[1]),
                     ImVec2(l.canvasPos[0] + l.canvasSize[0], l.canvasPos[1] + l.canvasSize[1]), true);
  const float h = ImGui::GetTextLineHeight(), stepY = h + 1;
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    // Each level of the current world gets its name 18 px above its top-left corner; the active
    // level's name uses the brighter text colour.
    if (l.doc->levels[i].world != l.world) continue;
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, int64_t(i));
    const std::array<float, 2> s = level_to_screen({float(pos.x), float(pos.y)});
    const std::string name(ldtk_text(l.doc->levels[i].level, "identifier"));
    draw->AddText(ImVec2(s[0] + 2, s[1] - 18), ImGui::GetColorU32(int64_t(i) == l.level ? UI_TEXT : UI_TEXT_DIM),
                  name.c_str());
  }
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  for (size_t k = 0; k < level.layers.size(); ++k) {
    const Ldtk_DocLayer& layer = level.layers[k];
    if (!entities_layer_shown(l.doc, layer, int64_t(k), l.layer)) continue;
    const std::array<float, 2> o = layer_origin_of(int64_t(k));
    for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
      const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entity);
      // Labels are centred on the entity's horizontal middle: t and b are its top and bottom
      // centre on screen.
      const float mx = float(r.x) + float(r.w) / 2;
      const std::array<float, 2> t = level_to_screen({o[0] + mx, o[1] + float(r.y)});
      const std::array<float, 2> b = level_to_screen({o[0] + mx, o[1] + float(r.y + r.h)});
      const float my = (t[1] + b[1]) / 2;
      const Color colour = Ldtk_ParseHexColor(ldtk_text(entity, "__smartColor", "#FFFFFF"), BLACK);
      const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(l.doc, ldtk_int(entity, "defUid", -1));
      float above = level_labels_above(entity, t[1]);
      // The name goes first, just above the stack start, only at zoom 1 or more and unless the
      // definition turns showName off.
      if (def && ldtk_bool(def->json, "showName", true) && l.zoom >= 1) {
        above -= stepY;
        label(draw, std::string(ldtk_text(entity, "__identifier")), colour, false, t[0], above);
      }
      // Center lines stack downward from half a line above the middle, and Beneath lines from 1 px
      // below the bottom. Any other position, Above included, stacks upward past the name. Each
      // step is the line count times the line height, plus 1.
      float centre = my - h / 2, beneath = b[1] + 1;
      for (const Label_Line& line : level_field_labels(entity, true).lines) {
        const float height = h * float(label_lines(line.text)) + 1;
        if (line.pos == "Center") {
          label(draw, line.text, line.color, line.error, t[0], centre);
          centre += height;
        } else if (line.pos == "Beneath") {
          label(draw, line.text, line.color, line.error, b[0], beneath);
          beneath += height;
        } else {
          above -= height;
          label(draw, line.text, line.color, line.error, t[0], above);
        }
      }
    }
  }
  // Level field labels stack down from the active level's top-left corner. The text is
  // left-aligned 6 px in, because the centre is offset by half its width.
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level);
  const std::array<float, 2> corner = level_to_screen({float(pos.x), float(pos.y)});
  float y = corner[1] + 2;
  for (const Label_Line& line : level_field_labels(level.level, false).lines) {
    const float w = ImGui::CalcTextSize(line.text.c_str()).x;
    label(draw, line.text, line.color, line.error, corner[0] + 6 + w / 2, y);
    y += h * float(label_lines(line.text)) + 1;
  }
  draw->PopClipRect();
}
