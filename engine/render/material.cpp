/*
 * Shader materials for nodes. Fragment shader sources are read from built-ins, project assets or
 * plain files. Each path's source is parsed once into a cached entry listing its uniform
 * declarations, and it is compiled when a window first needs it. Each node keeps a material in its
 * arena holding a shader path, named values and a blend mode. Material_Begin resolves the shader,
 * sends each uniform (automatic, node value or declared default) and starts the blend mode, and
 * Material_End ends them. Shader_CheckForChanges drops entries whose file changed, at most every
 * half second, so the next lookup reads the file again.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>

#include "engine/base/numbers.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/osx/files.h"
#include "engine/project/asset_manager.h"
#include "engine/project/project_apply.h"
#include "engine/render/render_target.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/services.h"
#include "engine/base/text_case.h"

// The member order must match BLEND_NAMES, because Material_BlendParse casts a name's position
// directly to this enum.
TOVEK_ENUM(Material_Blend, TOVEK_MEMBER(Material_Blend, Alpha), TOVEK_MEMBER(Material_Blend, Additive),
           TOVEK_MEMBER(Material_Blend, Multiply), TOVEK_MEMBER(Material_Blend, AddColors),
           TOVEK_MEMBER(Material_Blend, SubtractColors), TOVEK_MEMBER(Material_Blend, Premultiplied))

namespace {

// Shader paths and material texture paths to what was made of them; both
// live until Shader_UnloadAll.
std::unordered_map<std::string, Shader_Entry*> shaderCache;
// Keyed by the unresolved path. Entries are only removed in Shader_UnloadAll.
std::unordered_map<std::string, SharedTexture*> materialTextures;
// Until the first check runs, shaderChecked is false, so that first call always scans regardless
// of the clock.
int64_t lastShaderCheck = 0;
bool shaderChecked = false;

// Half a second in nanoseconds: the shortest gap between two file scans.
constexpr int64_t SHADER_CHECK_INTERVAL_NS = 500'000'000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Runs of blanks count as one separator and leading or trailing blanks give no empty words: "  a
// b " gives {"a", "b"}.
std::vector<std::string_view> blank_separated_words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool read_number(std::string_view word, float* out) {
  // from_chars rejects a leading '+', so it is removed first.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  float value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must parse: "1.5x" fails and leaves `*out` unchanged.
  if (error != std::errc() || end != word.data() + word.size()) return false;
  *out = value;
  return true;
}

// An exact, case-sensitive match. "bool" maps to ParamInt, and any other type gives false.
bool kind_of(std::string_view type, Shader_Param_Kind* kind) {
  static constexpr struct {
    std::string_view word;
    Shader_Param_Kind kind;
  } TYPES[] = {{"float", Shader_Param_Kind::ParamFloat},  {"vec2", Shader_Param_Kind::ParamVec2},
               {"vec3", Shader_Param_Kind::ParamVec3},    {"vec4", Shader_Param_Kind::ParamVec4},
               {"int", Shader_Param_Kind::ParamInt},      {"bool", Shader_Param_Kind::ParamInt},
               {"sampler2D", Shader_Param_Kind::ParamSampler2D}};
  for (const auto& t : TYPES) {
    if (t.word == type) {
      *kind = t.kind;
      return true;
    }
  }
  return false;
}

// Reads the words after `//` on a uniform line. For example, "range 0 10 default 0.5" sets the
// range to {0, 10} and default[0] to 0.5.
void read_annotation(std::string_view annotation, Shader_Param* param) {
  std::vector<std::string_view> w = blank_separated_words(annotation);
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == "color") {
      param->isColor = true;
    } else if (w[i] == "range" && i + 2 < w.size()) {
      // The two words after "range" are used as its bounds and skipped.
      read_number(w[i + 1], &param->range[0]);
      read_number(w[i + 2], &param->range[1]);
      param->hasRange = true;
      i += 2;
    } else if (w[i] == "default" && i + 1 < w.size()) {
      // Up to four numbers follow "default". The list stops at the first word that is not a
      // number, and that word is examined next as a keyword.
      for (int k = 0; k < 4 && i + 1 < w.size(); ++k) {
        if (!read_number(w[i + 1], &param->defaultValue[k])) break;
        ++i;
      }
    }
  }
  // A color with no "default" anywhere in its annotation defaults to 1 on all four components.
  if (param->isColor && annotation.find("default") == std::string_view::npos) {
    for (float& v : param->defaultValue) v = 1;
  }
}

// Compiles the entry on its first use with a window; false when it fails.
bool shader_ensure_loaded(Shader_Entry* entry) {
  if (entry->loaded) return true;
  // A failure is remembered, so a shader that does not compile is not tried again until its entry
  // is dropped.
  if (entry->failed) return false;
  if (!entry->shader.LoadFragment(entry->source.c_str())) {
    entry->failed = true;
    std::fprintf(stderr, "[Material] Shader failed to compile\n");
    return false;
  }
  entry->loaded = true;
  // Uniform locations are cached once after compiling. raylib gives −1 for a name the shader does
  // not use, and Material_Begin skips those names.
  for (const Shader_Param& p : entry->params) entry->locations[p.name] = GetShaderLocation(entry->shader.Get(), p.name.c_str());
  return true;
}

SharedTexture* material_texture(GameContext* ctx, std::string_view path) {
  auto found = materialTextures.find(std::string(path));
  // Only successful loads are cached, so a missing texture is requested again on every call.
  if (found != materialTextures.end()) return found->second;
  ResourceManager* resources = &ctx->game->resourceManager;
  if (!resources->loadTexture) return nullptr;
  SharedTexture* texture = nullptr;
  if (!resources->loadTexture(resources, Project_ResolveAssetPath(ctx, path), &texture) || !texture) return nullptr;
  materialTextures.emplace(std::string(path), texture);
  return texture;
}

const Material_Param* find_param(const Node_Material* material, std::string_view name) {
  for (const Material_Param& p : material->params) {
    // The first parameter with the name wins. Material_SetParam never adds a second one.
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace

Node_Material* Node_GetMaterial(Node* node) {
  return node ? node->material : nullptr;
}

Node_Material* Node_EnsureMaterial(Node* node) {
  if (!node) return nullptr;
  if (node->material) return Node_GetMaterial(node);
  // Placed in the node's arena, so the material and its lists use the node's allocator. A failed
  // allocation gives null and callers skip their work.
  void* memory = Node_Alloc(node, sizeof(Node_Material), alignof(Node_Material));
  if (!memory) return nullptr;
  // Never destroyed: the material and its list go with the node's arena.
  auto* material = new (memory) Node_Material(&node->allocator);
  node->material = material;
  return material;
}

void Material_SetShader(Node* node, std::string_view shader) {
  Node_Material* material = Node_EnsureMaterial(node);
  if (material) material->shader = Node_CopyString(node, shader);
}

void Material_SetParam(Node* node, std::string_view name, std::string_view texture, float x, float y, float z,
                       float w) {
  Node_Material* material = Node_EnsureMaterial(node);
  if (!material) return;
  // The const_cast is needed because find_param returns a const pointer into the node's own list.
  auto* param = const_cast<Material_Param*>(find_param(material, name));
  try {
    if (!param) {
      material->params.push_back(Material_Param{Node_CopyString(node, name), {}, {}});
      // The pointer is taken after push_back, so a reallocation cannot leave it dangling.
      param = &material->params.back();
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  param->value[0] = x;
  param->value[1] = y;
  param->value[2] = z;
  param->value[3] = w;
  // An empty texture keeps any earlier texture path. A numeric set on a parameter that already has
  // a texture does not clear it.
  if (!texture.empty()) param->texture = Node_CopyString(node, texture);
}

bool Material_GetParam(Node* node, std::string_view name, GameContext* ctx, float out[4], std::string_view* texture) {
  // The outputs are zeroed first, so a false result leaves zeros and an empty texture.
  for (int i = 0; i < 4; ++i) out[i] = 0;
  if (texture) *texture = {};
  Node_Material* material = Node_GetMaterial(node);
  if (!material) return false;
  // A value set on the node takes precedence over the shader's declared default.
  if (const Material_Param* p = find_param(material, name)) {
    for (int i = 0; i < 4; ++i) out[i] = p->value[i];
    if (texture) *texture = p->texture;
    return true;
  }
  // Finding a default may read and parse the shader file. A path with no entry or no matching
  // uniform gives false.
  Shader_Entry* entry = shader_entry(material->shader, ctx);
  if (!entry) return false;
  for (const Shader_Param& p : entry->params) {
    if (p.name != name) continue;
    for (int i = 0; i < 4; ++i) out[i] = p.defaultValue[i];
    return true;
  }
  return false;
}

namespace {
constexpr std::string_view BLEND_NAMES[] = {"alpha", "additive", "multiply", "add_colors", "subtract_colors",
                                            "premultiplied"};
}  // namespace

Material_Blend Material_BlendParse(std::string_view name) {
  for (size_t i = 0; i < std::size(BLEND_NAMES); ++i) {
    // The position in BLEND_NAMES is the enum value. An unknown name gives Alpha.
    if (name == BLEND_NAMES[i]) return (Material_Blend)i;
  }
  return Material_Blend::Alpha;
}

std::string_view Material_BlendName(Material_Blend blend) {
  const auto index = (uint64_t)blend;
  // A value outside the table is named "alpha".
  return index < std::size(BLEND_NAMES) ? BLEND_NAMES[index] : BLEND_NAMES[0];
}

bool Material_Begin(Node* node, GameContext* ctx) {
  Node_Material* material = Node_GetMaterial(node);
  // Nothing happens without a material or an open window. The return value tells the caller
  // whether Material_End is needed.
  if (!material || !IsWindowReady()) return false;
  bool began = false;
  Shader_Entry* entry = shader_entry(material->shader, ctx);
  if (entry && !entry->failed && shader_ensure_loaded(entry)) {
    BeginShaderMode(entry->shader.Get());
    for (const Shader_Param& p : entry->params) {
      auto location = entry->locations.find(p.name);
      if (location == entry->locations.end() || location->second < 0) continue;
      int loc = location->second;
      // Each uniform starts from its declared default.
      float value[4] = {p.defaultValue[0], p.defaultValue[1], p.defaultValue[2], p.defaultValue[3]};
      std::string_view texture;
      if (p.automatic) {
        if (p.name == "resolution") {
          // The picture being drawn: a texture target (a game canvas fitted
          // into its window, a post effect's pass) or else the screen.
          const Render_OuterTarget target = Render_SaveTarget();
          // The size of the picture currently being drawn, read from the current render target.
          value[0] = (float)target.width;
          value[1] = (float)target.height;
        } else {
          // Any other automatic uniform is "time", which is seconds since the window opened.
          value[0] = (float)GetTime();
        }
      } else if (const Material_Param* set = find_param(material, p.name)) {
        for (int i = 0; i < 4; ++i) value[i] = set->value[i];
        texture = set->texture;
      }
      switch (p.kind) {
        case Shader_Param_Kind::ParamFloat:
        case Shader_Param_Kind::ParamVec2:
        case Shader_Param_Kind::ParamVec3:
        // The kind's numeric value is passed as raylib's uniform type, so ParamFloat to ParamVec4
        // must keep the values of SHADER_UNIFORM_FLOAT to SHADER_UNIFORM_VEC4.
        case Shader_Param_Kind::ParamVec4: SetShaderValue(entry->shader.Get(), loc, value, (int)p.kind); break;
        case Shader_Param_Kind::ParamInt: {
          // Sent as an int, with the float saturated to the 32-bit range.
          int whole = Float_ToInt32Saturated(value[0]);
          SetShaderValue(entry->shader.Get(), loc, &whole, SHADER_UNIFORM_INT);
          break;
        }
        case Shader_Param_Kind::ParamSampler2D: {
          // A sampler needs a context with a game and a texture path. Without them no texture is
          // bound.
          if (!ctx || !ctx->game || texture.empty()) break;
          if (SharedTexture* t = material_texture(ctx, texture)) SetShaderValueTexture(entry->shader.Get(), loc, t->gpu);
          break;
        }
      }
    }
    began = true;
  }
  // Alpha is the default blend, so no blend mode is begun for it. Without a shader the result is
  // then false.
  if (material->blend == Material_Blend::Alpha) return began;
  BeginBlendMode((int)material->blend);
  return true;
}

void Material_End(Node* node) {
  Node_Material* material = Node_GetMaterial(node);
  if (!material) return;
  // Ends in the reverse order of Material_Begin: blend mode first, then shader mode.
  if (material->blend != Material_Blend::Alpha) EndBlendMode();
  if (!material->shader.empty()) EndShaderMode();
}

std::vector<Shader_Param> Shader_ParseUniforms(std::string_view source) {
  // Uniforms that raylib sets itself are never listed as parameters.
  static constexpr std::string_view RAYLIB_OWN[] = {"texture0", "colDiffuse", "mvp",      "matModel",
                                                    "matView",  "matProjection", "matNormal"};
  std::vector<Shader_Param> params;
  while (!source.empty()) {
    size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Text_Trim(line);
    // Only lines that begin with "uniform " after trimming are read. A line split across several
    // lines is not recognised.
    if (line.size() < 8 || line.substr(0, 8) != "uniform ") continue;
    std::string_view declaration = line, annotation;
    size_t comment = line.find("//");
    if (comment != std::string_view::npos) {
      declaration = Text_Trim(line.substr(0, comment));
      // Text after `//` is the annotation that read_annotation interprets.
      annotation = Text_Trim(line.substr(comment + 2));
    }
    declaration = Text_Trim(declaration);
    if (!declaration.empty() && declaration.back() == ';') declaration.remove_suffix(1);
    std::vector<std::string_view> w = blank_separated_words(declaration);
    if (w.size() < 3) continue;
    // w[0] is "uniform". For example, "uniform vec4 tint; // color" gives kind vec4, name "tint"
    // (the trailing ';' was removed from the declaration) and defaults of 1.
    std::string_view type = w[1], name = w[2];
    if (std::find(std::begin(RAYLIB_OWN), std::end(RAYLIB_OWN), name) != std::end(RAYLIB_OWN)) continue;
    Shader_Param param;
    // A type kind_of does not know is skipped.
    if (!kind_of(type, &param.kind)) continue;
    param.name = std::string(name);
    // Only a float named "time" or a vec2 named "resolution" is filled in automatically. Either
    // name with another type is an ordinary parameter.
    param.automatic = (name == "time" && param.kind == Shader_Param_Kind::ParamFloat) ||
                      (name == "resolution" && param.kind == Shader_Param_Kind::ParamVec2);
    read_annotation(annotation, &param);
    params.push_back(std::move(param));
  }
  return params;
}

Shader_Entry* shader_entry(std::string_view path, GameContext* ctx) {
  if (path.empty()) return nullptr;
  std::string key(path);
  auto found = shaderCache.find(key);
  // Failed entries are cached too, so a missing file is not read again until a change check drops
  // it.
  if (found != shaderCache.end()) return found->second;
  auto* entry = new Shader_Entry();
  std::string source;
  bool read = false;
  std::string_view builtin = Shader_BuiltinSource(path);
  // A built-in source takes precedence and sets no path, so Shader_CheckForChanges never drops it.
  if (!builtin.empty()) {
    source = std::string(builtin);
    read = true;
  } else if (ctx && ctx->game) {
    AssetManager* assets = &ctx->game->assetManager;
    read = AssetManager_ReadFileBytes(assets, path, &source);
    // The path used for change checks is joined with the project directory, while the file is read
    // through the asset manager.
    entry->path = assets->projectDir.empty() ? key : Path_Join(assets->projectDir, key);
  } else {
    read = File_ReadAll(key, &source);
    entry->path = key;
  }
  if (!entry->path.empty()) entry->modTime = File_ModTime(entry->path);
  if (!read || source.empty()) {
    entry->failed = true;
  } else {
    entry->params = Shader_ParseUniforms(source);
    entry->source = std::move(source);
  }
  // The entry is owned by the cache until it is dropped or unloaded.
  shaderCache.emplace(std::move(key), entry);
  return entry;
}

void shader_release(Shader_Entry* entry) {
  if (!entry) return;
  delete entry;  // its shader with it
}

int Shader_CheckForChanges() {
  int64_t now = Time_MonotonicNs();
  // The scan runs at most once per interval, and calls in between return 0.
  if (shaderChecked && now - lastShaderCheck < SHADER_CHECK_INTERVAL_NS) return 0;
  shaderChecked = true;
  lastShaderCheck = now;
  int dropped = 0;
  for (auto it = shaderCache.begin(); it != shaderCache.end();) {
    Shader_Entry* entry = it->second;
    // A file that cannot be examined keeps its entry.
    if (!entry->path.empty() && Path_Exists(entry->path) &&
        File_ModTimeChanged(entry->modTime, File_ModTime(entry->path))) {
      // The entry is erased from the map before it is deleted, so the map never holds a freed
      // pointer.
      it = shaderCache.erase(it);
      shader_release(entry);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

void Shader_UnloadAll() {
  // The texture map is cleared without releasing the textures it points to.
  materialTextures.clear();
  for (auto& [path, entry] : shaderCache) shader_release(entry);
  shaderCache.clear();
  // The throttle is reset so the next change check scans immediately.
  lastShaderCheck = 0;
  shaderChecked = false;
}

// Registers the materials service: shutdown unloads everything, reload runs the change check, and
// the begin and end hooks wrap node drawing.
const Engine_Service MATERIALS_SERVICE{
    .name = "materials",
    .shutdown = [](Game*) { Shader_UnloadAll(); },
    .reload = [](Game*) { Shader_CheckForChanges(); },
    .beginMaterial = Material_Begin,
    .endMaterial = Material_End,
};
