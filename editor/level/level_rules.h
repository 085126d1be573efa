#pragma once
// The Level Panel's Rules tab: the layers that carry auto-layer rules, the
// rule groups and rules of one layer with their toolbar, the pattern editor
// of the selected rule, and the Rules Assistant window that writes a group
// of wall rules from tiles given to 47 shapes. Every edit is one undo step
// of the whole project before the change.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "engine/ldtk_doc/ldtk_rules_wizard.h"

// The reference topic of the Rules tab.
inline constexpr const char* RULES_TOPIC = "tab.rules";

struct Ldtk_Doc;
struct LdtkJson;
struct Ldtk_LayerDefCache;
struct Ldtk_RuleCache;
struct Ldtk_RuleGroupCache;
struct Texture;

struct LevelRules_State {
  int64_t layer = 0;  // layer definition whose rules show
  int64_t rule = 0;   // selected rule; -1 after a failed paste or duplicate
  int64_t group = 0;  // selected group; -1 likewise
  std::unordered_map<int64_t, bool> folded;
  std::string ruleText, groupText;  // copied rule and group, minified
  int64_t brush = 0;  // value painted into patterns; 0 = anything
  int64_t renameGroup = 0;
  bool renameOpen = false;
  std::array<char, 128> renameBuf{};
  bool remapOpen = false;
  int64_t remapGroup = 0;
  std::vector<int32_t> remapFrom, remapTo;
  std::array<int32_t, 2> remapOffset{};
  std::array<char, 128> remapName{};
  // The Rules Assistant.
  bool wizardOpen = false;
  int64_t wizardGroup = -1;
  int64_t wizardLayer = 0;
  Ldtk_WallFragment wizardShape = Ldtk_WallFragment::Full;
  Ldtk_WizardSetup wizard;
  std::array<char, 128> wizardName{};
};

extern LevelRules_State lr;
// The rule whose matching cells the level canvas highlights; 0 none.
extern int64_t levelRulePreview;

// A tileset's loaded image for thumbnails; nil until the level editor
// installs it, and the pages then draw no tiles.
extern const Texture* (*LevelRules_Texture)(int64_t tilesetUid);

// The tab body, once per frame while the Rules tab shows a project.
void LevelRules_Page();
// The middle pane for one layer definition.
void groups_list(int64_t layerUid);
// The pattern and settings of one rule of that layer.
void rule_editor(int64_t layerUid, LdtkJson* rule);
// Writes the palette's picked tiles into the rule's "tileRectsIds": one
// rectangle of them all (stamp) or one per tile; `replace` empties it first.
void set_rule_tiles(LdtkJson* rule, bool stamp, bool replace);
// Draws a pattern as filled squares (source layer colours the values).
void mini_pattern(ImDrawList* draw, int64_t size, const int32_t* pattern, size_t count,
                  const Ldtk_LayerDefCache* source, ImVec2 topLeft, float cell);
// The test driver's rule queries: (handled, answer).
bool LevelRules_Query(std::string_view key, std::string* answer);
// Frees the page's memory; the state returns to zero.
void LevelRules_Shutdown();

// The layer an IntGrid layer's or Auto layer's rules read; nil when missing.
const Ldtk_LayerDefCache* level_rules_source(const Ldtk_Doc* doc, const Ldtk_LayerDefCache* layer);
// Toolbar actions without their buttons.
int64_t level_rules_add_group(int64_t layerUid);
// The 3x3 terrain group from the palette's pick; its uid, -1 when refused.
int64_t level_rules_terrain(int64_t layerUid);
// One pattern cell painted like a click: button 0 left, 1 right, 2 middle.
void level_rules_paint(int64_t ruleUid, int64_t x, int64_t y, int button);
// A new pattern size (the typed value made odd, 1..9), cells kept centred.
void level_rules_resize(int64_t layerUid, int64_t ruleUid, int64_t typed);

// The group menu's icon and biome choices without the menu: the palette's
// picked tiles become the group's icon (false without a pick); a biome value
// is added to or removed from its list; the list's mode (0 any, 1 all).
bool level_rules_icon_from_pick(int64_t groupUid);
void level_rules_toggle_biome(int64_t groupUid, std::string_view id);
void level_rules_biome_mode(int64_t groupUid, int64_t mode);

// The context menus' items (inside their open popups) and the two dialogs.
void group_menu(int64_t layerUid, const Ldtk_RuleGroupCache& group);
void rule_menu(const Ldtk_RuleGroupCache& group, const Ldtk_RuleCache& rule, int64_t layerUid);
// Prepares the Duplicate and Remap dialog for a group and asks for it.
void remap_open(int64_t groupUid);
void remap_popup();
void rename_group_popup();

// Puts the Rules and Project pages into the definition pages' seams and
// the level editor's textures and command runner into theirs; entries
// already set are kept.
void LevelRules_Install();

// The Rules Assistant: opens on a layer and a group (-1 a new one).
void wizard_open(int64_t layerUid, int64_t groupUid);
// Its window, every frame the Rules tab shows.
void wizard_window();
// "Create rules" / "Update rules": the group's uid, -1 when refused.
int64_t wizard_apply();
// Gives the selected shape the palette's picked tiles.
void wizard_use_picked();
