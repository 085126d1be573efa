#pragma once
// The Level Panel's Project tab: the open LDtk project's own settings (file,
// backups, exports, custom commands, names, defaults for new definitions,
// flags and description), each read from the project's root object every
// frame and written at once as one undo step of the whole project.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Ldtk_Doc;


// The key the project's command-trust decision is stored under in the
// editor settings (it covers the file's place and its commands, not only
// the project's own iid, so a copied project is asked again), and the run
// of the manual commands. Nil until the level editor's command runner
// installs them; the trust row and the run button then do nothing.
extern std::string (*LevelProject_TrustKey)(const Ldtk_Doc* doc);
extern void (*LevelProject_RunManual)();

// The whole tab, once per frame while it shows an open project.
void LevelProject_Page();
// Forgets the page's state (the style dialog's choice, the description
// being typed).
void LevelProject_Shutdown();

// The rows' commits without their widgets.
void project_set_backup_limit(int64_t typed);
void project_set_grid(int64_t typed);
void project_set_entity_size(int64_t width, int64_t height);
void project_set_level_names(std::string_view text);
// One change of a colour swatch while dragging: the first change of a drag
// makes the undo step; project_colour_end ends the drag.
void project_colour_change(std::string_view key, std::string_view label, const float rgb[3]);
void project_colour_end(std::string_view key);
// "Open backups" and "Back up now": only for a backup folder inside the
// project's folder (else one warning, nothing made); true when done.
bool project_open_backups();
bool project_backup_now();
// The project file renamed to the other extension (".ldtk" or ".json"):
// saved under the new name, the old file removed; false when nothing was
// done (same extension, the new name taken, the save failed: logged).
bool project_set_extension(std::string_view extension);
// "File names": trimmed; the mode's default pattern or an empty text
// stores null.
void project_set_png_pattern(std::string_view typed);
// "Export now" (the number of files written) and "Open folder".
int64_t project_export_now();
bool project_open_exports();
// A custom command moved by one place (-1 up, +1 down) or removed.
void project_move_command(size_t index, int step);
void project_remove_command(size_t index);
// The default pivot of new entities.
void project_set_pivot(double x, double y);
// The trust decision of the open project: 1 allowed, 0 blocked, -1 none.
int project_trust();
void project_reset_trust();
