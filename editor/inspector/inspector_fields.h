#pragma once
// Inspector property rows: display names, the per-kind default nodes and the
// reset button, the value widget of one reflected property (undoable,
// multi-selection aware, resettable, documented), the two-field vector editor
// and the script text of a value. Main thread only, inside the editor frame.

#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/scene_files/node_property.h"

struct EditorState;
struct Node;

// The width of a value widget beside its label: the room left in the row
// less 24 pixels, at least 40.
float field_width();

// The words shown for an identifier: the part after the last ".", "_" as a
// space, a capital letter starting a new word, the first letter of each word
// capitalised ("motorSpeed" -> "Motor Speed", "max_speed" -> "Max Speed").
std::string pretty_name(std::string_view identifier);

// A fresh node of the node's kind, made once per kind in a hidden scene of
// its own; nil when the kind cannot be made.
Node* Editor_DefaultNode(const Node* node);
// Whether the property holds the same value as the default node's property.
bool prop_is_default(const Node_Property& prop, const Node_Property& def);
// "Reset <name>" undo step, then the default's value copied in.
void prop_reset(EditorState* state, Node* node, const Node_Property& prop, const Node_Property& def);
// The 22-pixel reset button "<id>.reset" at the cell's right edge, right
// after a row's widget; an invisible item of the same size when not offered.
// True when clicked.
bool field_reset(std::string_view id, bool offered);
// A reset button for a value whose default the caller gives: offered while
// the value differs (a float that is not a number always differs); a click
// records "Reset <label>" and sets the default. True when reset.
bool reset_after(EditorState* state, std::string_view id, float* value, float def, std::string_view label);
bool reset_after(EditorState* state, std::string_view id, bool* value, bool def, std::string_view label);
// Frees the default nodes and the vector editors' link switches (at quit).
void InspectorFields_Shutdown();

// The value cell of one row, after its label cell. `runtime`: read-only,
// without reset.
void property_widget(EditorState* state, Node* node, const Node_Property& prop, bool runtime);
struct Multi_Target;
// The same with the other selected nodes' fields already found (multi_others).
void property_widget(EditorState* state, Node* node, const Node_Property& prop, bool runtime,
                     std::vector<Multi_Target> targets);
// The property of the kind's default node that matches `prop`; false when
// there is no default node or it lacks the property.
bool prop_default(Node* node, const Node_Property& prop, Node_Property* out);
// The label cell of a row whose widget the caller draws (with help on hover).
void prop_row_label(Node* node, std::string_view label, const Node_Property& prop);
// The x and y drags of a vector with the link switch "<id>.link" (keep the
// ratio) and the reset button; undo steps under `undoLabel`. True when the
// vector changed this frame.
bool vec2_edit(EditorState* state, std::string_view id, Vector2* value, std::string_view undoLabel, float speed,
               Vector2 def, bool mixed, bool mixedY);
// The link switch of a vector editor: set at first when the id names a scale.
bool* vec2_linked(std::string_view id);
// A linked vector after one component was dragged from `before` to `now`:
// the other component keeps the ratio (or moves by the same amount from 0).
Vector2 vec2_follow_x(Vector2 before, float newX);
Vector2 vec2_follow_y(Vector2 before, float newY);
// The property's value as script source text.
std::string prop_lua_value(const Node_Property& prop);
// Int rows edit a 32-bit value: the field's low 32 bits, written back cut to
// the field's size.
int32_t prop_int_value(const Node_Property& prop);
void prop_set_int_value(const Node_Property& prop, int32_t value);
// The drag format of a float row: "%.3g", "%.0f" from 1000 on.
const char* prop_float_format(float value);
