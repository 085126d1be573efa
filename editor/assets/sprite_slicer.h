#pragma once
// The Sprite Sheet Slicer: a project texture cut into a grid of cells
// (columns and rows, or a cell size, with margin and spacing), cells picked
// into named frame sequences that become sprite-sheet animations of an
// animation player in the open scene, and the grid saved with the texture's
// import settings as its slicing preset. Main thread only.

#include <raylib.h>

#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct Slicer_Anim {
  std::string name;
  std::vector<int> frames;  // cell indices in play order
  bool loop = false;
};

struct Slicer_State {
  bool open = false;
  std::string texturePath;  // project-relative
  Texture2D texture{};
  int columns = 0, rows = 0;
  int margin[2] = {0, 0};
  int spacing[2] = {0, 0};
  std::vector<int> selection;  // in picking order
  int anchor = 0;
  bool dragSelect = false;
  char nameBuf[64] = {};
  bool loop = false;
  float fps = 0;
  std::vector<Slicer_Anim> anims;
  float previewTime = 0;
  float zoom = 0;  // screen pixels per sheet pixel; 0 fits the sheet
};
extern Slicer_State slicer;

// Shows the window; the first time with 4 columns, 1 row, looping, 12 fps.
void Slicer_Open();
// Loads a sheet (project-relative) and its saved preset; empties the
// selection and the collected animations.
void slicer_set_texture(EditorState* state, const std::string& path);
void Slicer_Render(EditorState* state);
// The asset mover's notice: the sheet's path follows a move of it or of a
// folder holding it.
void Slicer_AssetMoved(std::string_view oldPath, std::string_view newPath, bool isFolder);
// "slicer-selection": the selected cells joined by ","; "slicer-zoom".
std::string Slicer_Selection();
std::string Slicer_Zoom();

// The grid's maths for a sheet of `size` pixels on one axis with `count`
// cells (below 1 counts as 1): a cell's size (fractional) and the count a
// typed cell size gives.
float Slicer_CellSize(int size, int count, int margin, int spacing);
int Slicer_CountForCellSize(int size, int cellSize, int margin, int spacing);
// A left click on a cell (Shift: the range from the anchor), and the drag
// over a further cell while the button is held.
void Slicer_Click(int cell, bool shift);
void Slicer_DragOver(int cell);
// "Add Animation" (the name box, else "anim<n>") and "One Animation per Row".
void Slicer_AddAnimation();
void Slicer_AddPerRow();
// "Save Preset": the grid into the sheet's import settings.
void Slicer_SavePreset(EditorState* state);
// The primary button: the collected animations into the selected animation
// player, else a new one named after the sheet. False when nothing was done.
bool Slicer_CreateAnimations(EditorState* state);
