#include "engine/render/particle_emitter_node.h"

#include <algorithm>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_ENUM(ParticleShape, TOVEK_MEMBER(ParticleShape, Circle), TOVEK_MEMBER(ParticleShape, Ellipse),
           TOVEK_MEMBER(ParticleShape, Rectangle), TOVEK_MEMBER(ParticleShape, Pixel),
           TOVEK_MEMBER(ParticleShape, Line), TOVEK_MEMBER(ParticleShape, Texture),
           TOVEK_MEMBER(ParticleShape, Custom))

TOVEK_RECORD(ColorStop, TOVEK_FIELD(position, ""), TOVEK_FIELD(color, ""));
TOVEK_RECORD(ColorRamp, TOVEK_FIELD(stops, ""), TOVEK_FIELD(count, ""));

TOVEK_RECORD(ParticleEmitter,
             TOVEK_FIELD(amount, R"(gui:"true" min:"1" max:"5000")"),
             TOVEK_FIELD(lifetime, R"(gui:"true" min:".01" max:"5")"),
             TOVEK_FIELD(position, R"(gui:"true" min:"0" max:"1280" save:"false")"),
             TOVEK_FIELD(burst, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(size, R"(gui:"true" min:".01" max:"100")"),
             TOVEK_FIELD(sizeVariance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(sizeSpread, R"(gui:"true" min:"0" max:"50")"),
             TOVEK_FIELD(scaleStart, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(scaleEnd, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(rotation, R"(gui:"true" min:"0" max:"359")"),
             TOVEK_FIELD(rotationVariance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(rotationSpread, R"(gui:"true" min:"0" max:"359")"),
             TOVEK_FIELD(torque, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(torqueVariance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(torqueSpread, R"(gui:"true" min:"0" max:"2000")"),
             TOVEK_FIELD(torqueAcceleration, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(useColorRamp, R"(gui:"true")"),
             TOVEK_FIELD(colorRamp, ""),
             TOVEK_FIELD(particleColor, R"(gui:"true")"),
             TOVEK_FIELD(colorEnd, R"(gui:"true")"),
             TOVEK_FIELD(colorVariance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(spread, R"(gui:"true" min:"0" max:"1280")"),
             TOVEK_FIELD(velocity, R"(gui:"true" min:"0" max:"2000")"),
             TOVEK_FIELD(velocityVariance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(velocitySpread, R"(gui:"true" min:"0" max:"2000")"),
             TOVEK_FIELD(velocityScale, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(acceleration, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(angle, R"(gui:"true" min:"0" max:"359")"),
             TOVEK_FIELD(angleVariance, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(angleSpread, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(gravityDirection, R"(gui:"true" min:"-1" max:"1")"),
             TOVEK_FIELD(gravityVelocity, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(wind, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(collisionEnabled, R"(gui:"true")"),
             TOVEK_FIELD(elasticity, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(shape, R"(gui:"true")"),
             TOVEK_FIELD(emitting, R"(gui:"true")"),
             TOVEK_FIELD(continuous, R"(gui:"true")"),
             TOVEK_FIELD(start, ""),
             TOVEK_FIELD(stop, ""),
             TOVEK_FIELD(lifetimer, ""),
             TOVEK_FIELD(particles, ""),
             TOVEK_FIELD(allocator, ""),
             TOVEK_FIELD(timer, ""),
             TOVEK_FIELD(head, ""),
             TOVEK_FIELD(count, ""),
             TOVEK_FIELD(emittedInCycle, ""),
             TOVEK_FIELD(cycleStarted, ""),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(customShapeProc, ""));

TOVEK_RECORD(ParticleEmitterNode, TOVEK_BASE(Node), TOVEK_FIELD(emitter, R"(gui:"true")"));

void ColorRamp_Sort(ColorRamp* ramp) {
  if (!ramp) return;
  int64_t n = std::clamp<int64_t>(ramp->count, 0, COLOR_RAMP_MAX_STOPS);
  std::stable_sort(ramp->stops, ramp->stops + n,
                   [](const ColorStop& a, const ColorStop& b) { return a.position < b.position; });
}

// Starting and stopping emission come with the particle subsystem.
void ParticleEmitter_Start(ParticleEmitter*) {}
void ParticleEmitter_Stop(ParticleEmitter*) {}

// Emitting and moving particles come with the particle subsystem.
void ParticleEmitterNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the particle subsystem.
void ParticleEmitterNode_Render(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_particles(Scene* scene, Node*) {
  auto* node = Kind_New<ParticleEmitterNode>(scene, "Particles");
  if (!node) return nullptr;
  node->resource = &node->emitter;
  ParticleEmitter& e = node->emitter;
  e.amount = 100;
  e.lifetime = 2;
  e.position = node->position;
  e.burst = 0.5f;
  e.size = Vector2{5, 5};
  e.scaleStart = Vector2{1, 1};
  e.scaleEnd = Vector2{1, 1};
  e.useColorRamp = true;
  e.colorRamp.stops[0] = ColorStop{0.0f, Color{255, 230, 100, 255}};
  e.colorRamp.stops[1] = ColorStop{0.5f, Color{230, 50, 40, 255}};
  e.colorRamp.stops[2] = ColorStop{1.0f, Color{40, 40, 40, 0}};
  e.colorRamp.count = 3;
  e.particleColor = KIND_WHITE;
  e.colorEnd = KIND_WHITE;
  e.colorVariance = 0;
  e.velocity = 100;
  e.velocityScale = 1;
  e.gravityDirection = Vector2{0, 1};
  e.gravityVelocity = 200;
  e.wind = Vector2{0, 0};
  e.collisionEnabled = false;
  e.elasticity = 0.7f;
  e.emitting = true;
  e.continuous = true;
  e.start = ParticleEmitter_Start;
  e.stop = ParticleEmitter_Stop;
  e.lifetimer = 0;
  e.timer = 0;
  e.head = 0;
  e.count = 0;
  e.emittedInCycle = 0;
  e.cycleStarted = false;
  e.allocator = &node->allocator;
  node->update = ParticleEmitterNode_Update;
  node->render = ParticleEmitterNode_Render;
  Kind_Place(scene, node, nullptr);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"particle", "particles", "particleemitter"};

}  // namespace

constexpr Node_KindHooks PARTICLE_EMITTER_NODE_KIND{
    .factory = factory_particles,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteColorRamp,
    .readBlock = SceneBlock_ReadColorRamp,
    .scriptTypeName = "ParticleEmitterNode",
};
