#include "engine/resources/owned_shader.h"

#include <rlgl.h>

bool Owned_Shader::LoadFragment(const char* fragment) { return Load(nullptr, fragment); }

bool Owned_Shader::Load(const char* vertex, const char* fragment) {
  Reset();
  shader_ = LoadShaderFromMemory(vertex, fragment);
  if (!IsShaderValid(shader_)) Reset();
  return Valid();
}

void Owned_Shader::Reset() {
  if (shader_.id != 0 && shader_.id == rlGetShaderIdDefault()) {
    // A program that failed to link stands in as raylib's default shader,
    // whose program and table raylib keeps.
    shader_ = Shader{};
    return;
  }
  if (shader_.id != 0 && IsWindowReady()) {
    UnloadShader(shader_);
    shader_.locs = nullptr;
  }
  if (shader_.locs) MemFree(shader_.locs);
  shader_ = Shader{};
}
