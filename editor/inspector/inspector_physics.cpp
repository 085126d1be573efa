/*
 * Draws the inspector's physics sections. Collision Shapes edits the vector that ShapeEdit_Shapes
 * returns: a table per shape with a type combo, a remove button and rows for only the fields that
 * type uses. Removal waits until the loop ends, and both adding and removing record undo first.
 * Joint Bodies resolves the joint's two body paths (an empty A meaning its parent) and offers
 * pickers that store the chosen body as a path relative to the joint.
 */
#include "editor/inspector/inspector_physics.h"

#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/shape_editor.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "editor/services/node_catalog.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/joint_node.h"
#include "engine/physics/static_body_node.h"

bool Shape_FieldShown(PhysicsShapeType type, std::string_view field) {
  using T = PhysicsShapeType;
  // Any name not listed falls through to true, so shared fields such as offset and friction show
  // for every type.
  if (field == "type") return false;
  if (field == "radius") return type == T::Circle || type == T::Capsule;
  if (field == "size") return type == T::Capsule || type == T::Box || type == T::RoundedBox;
  if (field == "cornerRadius") return type == T::RoundedBox;
  if (field == "vertexCount") return type == T::Polygon;
  if (field == "point1" || field == "point2") return type == T::Segment;
  if (field == "isLoop") return type == T::Chain;
  return true;
}

PhysicsShape Shape_New(Node* body) {
  // Starts as a 64 × 64 box but fills every other field, so a later type change in the combo finds
  // usable values. Examples are radius 20 and a segment from (-25,0) to (25,0).
  PhysicsShape shape = PhysicsShape_Default(&body->allocator, PhysicsShapeType::Box, Vector2{64, 64});
  shape.offset = Vector2{0, 0};
  shape.rotation = 0;
  shape.radius = 20;
  shape.cornerRadius = 4;
  shape.point1 = Vector2{-25, 0};
  shape.point2 = Vector2{25, 0};
  shape.friction = 0.6f;
  shape.restitution = 0.2f;
  // Shapes added to an area are sensors.
  shape.isSensor = Node_As<AreaNode>(body) != nullptr;
  shape.enableSensorEvents = true;
  shape.enableContactEvents = true;
  shape.enableHitEvents = false;
  shape.enablePreSolveEvents = false;
  return shape;
}

void Inspector_CollisionShapes(EditorState* state, Node* node) {
  std::pmr::vector<PhysicsShape>* shapes = ShapeEdit_Shapes(node);
  if (!shapes || !UI_SectionHeader("Collision Shapes", true)) return;
  // The combo index is cast to and from PhysicsShapeType, so entry i names the type whose value is
  // i.
  static const std::vector<std::string> TYPES = {"Circle", "Capsule", "Box", "Rounded Box", "Polygon", "Segment",
                                                 "Chain"};
  const bool editing = ShapeEdit_Enabled();
  if (UI_Button(std::string(ICON_DRAW_POLYGON) + (editing ? "  Stop Editing in Viewport" : "  Edit in Viewport"),
                "insp.shapes-edit", ImVec2(-1, 0)))
    ShapeEdit_Toggle(state);
  UI_Tooltip("Drag handles on the shapes in the viewport: move, rotate, resize, edit points");
  ImGui::Dummy(ImVec2(0, 2));

  // The erase waits until after the loop so that rows later in this frame keep their indices and
  // the `shape` reference stays valid.
  int removing = -1;
  for (size_t i = 0; i < shapes->size(); ++i) {
    ImGui::PushID(int(i));
    if (UI_BeginProps("##shape")) {
      UI_PropLabel(Text_Format("Shape %d", int(i + 1)));
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 34);
      bool changed = false;
      const int type = UI_Combo(Text_Format("insp.shape%d.type", int(i)), int((*shapes)[i].type), TYPES, false, &changed);
      // The combo only reports the new index; ShapeEdit_ChangeType applies it.
      if (changed) ShapeEdit_ChangeType(state, node, i, PhysicsShapeType(type));
      ImGui::SameLine(0, 4);
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
      ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
      const std::string removeId = Text_Format("insp.shape%d.remove", int(i));
      if (ImGui::Button((std::string(ICON_TRASH) + "##" + removeId).c_str(), ImVec2(26, 26))) removing = int(i);
      ImGui::PopStyleColor(3);
      Drive_Item(removeId);
      UI_Tooltip("Remove shape");
      PhysicsShape& shape = (*shapes)[i];
      // Each collected property points into this shape. property_widget edits it as a property of
      // the body node.
      for (const Node_Property& prop : Struct_CollectProperties(TypeId_Of<PhysicsShape>(), &shape, Temp_Allocator())) {
        if (!Shape_FieldShown(shape.type, prop.name)) continue;
        UI_PropLabel(pretty_name(prop.name));
        property_widget(state, node, prop, false);
      }
      ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PopID();
  }
  // Undo is recorded before the erase so that the snapshot still holds the shape.
  if (removing >= 0) {
    Editor_RecordUndo(state, "Remove shape");
    shapes->erase(shapes->begin() + removing);
  }
  if (UI_Button(std::string(ICON_PLUS) + "  Add Shape", "insp.add-shape", ImVec2(-1, 0))) {
    Editor_RecordUndo(state, "Add shape");
    shapes->push_back(Shape_New(node));
  }
}

// Area nodes are not in this list, so an area is never offered as a joint body.
bool Joint_BodyCandidate(Node* node) {
  return Node_As<StaticBodyNode>(node) || Node_As<DynamicBodyNode>(node) || Node_As<CharacterMoverNode>(node);
}

// An unresolved path with text gives "missing: <path>"; only an empty path falls back to "Parent"
// or "None".
std::string Joint_BodyPreview(const Node* resolved, std::string_view path, bool bodyA) {
  if (resolved) return std::string(resolved->name);
  if (!path.empty()) return "missing: " + std::string(path);
  return bodyA ? "Parent" : "None";
}

namespace {

// The body picker of one side of a joint.
void pick(EditorState* state, JointNode* joint, bool bodyA, Node* resolved, const char* id) {
  const std::string_view path = bodyA ? joint->bodyA : joint->bodyB;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  if (ImGui::BeginCombo((std::string("##") + id).c_str(), Joint_BodyPreview(resolved, path, bodyA).c_str())) {
    static const std::vector<Node*> none;
    NodeManager* manager = state->scene ? state->scene->manager : nullptr;
    // Without a scene manager, the loop runs over an empty static list.
    for (Node* candidate : manager ? manager->nodes : none) {
      if (candidate == nullptr || candidate->transient || !Joint_BodyCandidate(candidate)) continue;
      const std::string label = std::string(Editor_NodeIcon(candidate)) + "  " + std::string(candidate->name) +
                                Text_Format("##%p", static_cast<void*>(candidate));
      if (ImGui::Selectable(label.c_str(), candidate == resolved)) {
        Editor_RecordUndo(state, "Joint body");
        // The picked side gets a path relative to the joint, the other side keeps its stored text,
        // and both go to JointNode_SetBodies together.
        const std::string chosen(Node_RelativePath(joint, candidate, Temp_Allocator()));
        const std::string a = bodyA ? chosen : std::string(joint->bodyA);
        const std::string b = bodyA ? std::string(joint->bodyB) : chosen;
        JointNode_SetBodies(joint, a, b);
      }
      Drive_Item("pick:" + std::string(candidate->name));
    }
    ImGui::EndCombo();
  }
  Drive_Item(id);
}

}  // namespace

void Inspector_JointBodies(EditorState* state, Node* node) {
  auto* joint = Node_As<JointNode>(node);
  if (!joint || !UI_SectionHeader("Joint Bodies", true) || !UI_BeginProps("##jointbodies")) return;
  NodeManager* manager = state->scene ? state->scene->manager : nullptr;
  // An empty bodyA means the joint's parent; an empty bodyB resolves to nothing.
  Node* a = joint->bodyA.empty() ? joint->parent : Node_ResolvePath(manager, joint, joint->bodyA);
  Node* b = joint->bodyB.empty() ? nullptr : Node_ResolvePath(manager, joint, joint->bodyB);
  UI_PropLabel("Body A");
  pick(state, joint, true, a, "insp.joint.a");
  UI_Tooltip("Static, dynamic or character body (default: the joint's parent)");
  UI_PropLabel("Body B");
  pick(state, joint, false, b, "insp.joint.b");
  // The warning also shows when a path is set but leads nowhere, because only the resolved nodes
  // are checked.
  if (!a || !b) {
    UI_PropLabel("");
    ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
    ImGui::TextWrapped("%s  Pick two bodies; the joint is made when both exist (while simulating or playing).", ICON_TRIANGLE_EXCLAMATION);
    ImGui::PopStyleColor();
  }
  ImGui::EndTable();
}
