/*
 * Form rows and helpers that bind ImGui controls to keys of JSON objects in the open LDtk document
 * (`GlobalLevel.doc`). Each frame, a row reads the stored value, draws its control and, on a
 * commit, runs the matching `defs_commit_*` step: `Ldtk_Doc_Checkpoint` before the object is
 * touched, then the write, then `Ldtk_Doc_Mark`. Continuous edits (the slider and the colour
 * button) share one checkpoint per drag. They do this through `doc->mergeKey`: `defs_drag_step`
 * sets it, and `defs_drag_end` clears it when the control is released. The tile helpers convert
 * both ways: `tile_pick_popup` turns a mouse position into a row-major tile id, and
 * `defs_tile_rect` turns a tile id back into a pixel rectangle.
 */
#include "editor/level_defs/level_defs_widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

// The "##" prefix hides the label in ImGui, so `id` only forms the widget ID and the row's visible
// text comes from `UI_PropLabel`.
std::string gui_id(std::string_view id) { return "##" + std::string(id); }

// Called right after a row's control, so the drive registration and the tip both attach to that
// control as the last item.
void row_end(std::string_view id, std::string_view tip, std::string_view topic) {
  Drive_Item(id);
  level_tip(tip, topic);
}

// Only the characters of a number in scientific notation reach the box.
int number_chars(ImGuiInputTextCallbackData* data) {
  // In an ImGui char-filter callback, a non-zero return drops the character. For example, "1e-3"
  // passes whole, while a typed "x" is discarded.
  const ImWchar c = data->EventChar;
  const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' || c == '/' || c == 'e' ||
                  c == 'E';
  return ok ? 0 : 1;
}

}  // namespace

void defs_drag_step(Ldtk_Doc* doc, const void* key, std::string_view label) {
  // A new checkpoint is taken only when the key changes or redo holds steps. A 30-frame drag on
  // one slider therefore yields one undo step. After an undo, redo is non-empty, so the next
  // change starts a fresh step even with the same key.
  if (doc->mergeKey == key && doc->redo.empty()) return;
  Ldtk_Doc_Checkpoint(doc, -1, label);
  doc->mergeKey = key;
}

void defs_drag_end(Ldtk_Doc* doc, const void* key) {
  // The key is cleared only if this key still owns the merge; a merge started by another control
  // is left alone.
  if (doc->mergeKey == key) doc->mergeKey = nullptr;
}

void defs_commit_bool(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, bool value, std::string_view label) {
  // The checkpoint and the mark happen on every call. Only the write is skipped when the key
  // already holds a Bool of the same value.
  Ldtk_Doc_Checkpoint(doc, -1, label);
  const LdtkJson* old = LdtkJson_Get(object, key);
  if (!(old && old->kind == LdtkJson_Kind::Bool && old->boolean == value))
    LdtkJson_SetBool(object, key, value, &doc->allocator);
  Ldtk_Doc_Mark(doc);
}

bool defs_commit_text(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, std::string_view text,
                      std::string_view label) {
  Ldtk_Doc_Checkpoint(doc, -1, label);
  // Non-empty text is stored as a string, and empty text becomes JSON null (left alone when
  // already null). The result is always true.
  if (!text.empty()) {
    LdtkJson_SetStr(object, key, text, &doc->allocator);
  } else {
    const LdtkJson* old = LdtkJson_Get(object, key);
    if (!(old && old->kind == LdtkJson_Kind::Null)) LdtkJson_SetNull(object, key, &doc->allocator);
  }
  Ldtk_Doc_Mark(doc);
  return true;
}

bool defs_commit_opt_number(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, std::string_view input,
                            std::string_view label) {
  // Surrounding spaces are trimmed, so " 12 " commits 12, and an empty box clears the key to null.
  const std::string_view text = Text_Trim(input);
  Ldtk_Doc_Checkpoint(doc, -1, label);
  const LdtkJson* old = LdtkJson_Get(object, key);
  if (text.empty()) {
    if (!(old && old->kind == LdtkJson_Kind::Null)) LdtkJson_SetNull(object, key, &doc->allocator);
    Ldtk_Doc_Mark(doc);
    return true;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse to a finite number. "3e2" stores 300, but "1/2" parses only "1",
  // leaves `end` short of the text's end and returns false.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  if (!(old && old->kind == LdtkJson_Kind::Number && old->number == value))
    LdtkJson_SetFloat(object, key, value, &doc->allocator);
  Ldtk_Doc_Mark(doc);
  return true;
}

void defs_commit_tags(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, std::string_view text,
                      std::string_view label) {
  Ldtk_Doc_Checkpoint(doc, -1, label);
  // A fresh array replaces the key whole on every commit, so empty text stores an empty array
  // rather than null.
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  size_t start = 0;
  // Using `<=` processes the piece after the last comma. For "a, ,b," the pieces are "a", "", "b"
  // and "" at the end, which gives ["a","b"]. The loop stops once `start` passes the text's end.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = Text_Trim(text.substr(start, comma - start));
    if (!piece.empty()) list->items.push_back(LdtkJson_NewString(piece, &doc->allocator), &doc->allocator);
    start = comma + 1;
  }
  LdtkJson_Set(object, key, list, &doc->allocator);
  Ldtk_Doc_Mark(doc);
}

std::string defs_join_tags(const LdtkJson* object, std::string_view key) {
  std::string text;
  bool first = true;
  // Non-string items add nothing but still get a separator, so ["a", 3, "b"] shows as "a, , b".
  for (const LdtkJson* item : LdtkJson_Arr(object, key)) {
    if (!first) text += ", ";
    first = false;
    if (item && item->kind == LdtkJson_Kind::String) text += item->text;
  }
  return text;
}

std::string defs_number_text(const LdtkJson* object, std::string_view key) {
  const LdtkJson* value = LdtkJson_Get(object, key);
  // A missing or non-number value gives an empty box, which shows the "none" hint.
  if (!value || value->kind != LdtkJson_Kind::Number) return {};
  return ldtk_js_number(value->number);
}

bool prop_bool(std::string_view label, std::string_view id, LdtkJson* object, bool fallback, std::string_view key,
               std::string_view tip, std::string_view topic) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  UI_PropLabel(label);
  const LdtkJson* stored = LdtkJson_Get(object, key);
  // The fallback is used when the key is missing or not a Bool. The checkbox only toggles this
  // local copy until it is committed below.
  bool value = stored && stored->kind == LdtkJson_Kind::Bool ? stored->boolean : fallback;
  const bool clicked = ImGui::Checkbox(gui_id(id).c_str(), &value);
  row_end(id, tip, topic);
  if (!clicked || !doc) return false;
  defs_commit_bool(doc, object, key, value, label);
  return true;
}

bool defs_text_edit(std::string_view id, LdtkJson* object, std::string_view key, std::string* text) {
  // A growable text: long texts are edited and committed whole.
  std::string box(ldtk_text(object, key));
  const bool entered = ImGui::InputText(gui_id(id).c_str(), &box, ImGuiInputTextFlags_EnterReturnsTrue);
  // The row counts as changed only on Enter and only when the entered text differs from what is
  // stored. `text` receives the box either way.
  const bool changed = entered && box != ldtk_text(object, key);
  if (text) *text = std::move(box);
  return changed;
}

bool prop_text(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
               std::string_view tip, std::string_view topic) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  UI_PropLabel(label);
  std::string text;
  const bool changed = defs_text_edit(id, object, key, &text);
  row_end(id, tip, topic);
  if (!changed || !doc) return false;
  return defs_commit_text(doc, object, key, text, label);
}

bool prop_slider(std::string_view label, std::string_view id, LdtkJson* object, double fallback, std::string_view key,
                 std::string_view tip, std::string_view topic) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  UI_PropLabel(label);
  // The stored number, or `fallback`, is shown in a 0..1 slider with two decimals.
  float value = float(ldtk_num(object, key, fallback));
  const bool changed = ImGui::SliderFloat(gui_id(id).c_str(), &value, 0.0f, 1.0f, "%.2f");
  const bool released = ImGui::IsItemDeactivated();
  row_end(id, tip, topic);
  if (!doc) return false;
  // The key's text is the identity that merges one drag into one step.
  const void* merge = key.data();
  // Every frame in which the slider moves calls `defs_drag_step`; only the first frame of a drag
  // takes the checkpoint.
  if (changed) {
    defs_drag_step(doc, merge, label);
    const double stored = double(value);
    const LdtkJson* old = LdtkJson_Get(object, key);
    // The write is skipped when the stored number already equals the slider's value, but the mark
    // still happens.
    if (!(old && old->kind == LdtkJson_Kind::Number && old->number == stored))
      LdtkJson_SetFloat(object, key, stored, &doc->allocator);
    Ldtk_Doc_Mark(doc);
  }
  // `IsItemDeactivated` fires on release, which ends the merge so the next drag becomes its own
  // undo step.
  if (released) defs_drag_end(doc, merge);
  return changed;
}

bool prop_opt_int(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
                  std::string_view tip, std::string_view topic) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  UI_PropLabel(label);
  std::string box = defs_number_text(object, key);
  // Entry is limited by `number_chars`, and the commit happens only on Enter, where
  // `defs_commit_opt_number` trims, parses or clears the value.
  const bool entered =
      ImGui::InputTextWithHint(gui_id(id).c_str(), "none", &box,
                               ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter,
                               number_chars);
  row_end(id, tip, topic);
  if (!entered || !doc) return false;
  return defs_commit_opt_number(doc, object, key, box, label);
}

bool prop_enum(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
               std::span<const std::string_view> values, std::span<const std::string_view> labels,
               std::string_view tip, std::string_view topic) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  UI_PropLabel(label);
  const LdtkJson* stored = LdtkJson_Get(object, key);
  // A missing, non-string or unknown stored value shows the first label.
  int current = 0;
  if (stored && stored->kind == LdtkJson_Kind::String) {
    const auto at = std::find(values.begin(), values.end(), stored->text);
    if (at != values.end()) current = int(at - values.begin());
  }
  std::vector<std::string> items(labels.begin(), labels.end());
  bool changed = false;
  const int chosen = UI_Combo(id, current, items, false, &changed);
  level_tip(tip, topic);
  // `chosen` is checked against `values`, not `labels`, so a label with no matching value never
  // writes.
  if (!changed || !doc || chosen < 0 || size_t(chosen) >= values.size()) return false;
  Ldtk_Doc_Checkpoint(doc, -1, label);
  LdtkJson_SetStr(object, key, values[size_t(chosen)], &doc->allocator);
  Ldtk_Doc_Mark(doc);
  return true;
}

void prop_tags(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
               std::string_view tip, std::string_view topic) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  UI_PropLabel(label);
  std::string box = defs_join_tags(object, key);
  const bool entered =
      ImGui::InputTextWithHint(gui_id(id).c_str(), "none", &box, ImGuiInputTextFlags_EnterReturnsTrue);
  row_end(id, tip, topic);
  if (entered && doc) defs_commit_tags(doc, object, key, box, label);
}

float tile_pick_scale(float width, float height) {
  // The image is fitted into a 320-pixel box but never shrunk. For 64x32 the scale is min(5, 10) =
  // 5; for 1024x512 it is max(0.3125, 1) = 1.
  if (width <= 0 || height <= 0) return 1;
  return std::max(std::min(320.0f / width, 320.0f / height), 1.0f);
}

bool tile_pick_popup(std::string_view popup, int64_t tilesetUid, int64_t* tile) {
  *tile = 0;
  if (!ImGui::IsPopupOpen(std::string(popup).c_str())) return false;
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_TilesetCache* tileset = doc ? Ldtk_Doc_Tileset(doc, tilesetUid) : nullptr;
  const Defs_Texture texture = tileset ? defs_texture(tilesetUid) : Defs_Texture{};
  if (!tileset || texture.id == 0) {
    UI_DimText("The tileset's image isn't loaded.");
    return false;
  }
  const float s = tile_pick_scale(float(texture.width), float(texture.height));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(float(texture.width) * s, float(texture.height) * s);
  ImGui::Image(ImTextureRef(ImTextureID(texture.id)), size);
  Drive_ItemRect("tilepick.grid", true, at, ImVec2(at.x + 1, at.y + 1));
  if (!ImGui::IsItemHovered()) return false;
  const float cell = float(tileset->tileGridSize) * s;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The mouse offset is divided by the scaled cell size. With grid 16 and scale 5, a cell is 80
  // px, and a mouse 170 px right of the corner gives column 2.
  const int64_t column = int64_t(std::trunc((mouse.x - at.x) / cell));
  const int64_t row = int64_t(std::trunc((mouse.y - at.y) / cell));
  const ImVec2 a(at.x + float(column) * cell, at.y + float(row) * cell);
  ImGui::GetWindowDrawList()->AddRect(a, ImVec2(a.x + cell, a.y + cell), ImGui::GetColorU32(UI_ACCENT), 0, 0, 2);
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
  // Clicks on pixels beyond the last full column or row are ignored and keep the popup open.
  if (column < 0 || column >= tileset->cWid || row < 0 || row >= tileset->cHei) return false;
  ImGui::CloseCurrentPopup();
  *tile = row * tileset->cWid + column;
  return true;
}

Defs_TileRect defs_tile_rect(int64_t tile, int64_t columns, int64_t grid, int64_t padding, int64_t spacing,
                             int64_t wid, int64_t hei) {
  Defs_TileRect rect;
  // With tile 10, 8 columns, grid 16, padding 2 and spacing 1: x = 2 + 2*17 = 36 and y = 2 + 1*17
  // = 19. When there are no columns, x and y are set to -1, while the size is still `wid`*`grid`
  // by `hei`*`grid`.
  if (columns > 0) {
    rect.x = padding + (tile % columns) * (grid + spacing);
    rect.y = padding + (tile / columns) * (grid + spacing);
  } else {
    rect.x = rect.y = -1;
  }
  rect.w = wid * grid;
  rect.h = hei * grid;
  return rect;
}

bool picked_tile_rect(int64_t* tilesetUid, Defs_TileRect* rect) {
  *tilesetUid = -1;
  *rect = Defs_TileRect{};
  const Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  // The function returns false when there is no document, no tiles are selected, or the active
  // level or layer index is out of range. Only the first selected tile places the rectangle; its
  // size comes from the stamp's width and height.
  if (!doc || lv.tileSel.empty() || lv.level < 0 || lv.level >= int64_t(doc->levels.size())) return false;
  const Ldtk_DocLevel& level = doc->levels[size_t(lv.level)];
  if (lv.layer < 0 || lv.layer >= int64_t(level.layers.size())) return false;
  const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(doc, &level.layers[size_t(lv.layer)]);
  if (!tileset) return false;
  *rect = defs_tile_rect(lv.tileSel.front(), tileset->cWid, tileset->tileGridSize, tileset->padding,
                         tileset->spacing, lv.stampWid, lv.stampHei);
  *tilesetUid = tileset->uid;
  return true;
}

std::string defs_hex_color(const float rgb[3]) {
  // Each channel is clamped and rounded to the nearest step, so 0.5 gives 128 (127.5 + 0.5
  // truncated).
  auto channel = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return Text_Format("#%02X%02X%02X", channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

bool defs_color_edit(std::string_view id, LdtkJson* object, std::string_view key, std::string_view label,
                     const void* mergeKey, bool mark) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // A missing key reads as "#000000", and unparsable text falls back to BLACK.
  const Color c = Ldtk_ParseHexColor(ldtk_text(object, key, "#000000"), BLACK);
  float rgb[3] = {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
  const bool changed = ImGui::ColorEdit3(gui_id(id).c_str(), rgb, ImGuiColorEditFlags_NoInputs);
  const bool released = ImGui::IsItemDeactivated();
  Drive_Item(id);
  bool stored = false;
  if (changed && doc) {
    const std::string text = defs_hex_color(rgb);
    // The hex texts are compared so that a drag ending on the same colour stores nothing and takes
    // no checkpoint.
    if (text != ldtk_text(object, key)) {
      defs_drag_step(doc, mergeKey, label);
      LdtkJson_SetStr(object, key, text, &doc->allocator);
      if (mark) Ldtk_Doc_Mark(doc);
      stored = true;
    }
  }
  // Release ends the merge even when nothing was stored during the drag.
  if (released && doc) defs_drag_end(doc, mergeKey);
  return stored;
}

bool defs_pivot_picker(std::string_view id, std::string_view tip, std::string_view topic, double* pivotX,
                       double* pivotY) {
  constexpr float STEP = 14, DOT = 4;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  bool picked = false;
  for (int i = 0; i < 9; ++i) {
    // Index i maps to pivot ((i%3)*0.5, (i/3)*0.5); for example, i = 5 gives (1, 0.5).
    const double px = (i % 3) * 0.5, py = (i / 3) * 0.5;
    const ImVec2 centre(at.x + DOT + float(i % 3) * STEP, at.y + DOT + float(i / 3) * STEP);
    // Each invisible button is placed explicitly over its dot, and `PushID(i)` keeps the nine
    // "##pivot" IDs distinct.
    ImGui::SetCursorScreenPos(ImVec2(centre.x - DOT, centre.y - DOT));
    ImGui::PushID(i);
    if (ImGui::InvisibleButton("##pivot", ImVec2(DOT * 2, DOT * 2))) {
      *pivotX = px;
      *pivotY = py;
      picked = true;
    }
    ImGui::PopID();
    Drive_Item(Text_Format("%s:%d", std::string(id).c_str(), i));
    if (ImGui::IsItemHovered()) UI_Tooltip(Text_Format("%s (%.1f, %.1f)", std::string(tip).c_str(), px, py));
    if (!topic.empty()) level_tip("", topic);
    // The tolerance is 0.01, so a pivot such as 0.3 marks none of the dots.
    const bool current = std::abs(*pivotX - px) < 0.01 && std::abs(*pivotY - py) < 0.01;
    draw->AddCircleFilled(centre, current ? DOT : DOT / 2,
                          ImGui::GetColorU32(current ? UI_ACCENT : UI_TEXT_DIM));
  }
  // The cursor moves below the grid: 2*14 + 2*4 + 2 = 38 px down. The zero-height `Dummy` reserves
  // the grid's width so the layout advances past it.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + STEP * 2 + DOT * 2 + 2));
  ImGui::Dummy(ImVec2(STEP * 2 + DOT * 2, 0));
  return picked;
}

std::vector<std::string> defs_split_list(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // This uses the same splitting as `defs_commit_tags`: "a,,b " gives {"a","b"}, and empty text
  // gives no pieces.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = Text_Trim(text.substr(start, comma - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = comma + 1;
  }
  return pieces;
}
