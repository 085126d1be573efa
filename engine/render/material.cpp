#include "engine/render/material.h"

#include <new>

#include "engine/core/node.h"

TOVEK_ENUM(Material_Blend, TOVEK_MEMBER(Material_Blend, Alpha), TOVEK_MEMBER(Material_Blend, Additive),
           TOVEK_MEMBER(Material_Blend, Multiply), TOVEK_MEMBER(Material_Blend, AddColors),
           TOVEK_MEMBER(Material_Blend, SubtractColors), TOVEK_MEMBER(Material_Blend, Premultiplied))

Node_Material* Node_GetMaterial(Node* node) {
  return node ? node->material : nullptr;
}

Node_Material* Material_Ensure(Node* node) {
  if (!node) return nullptr;
  if (node->material) return Node_GetMaterial(node);
  void* memory = Node_Alloc(node, sizeof(Node_Material), alignof(Node_Material));
  if (!memory) return nullptr;
  // Never destroyed: the material and its list go with the node's arena.
  auto* material = new (memory) Node_Material(&node->allocator);
  node->material = material;
  return material;
}

void Material_SetShader(Node* node, std::string_view shader) {
  Node_Material* material = Material_Ensure(node);
  if (material) material->shader = Node_CopyString(node, shader);
}

void Material_SetParam(Node* node, std::string_view name, std::string_view texture, float x, float y, float z,
                       float w) {
  Node_Material* material = Material_Ensure(node);
  if (!material) return;
  Material_Param* param = nullptr;
  for (Material_Param& p : material->params) {
    if (p.name == name) {
      param = &p;
      break;
    }
  }
  try {
    if (!param) {
      material->params.push_back(Material_Param{Node_CopyString(node, name), {}, {}});
      param = &material->params.back();
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  param->value[0] = x;
  param->value[1] = y;
  param->value[2] = z;
  param->value[3] = w;
  param->texture = texture.empty() ? std::string_view() : Node_CopyString(node, texture);
}

Material_Blend Material_BlendParse(std::string_view name) {
  static constexpr std::string_view NAMES[] = {"alpha", "additive", "multiply", "add_colors", "subtract_colors",
                                               "premultiplied"};
  for (size_t i = 0; i < std::size(NAMES); ++i) {
    if (name == NAMES[i]) return (Material_Blend)i;
  }
  return Material_Blend::Alpha;
}
