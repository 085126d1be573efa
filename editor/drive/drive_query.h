#pragma once
// Read-only answers about the editor's state for test-drive checks: one query
// text in, one answer text out. The exact form of every answer is fixed, so a
// script written against one build passes against another:
// - booleans "true"/"false", integers plain decimal;
// - floats "as is" in the shortest text that reads back to the same 32-bit
//   value (Drive_FloatText), or rounded to a fixed number of decimals, the
//   exact value rounded half to even (Drive_FixedText);
// - vectors "x,y" with one decimal each (fmt_vec);
// - lists joined by "," with no blank; enum values by their member names.

#include <raylib.h>

#include <string>
#include <string_view>

struct EditorState;
struct Node;
struct Node_Property;

struct Drive_Answer {
  std::string text;      // empty when the query is unknown
  bool handled = false;  // false: an unknown query
};

// Answers one query (already trimmed of surrounding blanks) about GlobalEditor.
Drive_Answer Drive_Query(std::string_view query);

// The node of the edited scene that a path names: a name without "/" is the
// first node of that name in the scene's node list; a path with "/" goes from
// the root through exact child names (the root's own name is not part of it)
// and logs why it fails. Nil without a scene or when nothing matches.
Node* drive_find_node(std::string_view path);
// The same in the scene a given editor state edits.
Node* drive_find_node(EditorState* state, std::string_view path);

// One reflected node property as text, by its kind; empty for other kinds.
std::string property_text(const Node_Property& property);

// "%.1f,%.1f": 12 and -3.5 give "12.0,-3.5".
std::string fmt_vec(Vector2 v);
// The shortest text that reads back as the same float: 12, 0.5, 1e+06, 2.5e-05.
std::string Drive_FloatText(float value);
// The float's exact value rounded to `decimals` places, halves to even.
std::string Drive_FixedText(float value, int decimals);
