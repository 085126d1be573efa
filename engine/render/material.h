#pragma once
// A node's material: the shader it is drawn with, the blend mode and the
// values of the shader's parameters. It lives in the node's own memory.
// (raylib already owns the name Material.)

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "engine/base/reflect.h"

struct Node;

// The numbers equal raylib's blend modes and go to BeginBlendMode unchanged.
enum class Material_Blend : int64_t { Alpha, Additive, Multiply, AddColors, SubtractColors, Premultiplied };
TOVEK_DECLARE_TYPE(Material_Blend);

struct Material_Param {
  std::string_view name;  // the uniform name
  float value[4] = {};    // a float uses the first component, a vec2 two, ...
  std::string_view texture;  // asset path bound to a sampler2D; empty otherwise
};

struct Node_Material {
  explicit Node_Material(std::pmr::memory_resource* memory) : params(memory) {}
  std::string_view shader;  // "builtin:..." or a project path; empty: no shader
  Material_Blend blend = Material_Blend::Alpha;
  std::pmr::vector<Material_Param> params;  // unique names, in order of first setting
};

// The node's material, or nil.
Node_Material* Node_GetMaterial(Node* node);
// The node's material, made in the node's memory when it has none.
Node_Material* Material_Ensure(Node* node);
// Stores a copy of the shader path in the node's material (made when missing).
void Material_SetShader(Node* node, std::string_view shader);
// Sets the named parameter, appending it when missing; an empty texture text
// means a value parameter.
void Material_SetParam(Node* node, std::string_view name, std::string_view texture, float x, float y, float z, float w);
// Exact blend names ("alpha", "additive", ...); anything else gives Alpha.
Material_Blend Material_BlendParse(std::string_view name);
