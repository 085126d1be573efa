#pragma once
// The inspector's Aseprite sections: "Aseprite" (the file, opening it in
// Aseprite, the tag that plays with a viewport preview, the frame, the pivot
// slice and the file's sizes), "Aseprite Layers" (showing or hiding layers
// without touching the file) and "Aseprite Data" (slices and texts for
// scripts). Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

struct Ase_Document;
struct Ase_Slice;
struct Ase_Slice_Key;
struct Ase_Tag;
struct EditorState;
struct Node;

// A tag's entry in the tag list: "walk  (frames 0-3, Forward, loops, 400 ms)".
std::string Ase_TagLabel(const Ase_Document* doc, const Ase_Tag& tag);
// The hide and show lists after a layer was set visible or hidden: the name
// leaves both lists, then is appended to the one that differs from the file.
void Ase_SetLayer(std::string* hide, std::string* show, std::string_view name, bool visible, bool visibleInFile);
// The slice key in force at a frame: the last whose frame is at most it
// (an all-zero key when none is).
Ase_Slice_Key Ase_SliceKeyAt(const Ase_Slice& slice, int64_t frame);
void Inspector_Aseprite(EditorState* state, Node* node);
