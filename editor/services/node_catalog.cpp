/*
 * Describes the node kinds the editor offers. One constant table gives each kind its dialog label,
 * category, icon glyph, description and registered kind name, in the order a dialog lists them.
 * The functions read that table, or any span laid out the same way: a text filter over four of the
 * fields, an exact lookup by kind name with a label that falls back to the name, and a node's icon
 * glyph. The icon goes through the engine's type registry and a kind-to-glyph map built from the
 * table on the first call.
 */
#include "editor/services/node_catalog.h"

#include <absl/container/flat_hash_map.h>

#include <string>

#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"

// Label, category, icon (a code point of the solid icon font), description,
// kind name. The order is the dialog's order.
const Node_Catalog_Entry NODE_CATALOG[NODE_CATALOG_COUNT] = {
    {"Empty Node", "Core & 2D", "\uF192",
     "Basic 2D transform node with position, rotation, scale, and hierarchy grouping.",
     "Node"},
    {"Camera 2D", "Core & 2D", "\uF03D",
     "2D camera with follow modes, smoothing, zoom, limits, and screen shake.",
     "CameraNode"},
    {"Skeleton", "Animation & Effects", "\uF5D7",
     "Bone hierarchy that poses and animates attached sprites for cut-out character animation.",
     "SkeletonNode"},
    {"Bone Attachment", "Animation & Effects", "\uF0C6",
     "Attaches its children to a named skeleton bone so they follow the bone's transform.",
     "BoneAttachmentNode"},
    {"Advanced Camera", "Core & 2D", "\uF030",
     "Priority camera that follows targets or paths with damping, look-ahead, auto zoom, limits, blends, and trauma shake.",
     "AdvancedCameraNode"},
    {"Timer", "Core & 2D", "\uF013",
     "Counts down a duration and raises timeout, once or repeatedly.",
     "TimerNode"},
    {"Lua Script Node", "Core & 2D", "\uF121",
     "Node driven by a Lua script with exported properties and lifecycle callbacks.",
     "ScriptNode"},
    {"Texture Sprite", "Graphics & Rendering", "\uF03E",
     "2D textured sprite quad with texture mapping, tinting, origin offsets, and flipping.",
     "TextureNode"},
    {"Text", "Graphics & Rendering", "\uF031",
     "Styled text with font, size, color, alignment, wrapping, and a typewriter reveal.",
     "TextNode"},
    {"Nine Slice Sprite", "Graphics & Rendering", "\uF5CB",
     "Scalable sprite whose corners stay crisp while its edges and center stretch to any size.",
     "NineSliceNode"},
    {"Parallax Background", "Graphics & Rendering", "\uF6FC",
     "Repeating texture that scrolls against the camera by its own factor to suggest depth.",
     "ParallaxNode"},
    {"Line", "Graphics & Rendering", "\uF5EE",
     "Polyline drawn through a list of points with width, color, and optional closing.",
     "LineNode"},
    {"Path", "Animation & Effects", "\uF55B",
     "Curve of points with Bezier handles that other nodes can follow.",
     "PathNode"},
    {"Path Follow", "Animation & Effects", "\uF4D7",
     "Moves along its parent path at a set speed, looping or stopping at the end and turning with the curve.",
     "PathFollowNode"},
    {"Trail", "Animation & Effects", "\uF72E",
     "Fading ribbon that traces the recent positions of a moving node.",
     "TrailNode"},
    {"Post Effect", "Graphics & Rendering", "\uF0B0",
     "Full-screen shader effect applied to the rendered scene, such as blur, bloom, or color grading.",
     "PostEffectNode"},
    {"Dialogue Box", "UI & Interface", "\uF075",
     "Dialogue panel that types out lines with speaker names; raises line_shown and finished.",
     "DialogueNode"},
    {"LDtk Tilemap Level", "Graphics & Rendering", "\uF279",
     "Level loaded from an LDtk project with its tile layers, entities, and collision grid.",
     "LdtkLevelNode"},
    {"Light", "Graphics & Rendering", "\uF0EB",
     "2D point or spot light with color, energy, radius, falloff, and shadows that brightens the scene's light map.",
     "LightNode"},
    {"Tile Map", "Graphics & Rendering", "\uF00A",
     "Grid of tiles painted from a tileset, tinted and optionally solid, drawn in cached chunks.",
     "TileMapNode"},
    {"Sound Effect", "Audio & Sound", "\uF028",
     "Plays a short sound with volume, pitch, and its mixer bus; raises finished.",
     "SoundNode"},
    {"Music Streamer", "Audio & Sound", "\uF001",
     "Streams a music track with volume, pitch, pan, looping, and autoplay on its mixer bus.",
     "MusicNode"},
    {"Animation Player", "Animation & Effects", "\uF008",
     "Plays keyframed property tracks on its node and children with looping and events.",
     "AnimationPlayerNode"},
    {"State Machine", "Animation & Effects", "\uF542",
     "Switches between animation states through transitions driven by parameters and conditions.",
     "StateMachineNode"},
    {"Frame Animator", "Animation & Effects", "\uF87C",
     "Flipbook sprite animation that steps through texture frames at a set frame rate.",
     "FrameAnimationNode"},
    {"Particle Emitter", "Animation & Effects", "\uE2CA",
     "Emits particles with lifetimes, velocities, gravity, colors, and sizes for effects like fire and smoke.",
     "ParticleEmitterNode"},
    {"Dynamic Physics Box", "Physics & Collision", "\uF1B3",
     "Rigid body moved by the physics simulation with mass, gravity, velocity, and collision shapes.",
     "DynamicBodyNode"},
    {"Static Platform", "Physics & Collision", "\uF1B2",
     "Immovable collision body for floors, walls, and platforms that other bodies rest on.",
     "StaticBodyNode"},
    {"Character Mover", "Physics & Collision", "\uF70C",
     "Kinematic character controller that moves and slides along floors, walls, and slopes.",
     "CharacterMoverNode"},
    {"Trigger Area", "Physics & Collision", "\uF065",
     "Physics detection volume that triggers onEnter and onExit overlap events without rigid collisions.",
     "AreaNode"},
    {"Raycast Sensor", "Physics & Collision", "\uF178",
     "Casts a ray every step and reports the first collider it hits with its point and normal.",
     "RaycastNode"},
    {"Visibility Notifier", "Physics & Collision", "\uF06E",
     "Rectangle that raises screen_entered and screen_exited as it comes into and out of view.",
     "VisibilityNotifierNode"},
    {"Navigation Region", "Physics & Collision", "\uF5A0",
     "Walkable polygon area across which navigation agents plan their paths.",
     "NavigationRegionNode"},
    {"Navigation Agent", "Physics & Collision", "\uF124",
     "Finds and follows a path through navigation regions toward a target position.",
     "NavigationAgentNode"},
    {"Joint", "Physics & Collision", "\uF0C1",
     "Connects two physics bodies with a distance, motor, mouse, prismatic, revolute, weld, or wheel constraint.",
     "JointNode"},
    {"UI Container", "UI & Interface", "\uF2D0",
     "Panel that lays out its UI children in a column, a row, or a grid with padding and spacing.",
     "UIContainerNode"},
    {"UI Label", "UI & Interface", "\uF02B",
     "Static interface text with font size, color, and alignment.",
     "UILabelNode"},
    {"UI Button", "UI & Interface", "\uF25A",
     "Clickable button with a text label and hover and press styles; raises clicked.",
     "UIButtonNode"},
    {"UI Slider", "UI & Interface", "\uF1DE",
     "Horizontal slider that picks a number between a minimum and a maximum; raises value_changed.",
     "UISliderNode"},
    {"UI Checkbox", "UI & Interface", "\uF14A",
     "Box with a label that toggles between checked and unchecked; raises value_changed.",
     "UICheckboxNode"},
    {"UI Progress Bar", "UI & Interface", "\uF828",
     "Bar that fills in proportion to a value between a minimum and a maximum.",
     "UIProgressBarNode"},
    {"UI Text Input", "UI & Interface", "\uF304",
     "Single-line text field with placeholder; raises submitted and value_changed.",
     "UITextInputNode"},
    {"UI Dropdown", "UI & Interface", "\uF078",
     "Button that opens a list of options to pick one; raises value_changed.",
     "UIDropdownNode"},
    {"UI Radio Group", "UI & Interface", "\uF111",
     "Group of exclusive options of which one is selected; raises value_changed.",
     "UIRadioGroupNode"},
    {"UI Toggle Switch", "UI & Interface", "\uF205",
     "Sliding on and off switch with a label.",
     "UIToggleSwitchNode"},
    {"UI Knob", "UI & Interface", "\uF2F9",
     "Rotary knob dragged to set a value within a range; raises value_changed.",
     "UIKnobNode"},
    {"UI Notched Slider", "UI & Interface", "\uF547",
     "Slider that snaps to evenly spaced notches; raises value_changed.",
     "UINotchedSliderNode"},
    {"UI Volume Fader", "UI & Interface", "\uF027",
     "Vertical mixer fader for a level in decibels; raises value_changed.",
     "UIVolumeFaderNode"},
    {"UI Volume Meter", "UI & Interface", "\uF012",
     "Stereo level meter that shows left and right levels on a decibel scale.",
     "UIVolumeMeterNode"},
    {"UI Separator", "UI & Interface", "\uF068",
     "Divider line between groups of controls, with an optional label.",
     "UISeparatorNode"},
    {"UI XY Plot", "UI & Interface", "\uF201",
     "Chart that plots series of points against x and y axes.",
     "UIXYPlotNode"},
    {"UI List View", "UI & Interface", "\uF03A",
     "Scrollable list of text items with a selected row.",
     "UIListViewNode"},
    {"UI Tree View", "UI & Interface", "\uF802",
     "Hierarchical list of items whose branches fold open and closed.",
     "UITreeViewNode"},
    {"UI Bullet List", "UI & Interface", "\uF0CA",
     "List of text items marked with bullets; raises selected.",
     "UIUnorderedListNode"},
    {"UI Numbered List", "UI & Interface", "\uF0CB",
     "List of text items numbered in order; raises selected.",
     "UIOrderedListNode"},
    {"UI Table", "UI & Interface", "\uF0CE",
     "Grid of rows and columns with headers and sorting; raises row_selected and sorted.",
     "UITableNode"},
    {"UI Icon", "UI & Interface", "\uF86D",
     "Single icon glyph drawn at a chosen size, color, and alignment.",
     "UIIconNode"},
    {"UI Toolbar", "UI & Interface", "\uF552",
     "Row of icon and text buttons; raises item_clicked.",
     "UIToolbarNode"},
    {"UI Tab Container", "UI & Interface", "\uF0DB",
     "Tab strip that shows one of its child pages at a time.",
     "UITabContainerNode"},
    {"Aseprite Sprite", "Animation & Effects", "\uF53F",
     "Sprite animated straight from an Aseprite file by its tags, frames, and durations.",
     "AsepriteNode"},
};

// Empty search text matches every entry. Otherwise each field is lowered and searched for the text
// as given, so callers pass lowercase text. For example, "cam" finds the "Camera 2D" and "Advanced
// Camera" rows through their labels, and "physics" also finds the "Joint" row through its
// description. The first field that contains the text ends the search.
bool catalog_matches(const Node_Catalog_Entry& entry, std::string_view text) {
  if (text.empty()) return true;
  // Covers label, category, description and kind name; the icon glyph is never searched.
  for (std::string_view field : {entry.label, entry.category, entry.description, entry.typeName}) {
    if (Text_Lower(field).find(text) != std::string::npos) return true;
  }
  return false;
}

// Scans the span in order and returns the first entry whose kind name equals typeName exactly,
// letter case included. It returns null when none does, including for an empty span. The pointer
// points into the span's storage and is valid only while that storage lives; for NODE_CATALOG, a
// global constant, that is the whole run.
const Node_Catalog_Entry* NodeCatalog_Find(std::string_view typeName, std::span<const Node_Catalog_Entry> catalog) {
  for (const Node_Catalog_Entry& entry : catalog) {
    if (entry.typeName == typeName) return &entry;
  }
  return nullptr;
}

// Gives the dialog label for a kind name, or the name itself when the span has no such row. For
// example, "TimerNode" gives "Timer", and a kind without a row gives back its own name. In that
// fallback the returned view refers to the caller's text, so it must not outlive it.
std::string_view NodeCatalog_Label(std::string_view typeName, std::span<const Node_Catalog_Entry> catalog) {
  const Node_Catalog_Entry* entry = NodeCatalog_Find(typeName, catalog);
  return entry ? entry->label : typeName;
}

// Chooses a node's icon glyph from its kind. A plain node is one of the base "Node" kind or of no
// known kind. A plain node with a script instance takes the "UI Container" row's glyph when isUI
// is set, and the "Lua Script Node" row's glyph otherwise. Other plain nodes look up the "Node"
// row. A kind missing from the map, or a registry without "Node", gets the same glyph as the
// "Empty Node" row.
std::string_view Editor_NodeIcon(const Node* node) {
  // Kind -> glyph, filled once from the catalogue; a later row naming the
  // same kind wins.
  static const absl::flat_hash_map<TypeId, std::string_view> byType = [] {
    // Runs once, on the first call, and the language makes that static initialisation thread-safe.
    // A row whose kind name the registry does not know at that moment is skipped. A kind
    // registered only after the first call never gets an entry and shows the fallback glyph.
    absl::flat_hash_map<TypeId, std::string_view> map;
    for (const Node_Catalog_Entry& entry : NODE_CATALOG) {
      // map[] assigns rather than inserting once, which is why a duplicate kind takes the later
      // row's glyph.
      if (const Node_TypeInfo* info = Node_TypeInfoByName(entry.typeName)) map[info->typeId] = entry.icon;
    }
    return map;
  }();
  // The node's kind is read at every call, so the icon follows the node's current kind; only the
  // catalogue side is cached.
  const Node_TypeInfo* info = Node_TypeInfoOf(node);
  // A node without type info counts as plain, just like the base kind. Both end up at the "Node"
  // row unless a script instance chooses first.
  const bool plain = !info || info->name == "Node";
  // The node check keeps a null node out of the member reads, and such a node goes on to the
  // "Node" row below. Only plain nodes take this branch: a plain node with a script and isUI set
  // gets the UI Container glyph, while a scripted TimerNode keeps the "Timer" row's glyph.
  if (plain && node && node->scriptInstance) return node->isUI ? "\uF2D0" : "\uF121";
  // kind is null only when the registry has no "Node" kind, and the next line then skips the map.
  const Node_TypeInfo* kind = plain ? Node_TypeInfoByName("Node") : info;
  // Looks up by registered typeId. For example, a TimerNode's info finds the glyph filled in from
  // the "Timer" row.
  const auto found = kind ? byType.find(kind->typeId) : byType.end();
  // The fallback is the same code point as the "Empty Node" row's icon, used when no row covers
  // the kind.
  return found != byType.end() ? found->second : std::string_view("\uF192");
}
