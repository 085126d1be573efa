#pragma once
// What the editor and a linked player share about the live link: the line
// format of commands and replies, and the conversions between a node's fields
// and the value texts the link carries. The player answers "set" with these,
// and the editor's Apply to Scene writes live values back with the same ones.

#include <string>
#include <string_view>
#include <vector>

struct Node;
struct Node_Property;

// A player's output line that starts with this is a reply to the editor.
inline constexpr std::string_view LINK_REPLY_PREFIX = "@tovek:";

// An argument that is not a command's last goes as one word: a blank becomes
// "%20" and a "%" becomes "%25". Line breaks become blanks first, so that a
// command always stays one line.
std::string Link_EncodeArg(std::string_view text);
// The reverse: "%20" and "%25" (either letter case of the digits) become the
// blank and "%"; any other "%" stays as it is.
std::string Link_DecodeArg(std::string_view word);
// Splits a command's arguments into `count` parts: every part but the last is
// one blank-separated word, decoded; the last runs to the end of the line as
// it stands. Missing parts are empty.
std::vector<std::string> Link_SplitArgs(std::string_view args, size_t count);
// Splits a line into its verb (up to the first blank) and the rest.
void Link_SplitVerb(std::string_view line, std::string_view* verb, std::string_view* rest);
// A reply line: the verb and payload after LINK_REPLY_PREFIX; false for a
// line that is not a reply.
bool Link_ParseReply(std::string_view line, std::string_view* verb, std::string_view* payload);

// Whether a number read from the link is finite and within [lo, hi]; a reader
// refuses (and logs) one that is not, instead of converting it.
inline bool Link_NumberIn(double value, double lo, double hi) { return value >= lo && value <= hi && value - value == 0; }

// Sets a reflected property from a value text by the property's kind: numbers
// for Float and Int (an Int takes a sign and a base prefix), "1"/"true" for
// Bool, "x,y" for Vec2, "#rrggbb" or "#rrggbbaa" for Color, a member name for
// Enum, "|"-separated member names for BitSet, any text for String. False,
// leaving the field as it was, when the text is not accepted.
bool Property_FromString(Node* node, const Node_Property& prop, std::string_view text);
// Sets a node's field named `name` from a value text: "position" and "scale"
// ("x,y"), "rotation", "enabled" and "visible" (exactly "true" or not; always
// accepted), else the node's reflected property of that name. False when the
// node has no such field or the text is not accepted.
bool Node_SetFromText(Node* node, std::string_view name, std::string_view text);

// One live property as the player lists it: kinds "bool", "int", "float",
// "vec2", "color", "enum", "ro" and "string"; `extra` holds "min|max" of a
// ranged number and the "|"-separated choices of an enumeration.
struct Link_Prop {
  std::string name;
  std::string value;
  std::string kind;
  std::string extra;
};
// The node's live properties: its kind (read-only), position, rotation,
// scale, enabled and visible, then its kind's reflected properties.
std::vector<Link_Prop> Link_NodeProps(Node* node);
// The value text of a reflected property in the form Property_FromString reads.
std::string Property_ToText(const Node_Property& prop);
