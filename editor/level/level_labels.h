#pragma once
// Text over the canvas while details are shown: level names, entity names,
// the labels of entity and level fields, and which fields get shapes on the
// canvas. What a field shows follows its definition's editor settings; the
// lists are kept per entity and rebuilt only when the document changes.

#include <raylib.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;

// One field the canvas shows.
struct Shown_Field {
  const LdtkJson* field = nullptr;
  const LdtkJson* def = nullptr;
  std::string_view mode;  // the definition's "editorDisplayMode"
  Color color{};
};

// One label line of a field.
struct Label_Line {
  std::string text;
  std::string_view pos;  // the definition's "editorDisplayPos"
  Color color{};
  bool error = false;
};

// The fields of `fields` that the canvas shows (`owner` is the entity, nil
// for level fields), each in its display colour.
std::vector<Shown_Field> shown_fields(std::span<LdtkJson* const> fields, const LdtkJson* owner, Color fallback);
// The display text of a shown field's value or values.
std::string field_value_text(const Shown_Field& shown);
// The label lines of the shown fields.
std::vector<Label_Line> field_label_lines(std::span<const Shown_Field> shown, const LdtkJson* owner);

// The shown fields and label lines of an entity (or of a level, by its
// level object), kept until the document changes.
struct Level_FieldLabels {
  std::vector<Shown_Field> shown;
  std::vector<Label_Line> lines;
};
const Level_FieldLabels& level_field_labels(const LdtkJson* owner, bool isEntity);
// The entity with that iid (its level and layer indexes through the
// pointers), through a map kept until the document changes.
const LdtkJson* level_entity_by_iid(std::string_view iid, int64_t* level = nullptr, int64_t* layer = nullptr);

// Drops the kept lists (the document closes: a later one may reuse its
// addresses).
void level_labels_forget();

// The screen y under which an entity's upper labels (its name first) are
// stacked: its top edge `top`, or above the top resize handle of the
// inspected entity, so that the handle never covers the name.
float level_labels_above(const LdtkJson* entity, float top);

// The labels of the canvas, with the current window's draw list.
void level_draw_labels();
