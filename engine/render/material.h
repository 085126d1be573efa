#pragma once
// A node's material: the shader it is drawn with, the blend mode and the
// values of the shader's parameters. It lives in the node's own memory.
// (raylib already owns the name Material.)
//
// Shaders are compiled once per path into a process-wide cache; their
// `uniform` lines are scanned for the parameters editors show.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <raylib.h>

#include "engine/base/reflect.h"
#include "engine/resources/owned_shader.h"

struct Node;
struct GameContext;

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

// The first five equal raylib's uniform types (SHADER_UNIFORM_FLOAT ... _INT).
enum class Shader_Param_Kind : int64_t { ParamFloat, ParamVec2, ParamVec3, ParamVec4, ParamInt, ParamSampler2D };

// One `uniform` a shader declares, with the hints of its "//" annotation.
struct Shader_Param {
  std::string name;
  Shader_Param_Kind kind = Shader_Param_Kind::ParamFloat;
  bool isColor = false;
  bool hasRange = false;
  float range[2] = {0, 0};
  float defaultValue[4] = {0, 0, 0, 0};
  bool automatic = false;  // "time" (float) and "resolution" (vec2): set by the engine each draw
};

// One cached shader path.
struct Shader_Entry {
  Owned_Shader shader;
  bool loaded = false;  // compiled
  bool failed = false;  // unreadable, empty or not compiling: never drawn with
  std::string source;
  std::vector<Shader_Param> params;  // in source order
  std::unordered_map<std::string, int> locations;
  int64_t modTime = 0;  // of the file when the entry was made; 0 for built-ins
  std::string path;     // the file examined for changes; empty for built-ins
};

// The node's material, or nil.
Node_Material* Node_GetMaterial(Node* node);
// The node's material, made in the node's memory when it has none.
Node_Material* Node_EnsureMaterial(Node* node);
inline Node_Material* Material_Ensure(Node* node) { return Node_EnsureMaterial(node); }
// Stores a copy of the shader path in the node's material (made when missing).
void Material_SetShader(Node* node, std::string_view shader);
// Sets the named parameter, appending it when missing. An empty texture keeps
// the parameter's texture.
void Material_SetParam(Node* node, std::string_view name, std::string_view texture, float x, float y, float z, float w);
// The value of a parameter: set on the material, else the shader's declared
// default (empty texture). False, with zeros, when neither exists.
bool Material_GetParam(Node* node, std::string_view name, GameContext* ctx, float out[4],
                       std::string_view* texture = nullptr);
// Exact blend names ("alpha", "additive", ...); anything else gives Alpha.
Material_Blend Material_BlendParse(std::string_view name);
// The name of a blend mode; "alpha" for a value of no mode.
std::string_view Material_BlendName(Material_Blend blend);

// Begins the node's shader and blend mode; true when something was begun and
// Material_End must follow the drawing. Nothing without a window.
bool Material_Begin(Node* node, GameContext* ctx);
void Material_End(Node* node);

// The uniforms a fragment shader declares, in source order.
std::vector<Shader_Param> Shader_ParseUniforms(std::string_view source);
// The source of a built-in shader ("builtin:flash", ...); empty for any other name.
std::string_view Shader_BuiltinSource(std::string_view name);
// The ten built-in names, in table order.
const std::vector<std::string_view>& Shader_BuiltinNames();

// The cache entry of a shader path (made, read and scanned on first request;
// not compiled); nil for an empty path. Failed entries are returned too.
Shader_Entry* shader_entry(std::string_view path, GameContext* ctx);
void shader_release(Shader_Entry* entry);
// Drops the entries whose file changed (at most once per 0.5 s); the count.
int Shader_CheckForChanges();
// Releases every cached shader and forgets the material textures.
void Shader_UnloadAll();
