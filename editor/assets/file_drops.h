#pragma once
// Files and folders dropped onto the editor window: they are imported into
// the open project, and when dropped onto the scene viewport the placeable
// kinds are also put into the edited scene at the drop point. The test
// driver's drops take the same path. Main thread, once a frame before the GUI
// frame is rendered.

#include <raylib.h>

#include <cstdint>
#include <string>
#include <vector>

struct EditorState;


// The GUI frame in which the viewport window was last drawn (-1: never).
extern int64_t viewportShownFrame;
// The Assets panel's screen rectangle and the GUI frame it was recorded in.
struct Asset_PanelRect {
  Vector2 min{};
  Vector2 max{};
  int64_t frame = -1;
};
extern Asset_PanelRect assetPanelRect;

// Puts an imported asset into the edited scene at a world point as one undo
// step; Editor_DropAsset unless a test puts its own.
using Drops_PlaceProc = void (*)(EditorState* state, const std::string& assetPath, Vector2 world);
extern Drops_PlaceProc dropsPlaceAsset;

// The project-relative path a "TOVEK_ASSET" drag payload carries (512 bytes
// of path, then its length as a 64-bit integer); empty when malformed.
std::string Drops_AssetPayloadPath(const void* data, int size);

// An asset dropped on the viewport at a world point, by its kind: an image,
// a sound or an Aseprite file becomes a node of its kind named after the
// file, a component file an instance and a level file a level node, each at
// the point, selected, under one undo step "Add <kind>"; a script is attached
// to the node under the point, else to the primary selection (a warning when
// there is neither).
void Editor_DropAsset(EditorState* state, const std::string& assetPath, Vector2 world);

// The frame step: takes raylib's dropped files (at the mouse position) and
// the test driver's drops, and hands them to Drops_Handle.
void Editor_HandleFileDrops(EditorState* state);
// Imports the paths and places the placeable ones when the point lies on the
// viewport (shown in this or the previous GUI frame `frame`) and not on the
// Assets panel, with a scene open. Each placed asset lands 24 world units
// right and down of the one before.
void Drops_Handle(EditorState* state, const std::vector<std::string>& paths, Vector2 point, int64_t frame);
