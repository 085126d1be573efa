#include "engine/render/sprite_shader.h"

#include <rlgl.h>

#include "engine/core/services.h"
#include "engine/resources/owned_shader.h"

namespace {

// raylib's default vertex and fragment shaders (GLSL 330) with the colour
// product moved into the vertex stage: colDiffuse is uniform over a draw, so
// the product is the same at every pixel.
constexpr const char* VERTEX = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
out vec2 fragTexCoord;
out vec4 fragColor;
uniform mat4 mvp;
uniform vec4 colDiffuse;
void main() {
  fragTexCoord = vertexTexCoord;
  fragColor = vertexColor * colDiffuse;
  gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

constexpr const char* FRAGMENT = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
void main() {
  finalColor = texture(texture0, fragTexCoord) * fragColor;
}
)";

struct Sprite_Shader {
  Owned_Shader shader;
  bool failed = false;  // compiled once without success: not tried again
  bool inUse = false;   // between SpriteShader_Begin and SpriteShader_End
};
Sprite_Shader sprite;

}  // namespace

bool SpriteShader_Begin() {
  if (!IsWindowReady() || sprite.failed) return false;
  if (!sprite.shader.Valid() && !sprite.shader.Load(VERTEX, FRAGMENT)) {
    sprite.failed = true;
    return false;
  }
  const Shader& s = sprite.shader.Get();
  rlSetShader(s.id, s.locs);
  sprite.inUse = true;
  return true;
}

void SpriteShader_Keep() {
  if (!sprite.inUse) return;
  const Shader& s = sprite.shader.Get();
  rlSetShader(s.id, s.locs);  // raylib does nothing when it is current
}

void SpriteShader_End() {
  if (!sprite.inUse) return;
  sprite.inUse = false;
  rlSetShader(rlGetShaderIdDefault(), rlGetShaderLocsDefault());
}

const Shader& SpriteShader_Get() { return sprite.shader.Get(); }

// The program belongs to the window's GL context: released with the game,
// while the window is still open, and compiled again by the next game.
const Engine_Service SPRITE_SHADER_SERVICE{
    .name = "sprite shader",
    .shutdown = [](Game*) { sprite = Sprite_Shader{}; },
};
