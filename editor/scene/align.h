#pragma once
// Lining up the selected nodes by their world-space bounds: left, centre or
// right edges, top, centre or bottom edges, or their centres spread evenly
// along one axis. Works on the selection roots, so a selected child moves
// with its selected parent. Main thread only.

struct EditorState;

enum class Align_Mode : int { Left = 0, CenterX = 1, Right = 2, Top = 3, CenterY = 4, Bottom = 5, DistributeX = 6, DistributeY = 7 };

// Nothing with fewer than two selection roots; else one undo step
// "Align <mode>".
void Editor_Align(EditorState* state, Align_Mode mode);
// The distribute commands' enabled test: three or more selected nodes.
bool Editor_CanDistribute(EditorState* state);

// The eight commands.
void Editor_AlignLeft(EditorState* state);
void Editor_AlignCenterX(EditorState* state);
void Editor_AlignRight(EditorState* state);
void Editor_AlignTop(EditorState* state);
void Editor_AlignCenterY(EditorState* state);
void Editor_AlignBottom(EditorState* state);
void Editor_DistributeX(EditorState* state);
void Editor_DistributeY(EditorState* state);
