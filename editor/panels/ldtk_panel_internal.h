#pragma once
// What the LDtk tab's page files share: the pages, the small drawing helpers
// and the glyphs. Only for editor/panels/ldtk_panel*.cpp.

#include <memory_resource>
#include <string>
#include <string_view>

#include <imgui.h>
#include <raylib.h>

struct EditorState;
struct LdtkLevelNode;
struct LdtkProject;
struct LdtkFieldInstance;
struct LdtkTileRect;

inline constexpr const char* LDTK_ICON_TABLE = "\uF00A";
inline constexpr const char* LDTK_ICON_INTGRID = "\uF84C";
inline constexpr const char* LDTK_ICON_ENTITIES = "\uF1B2";
inline constexpr const char* LDTK_ICON_AUTOLAYER = "\uE2CA";
inline constexpr const char* LDTK_ICON_LAYERS = "\uF5FD";
inline constexpr const char* LDTK_ICON_FOLDER = "\uF07B";
inline constexpr const char* LDTK_ICON_LINK = "\uF0C1";
inline constexpr const char* LDTK_ICON_PLUS = "\uF067";
inline constexpr const char* LDTK_ICON_TRASH = "\uF1F8";
inline constexpr const char* LDTK_ICON_CHECK = "\uF00C";
inline constexpr const char* LDTK_ICON_WARNING = "\uF071";

// A colour as ImGui takes it.
inline ImVec4 color_of(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The pages, each drawn inside the page child for the panel's node.
void page_layers(EditorState* state, LdtkLevelNode* node);
void page_entities(EditorState* state, LdtkLevelNode* node);
void page_collision(EditorState* state, LdtkLevelNode* node);
void page_links(EditorState* state, LdtkLevelNode* node);
void page_level_fields(EditorState* state, LdtkLevelNode* node);
void page_enums(EditorState* state, LdtkLevelNode* node);
void page_world(EditorState* state, LdtkLevelNode* node);

// A tile of a loaded tileset, size x size; false (nothing drawn) when its
// tileset has no texture.
bool ldtk_tile_image(LdtkProject* project, const LdtkTileRect& tile, float size);
// The text wrapped to the available width in the faint colour.
void hint(std::string_view text);
// An enum value: its tile 14 x 14, else a 10 x 10 swatch, then its id.
void enum_chip(LdtkProject* project, std::string_view enumName, std::string_view valueId);
// A field's value: an enum chip, or a colour swatch and the value's text.
void field_value_cell(LdtkProject* project, const LdtkFieldInstance* field);
// A 130-wide text field of at most 127 bytes editing a node string; the copy
// is made with the node's memory. The first edit of a focus is one undo step.
void edit_text(EditorState* state, LdtkLevelNode* node, std::string_view id, const char* placeholder,
               std::string_view* value);
// A colour square without tooltip or drag and drop, "##sw_<id>".
void swatch(std::string_view id, ImVec4 color, float size);
// The semibold font around `draw`.
void semibold_text(std::string_view text);
// The game context the node builds with.
struct GameContext;
GameContext* ldtk_context(EditorState* state);
// Clears what the node built and builds again when it is ready.
void ldtk_rebuild(EditorState* state, LdtkLevelNode* node);
