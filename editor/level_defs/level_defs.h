#pragma once
// The Level Panel's definition pages: the page of every tab but Level, the
// panel's selection, the frames of the list pages and the rules every list
// and modal dialog of those pages follows.

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/level/level_state.h"

struct Ldtk_Doc;

// The panel's selection: the layer definition of the Layers tab and the
// entity definition of the Entities tab; -1 after a removal.
struct Level_Defs_Sel {
  int64_t layerUid = 0;
  int64_t entityUid = 0;
};
extern Level_Defs_Sel defs;

// A loaded tileset image as the pages draw it; id 0 when none.
struct Defs_Texture {
  unsigned id = 0;
  int width = 0, height = 0;
};

// What the pages need of the level editor's workspace and of the rules and
// project pages, installed by their owners; every entry is nil until then
// and the pages do without it.
struct Level_Defs_Host {
  Defs_Texture (*texture)(int64_t tilesetUid) = nullptr;  // the tileset's loaded image
  void (*reloadTexture)(int64_t tilesetUid) = nullptr;    // drop the cached image
  void (*afterDefs)() = nullptr;                          // re-point layer, empty the selection
  void (*refOpen)(std::string_view topic) = nullptr;      // the level reference at a topic
  void (*setLevel)(int64_t level) = nullptr;              // make a level the active one
  void (*projectPage)() = nullptr;                        // the Project tab's page
  void (*rulesPage)() = nullptr;                          // the Rules tab's page
  void (*newLayerRequest)() = nullptr;                    // open the workspace's New Layer dialog
  void (*syncPalette)() = nullptr;                        // keep the palette's pick valid
  void (*setRulesLayer)(int64_t layerUid) = nullptr;      // the layer the Rules tab shows
};
extern Level_Defs_Host levelDefsHost;

// The entries of levelDefsHost, doing nothing while they are nil.
Defs_Texture defs_texture(int64_t tilesetUid);
void defs_after_defs();
void defs_ref_open(std::string_view topic);
void defs_sync_palette();
// A path relative to the game project as seen from the open LDtk file's
// folder, with "/" separators.
std::string defs_doc_rel(std::string_view projectPath);

// Draws the page of `tab` into the current window: nothing without a
// document, for Level, or for a value past Project.
void LevelDefs_Draw(Level_Panel_Tab tab);
// Puts LevelDefs_Draw into the Level Panel's page seam.
void LevelDefs_Install();

// The layer types' icon glyphs, by type number (names: LAYER_TYPE_NAME).
extern const char* const LAYER_TYPE_ICON[4];

// Icon glyphs shared by the pages.
inline constexpr const char* DEFS_ICON_PLUS = "\uF067";
inline constexpr const char* DEFS_ICON_HELP = "\uF059";
inline constexpr const char* DEFS_ICON_COPY = "\uF0C5";
inline constexpr const char* DEFS_ICON_CUT = "\uF0C4";
inline constexpr const char* DEFS_ICON_PASTE = "\uF0EA";
inline constexpr const char* DEFS_ICON_CLONE = "\uF24D";
inline constexpr const char* DEFS_ICON_TRASH = "\uF1F8";
inline constexpr const char* DEFS_ICON_UP = "\uF062";
inline constexpr const char* DEFS_ICON_DOWN = "\uF063";
inline constexpr const char* DEFS_ICON_FILE = "\uF15B";
inline constexpr const char* DEFS_ICON_SYNC = "\uF021";

// --- Page frames ----------------------------------------------------------
// The bordered list column of fixed width and full height; end it with
// defs_list_end, whose filler's right click opens `backgroundMenu` (none
// when empty); true while that menu is open (end it with EndPopup).
void defs_list_begin(const char* id, float width);
bool defs_list_end(const char* backgroundMenu);
// The properties column after it: the rest of the panel, no border.
void defs_props_begin(const char* id);
void defs_props_end();

// --- Lists ----------------------------------------------------------------
// The add button "+  text##id", registered, with its tip.
bool defs_add_button(std::string_view text, std::string_view id, std::string_view tip, std::string_view topic,
                     float width = 0);
// A list row of fixed height: "label##<listPrefix><uid>", registered as
// `autoId`; true when clicked.
bool defs_row(std::string_view label, std::string_view listPrefix, int64_t uid, bool selected, float height,
              std::string_view autoId, std::string_view tip, std::string_view topic);
// The "Help" entry that ends every row menu, after a separator.
void defs_help_item(std::string_view topic);

// --- Dialogs --------------------------------------------------------------
// Opens the popup `title` when `*request` is set, and clears it.
void defs_dialog_request(bool* request, const char* title);
// Begins the centred auto-resizing modal `title`; true while it is open.
bool defs_dialog_begin(const char* title);
// The confirming primary button and Cancel; 1 when confirmed, -1 when
// cancelled (Cancel or Escape, the popup closed), 0 otherwise.
int defs_dialog_buttons(std::string_view okLabel, std::string_view okId, std::string_view cancelId,
                        std::string_view topic);
