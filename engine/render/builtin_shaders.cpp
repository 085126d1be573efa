// The fragment shaders that come with the engine, picked by "builtin:" names.
// Their parameters are annotated `uniform` lines like any project shader's.
#include <vector>

#include "engine/render/material.h"

namespace {

// GLSL 330 header shared by every shader: the inputs and uniforms raylib's default vertex stage
// and draw calls supply.
#define PREAMBLE                 \
  "#version 330\n"               \
  "in vec2 fragTexCoord;\n"      \
  "in vec4 fragColor;\n"         \
  "uniform sampler2D texture0;\n" \
  "uniform vec4 colDiffuse;\n"   \
  "out vec4 finalColor;\n"

// The texel tinted by material and vertex colour; shaders that sample at shifted coordinates build
// their own instead.
#define BASE "  vec4 c = texture(texture0, fragTexCoord) * colDiffuse * fragColor;\n"

// The trailing "range", "color" and "default" notes on uniform lines are the annotations
// parameters are read from. Mixing only rgb keeps the alpha, so transparent pixels stay
// transparent.
constexpr const char* FLASH = PREAMBLE
    "uniform vec4 flash_color; // color default 1 1 1 1\n"
    "uniform float amount; // range 0 1 default 0.8\n"
    "void main() {\n" BASE
    "  finalColor = vec4(mix(c.rgb, flash_color.rgb, amount), c.a);\n"
    "}\n";

// px turns width into texture coordinates: width 1.5 on a 64-texel texture gives about 0.023. The
// edge is the largest alpha of four neighbours minus the pixel's own, so it only appears where a
// transparent pixel borders an opaque one.
constexpr const char* OUTLINE = PREAMBLE
    "uniform vec4 outline_color; // color default 1 1 1 1\n"
    "uniform float width; // range 0 8 default 1.5\n"
    "void main() {\n" BASE
    "  vec2 px = width / vec2(textureSize(texture0, 0));\n"
    "  vec2 uv = fragTexCoord;\n"
    "  float a = max(max(texture(texture0, uv + vec2(px.x, 0.0)).a, texture(texture0, uv - vec2(px.x, 0.0)).a),\n"
    "                max(texture(texture0, uv + vec2(0.0, px.y)).a, texture(texture0, uv - vec2(0.0, px.y)).a));\n"
    "  float edge = clamp(a - c.a, 0.0, 1.0) * outline_color.a;\n"
    "  vec4 result = mix(c, vec4(outline_color.rgb, 1.0), edge * (1.0 - c.a));\n"
    "  result.a = max(c.a, edge);\n"
    "  finalColor = result;\n"
    "}\n";

// Pixels whose noise falls below threshold are discarded, and a band of edge_width above it takes
// edge_color; step(0.0001, threshold) removes that band at threshold 0 so nothing is tinted.
constexpr const char* DISSOLVE = PREAMBLE
    "uniform float threshold; // range 0 1 default 0.3\n"
    "uniform float edge_width; // range 0 0.3 default 0.05\n"
    "uniform vec4 edge_color; // color default 1 0.5 0.1 1\n"
    "float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }\n"
    "float noise(vec2 p) {\n"
    "  vec2 i = floor(p);\n"
    "  vec2 f = fract(p);\n"
    "  vec2 u = f * f * (3.0 - 2.0 * f);\n"
    "  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x),\n"
    "             mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);\n"
    "}\n"
    "void main() {\n" BASE
    "  float n = noise(fragTexCoord * 12.0);\n"
    "  if (n < threshold) discard;\n"
    "  float e = 1.0 - smoothstep(0.0, edge_width, n - threshold);\n"
    "  finalColor = vec4(mix(c.rgb, edge_color.rgb, e * step(0.0001, threshold)), c.a);\n"
    "}\n";

// Gray is a weighted sum of the channels, blended in by amount, with alpha kept.
constexpr const char* GRAYSCALE = PREAMBLE
    "uniform float amount; // range 0 1 default 1\n"
    "void main() {\n" BASE
    "  float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
    "  finalColor = vec4(mix(c.rgb, vec3(g), amount), c.a);\n"
    "}\n";

// Rows shift sideways by a sine of their height and time, scaled by amplitude.
constexpr const char* WAVE = PREAMBLE
    "uniform float time;\n"
    "uniform float amplitude; // range 0 0.1 default 0.02\n"
    "uniform float frequency; // range 0 40 default 12\n"
    "uniform float speed; // range 0 10 default 3\n"
    "void main() {\n"
    "  vec2 uv = fragTexCoord;\n"
    "  uv.x += sin(uv.y * frequency + time * speed) * amplitude;\n"
    "  finalColor = texture(texture0, uv) * colDiffuse * fragColor;\n"
    "}\n";

constexpr const char* VIGNETTE = PREAMBLE
    "uniform float strength; // range 0 2 default 0.8\n"
    "uniform float radius; // range 0.2 1.5 default 0.75\n"
    "uniform vec4 tint; // color default 0 0 0 1\n"
    "void main() {\n" BASE
    "  float d = distance(fragTexCoord, vec2(0.5)) * 1.414;\n"
    "  float v = smoothstep(radius, radius - 0.45, d);\n"
    "  finalColor = vec4(mix(tint.rgb, c.rgb, mix(1.0, v, clamp(strength, 0.0, 1.0))), c.a);\n"
    "}\n";

// Coordinates are bent outward in the −1..1 range; points pushed past the edges draw black. The
// scanline sine makes one dark-light cycle every two rows of resolution, and the output is always
// opaque.
constexpr const char* CRT = PREAMBLE
    "uniform float time;\n"
    "uniform vec2 resolution;\n"
    "uniform float curvature; // range 0 0.3 default 0.08\n"
    "uniform float scanlines; // range 0 1 default 0.35\n"
    "uniform float noise; // range 0 0.2 default 0.03\n"
    "void main() {\n"
    "  vec2 q = fragTexCoord * 2.0 - 1.0;\n"
    "  q *= 1.0 + curvature * dot(q, q) * 0.5;\n"
    "  vec2 point = q * 0.5 + 0.5;\n"
    "  if (point.x < 0.0 || point.x > 1.0 || point.y < 0.0 || point.y > 1.0) {\n"
    "    finalColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    return;\n"
    "  }\n"
    "  vec4 c = texture(texture0, point) * colDiffuse * fragColor;\n"
    "  float line = 0.5 + 0.5 * sin(point.y * resolution.y * 3.14159);\n"
    "  vec3 rgb = c.rgb * (1.0 - scanlines * (1.0 - line));\n"
    "  float n = fract(sin(dot(point * resolution + time, vec2(12.9898, 78.233))) * 43758.5453);\n"
    "  rgb += (n - 0.5) * noise;\n"
    "  finalColor = vec4(rgb, 1.0);\n"
    "}\n";

// Each cell of pixel_size pixels samples its own centre, so the whole cell shares one colour.
constexpr const char* PIXELATE = PREAMBLE
    "uniform vec2 resolution;\n"
    "uniform float pixel_size; // range 1 32 default 4\n"
    "void main() {\n"
    "  vec2 cell = pixel_size / resolution;\n"
    "  vec2 uv = (floor(fragTexCoord / cell) + 0.5) * cell;\n"
    "  finalColor = texture(texture0, uv) * colDiffuse * fragColor;\n"
    "}\n";

// Red is sampled outward and blue inward along the direction from the centre, so the split grows
// towards the edges.
constexpr const char* CHROMATIC = PREAMBLE
    "uniform float amount; // range 0 0.02 default 0.004\n"
    "void main() {\n"
    "  vec2 uv = fragTexCoord;\n"
    "  vec2 dir = uv - vec2(0.5);\n"
    "  vec4 g = texture(texture0, uv);\n"
    "  float r = texture(texture0, uv + dir * amount).r;\n"
    "  float b = texture(texture0, uv - dir * amount).b;\n"
    "  finalColor = vec4(r, g.g, b, g.a) * colDiffuse * fragColor;\n"
    "}\n";

constexpr const char* PASSTHROUGH = PREAMBLE
    "void main() {\n" BASE
    "  finalColor = c;\n"
    "}\n";

struct Builtin {
  std::string_view name;
  std::string_view source;
};

// Lookup is by the exact full name, prefix included.
const Builtin BUILTINS[] = {
    {"builtin:flash", FLASH},         {"builtin:outline", OUTLINE},   {"builtin:dissolve", DISSOLVE},
    {"builtin:grayscale", GRAYSCALE}, {"builtin:wave", WAVE},         {"builtin:vignette", VIGNETTE},
    {"builtin:crt", CRT},             {"builtin:pixelate", PIXELATE}, {"builtin:chromatic", CHROMATIC},
    {"builtin:passthrough", PASSTHROUGH},
};

}  // namespace

// Linear search over the table; an unknown name gives an empty view.
std::string_view Shader_BuiltinSource(std::string_view name) {
  for (const Builtin& b : BUILTINS) {
    if (b.name == name) return b.source;
  }
  return {};
}

// Built once on the first call, in table order.
const std::vector<std::string_view>& Shader_BuiltinNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Builtin& b : BUILTINS) out.push_back(b.name);
    return out;
  }();
  return names;
}
