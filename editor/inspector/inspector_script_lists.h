#pragma once
// Script properties that hold several values as a JSON array text: lists of
// one element kind, curves of [x, y] points and gradients of
// [position, r, g, b, a] stops. Each field reads the text every frame and
// gives back a new text when something changed. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.h"

struct EditorState;
struct Node;

// The elements of a JSON array text; empty for anything else. Values point
// into the frame's temporary memory.
std::vector<JsonValue> Script_ParseList(std::string_view text);
// `n` numbers of an element (2 to 5): all `fill`, then the element's first
// entries when it is an array (a non-number entry reads 0).
std::vector<float> Script_ListNums(const JsonValue& element, size_t n, float fill);
// The compact JSON text of the elements.
std::string Script_ListText(const std::vector<JsonValue>& elements);
// A JSON number array of the floats (temporary memory).
JsonValue Script_NumArray(const std::vector<float>& numbers);

struct Gradient_Stop {
  float t = 0;
  float color[4] = {1, 1, 1, 1};
};
// The stops of a gradient text, by position.
std::vector<Gradient_Stop> Script_GradientStops(std::string_view text);
// The colour of sorted stops at `t`: white without stops, the end colours
// outside them, a blend of the two around it otherwise.
Gradient_Stop Script_GradientColor(const std::vector<Gradient_Stop>& stops, float t);
// The project files offered for an asset kind ("texture", "audio", ...).
std::vector<std::string_view> Script_AssetFiles(EditorState* state, std::string_view kind);

struct List_Result {
  bool changed = false;
  std::string text;
};
// The row widgets, drawn in the value cell of a script property row whose
// automation id is `id`.
List_Result script_array_field(EditorState* state, std::string_view id, std::string_view text, std::string_view elem,
                               Node* node);
List_Result script_curve_field(std::string_view id, std::string_view text);
List_Result script_gradient_field(std::string_view id, std::string_view text);
