#pragma once
// What the Animation tab's files share: glyphs, the timeline's geometry, the
// flat icon button and the rules for the current animation.

#include <string_view>

#include <imgui.h>

#include "editor/panels/animation_panel.h"

struct EditorState;
struct GameContext;
struct ResourceManager;
struct NodeManager;

inline constexpr const char* ANIM_ICON_PLUS = "\uF067";
inline constexpr const char* ANIM_ICON_CHEVRON_DOWN = "\uF078";
inline constexpr const char* ANIM_ICON_FOLDER = "\uF07B";
inline constexpr const char* ANIM_ICON_TABLE_CELLS = "\uF00A";
inline constexpr const char* ANIM_ICON_SCISSORS = "\uF0C4";
inline constexpr const char* ANIM_ICON_PEN = "\uF304";
inline constexpr const char* ANIM_ICON_CLONE = "\uF24D";
inline constexpr const char* ANIM_ICON_HAND = "\uF256";
inline constexpr const char* ANIM_ICON_TRASH = "\uF1F8";
inline constexpr const char* ANIM_ICON_PLAY = "\uF04B";
inline constexpr const char* ANIM_ICON_PAUSE = "\uF04C";
inline constexpr const char* ANIM_ICON_STOP = "\uF04D";
inline constexpr const char* ANIM_ICON_STAR = "\uF005";
inline constexpr const char* ANIM_ICON_WARNING = "\uF071";
inline constexpr const char* ANIM_ICON_COPY = "\uF0C5";
inline constexpr const char* ANIM_ICON_PASTE = "\uF0EA";
inline constexpr const char* ANIM_ICON_IMAGE = "\uF03E";
inline constexpr const char* ANIM_ICON_CIRCLE = "\uF111";
inline constexpr const char* ANIM_ICON_XMARK = "\uF00D";
inline constexpr const char* ANIM_ICON_CODE = "\uF121";
inline constexpr const char* ANIM_ICON_MUSIC = "\uF001";
inline constexpr const char* ANIM_ICON_WAVE = "\uF83E";
inline constexpr const char* ANIM_ICON_BEZIER = "\uF55B";

// Timeline geometry: the label column, the cell pitch and the rows.
inline constexpr float ANIM_LABEL_W = 190;
inline constexpr float ANIM_CELL = 34;
inline constexpr float ANIM_TRACKS_TOP = 64;
inline constexpr float ANIM_TRACK_H = 30;

// A transparent button with a glyph, hover in UI_BG_HOVER, registered under
// `id` with its tooltip.
bool anim_flat_button(const char* glyph, std::string_view id, std::string_view tooltip, ImVec2 size,
                      ImVec4 colour = ImVec4(0, 0, 0, 0), bool enabled = true);
// A line colour of UI_LINE_RGB at an alpha (1.6 times in a light theme).
ImU32 anim_line(float alpha);

// The rules for the current animation.
Animation* anim_current(AnimationPlayerNode* player);
float anim_effective_fps(const AnimationPlayerNode* player, const Animation* animation);
int64_t anim_length(Animation* animation);  // at least 1
// Selects animation i: its index (the ticker's rate synced) and its first frame.
void anim_select(AnimationPlayerNode* player, int64_t index);

ResourceManager* anim_resources(EditorState* state);
NodeManager* anim_nodes(EditorState* state);
// A track's target: the player for "" or ".", else the node at the path.
Node* anim_track_target(EditorState* state, AnimationPlayerNode* player, const Property_Track& track);

// The timeline child: header, frame strip, tracks and the playhead.
struct Anim_Timeline {
  float x0 = 0, y0 = 0, scroll = 0, X0 = 0;
  int64_t columns = 0;
  float P = 0;  // the playhead frame used for keying
};
// Keyboard shortcuts and the selection's bookkeeping, before the timeline.
void strip_before(EditorState* state, AnimationPlayerNode* player, Animation* animation);
void timeline_draw(EditorState* state, AnimationPlayerNode* player, Animation* animation, float width,
                   float height);
void draw_frame_thumb(ImDrawList* list, Animation* animation, int64_t m, ImVec2 min, ImVec2 max);

void add_track_popup(EditorState* state, AnimationPlayerNode* player, Animation* animation);
// The track rows; gives the track marked for removal (-1 none).
int64_t track_rows(EditorState* state, AnimationPlayerNode* player, Animation* animation, const Anim_Timeline& t);
void remove_track(EditorState* state, Animation* animation, int64_t index);

void onion_toggle();
void anim_preview(EditorState* state, AnimationPlayerNode* player, Animation* animation, ImVec2 size);

void CurveEditor_Render(EditorState* state, Animation* animation);
