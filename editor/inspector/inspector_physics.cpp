#include "editor/inspector/inspector_physics.h"

#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_icons.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/shape_editor.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/physics/area_node.h"

bool Shape_FieldShown(PhysicsShapeType type, std::string_view field) {
  using T = PhysicsShapeType;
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
  PhysicsShape shape = PhysicsShape_Default(&body->allocator, PhysicsShapeType::Box, Vector2{64, 64});
  shape.offset = Vector2{0, 0};
  shape.rotation = 0;
  shape.radius = 20;
  shape.cornerRadius = 4;
  shape.point1 = Vector2{-25, 0};
  shape.point2 = Vector2{25, 0};
  shape.friction = 0.6f;
  shape.restitution = 0.2f;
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
  static const std::vector<std::string> TYPES = {"Circle", "Capsule", "Box", "Rounded Box", "Polygon", "Segment",
                                                 "Chain"};
  const bool editing = ShapeEdit_Enabled();
  if (UI_Button(std::string(ICON_DRAW_POLYGON) + (editing ? "  Stop Editing in Viewport" : "  Edit in Viewport"),
                "insp.shapes-edit", ImVec2(-1, 0)))
    ShapeEdit_Toggle(state);
  UI_Tooltip("Drag handles on the shapes in the viewport: move, rotate, resize, edit points");
  ImGui::Dummy(ImVec2(0, 2));

  int removing = -1;
  for (size_t i = 0; i < shapes->size(); ++i) {
    ImGui::PushID(int(i));
    if (UI_BeginProps("##shape")) {
      UI_PropLabel(Text_Format("Shape %d", int(i + 1)));
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 34);
      bool changed = false;
      const int type = UI_Combo(Text_Format("insp.shape%d.type", int(i)), int((*shapes)[i].type), TYPES, false, &changed);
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
  if (removing >= 0) {
    Editor_RecordUndo(state, "Remove shape");
    shapes->erase(shapes->begin() + removing);
  }
  if (UI_Button(std::string(ICON_PLUS) + "  Add Shape", "insp.add-shape", ImVec2(-1, 0))) {
    Editor_RecordUndo(state, "Add shape");
    shapes->push_back(Shape_New(node));
  }
}
