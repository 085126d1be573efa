#pragma once
// The particle emitter node: one emitter of short-lived particles in a ring
// buffer, coloured by a colour ramp or by start and end colours.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

// Member names follow the file format; some repeat raylib's type names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class ParticleShape : int64_t { Circle, Ellipse, Rectangle, Pixel, Line, Texture, Custom };
#pragma GCC diagnostic pop
TOVEK_DECLARE_TYPE(ParticleShape);

struct ColorStop {
  float position = 0;  // 0..1
  Color color{};
};
TOVEK_DECLARE_TYPE(ColorStop);

inline constexpr int COLOR_RAMP_MAX_STOPS = 8;

struct ColorRamp {
  ColorStop stops[COLOR_RAMP_MAX_STOPS] = {};
  int64_t count = 0;
};
TOVEK_DECLARE_TYPE(ColorRamp);

// Orders the ramp's stops by ascending position (stable); when `selected`
// holds a valid index it follows its stop to the stop's new index.
void ColorRamp_Sort(ColorRamp* ramp, int64_t* selected = nullptr);
// The ramp's colour at t (clamped to 0..1); white without stops.
Color ColorRamp_Evaluate(const ColorRamp* ramp, float t);

// Reseeds the process-wide generator particles draw their jitter from; it
// seeds itself from the operating system on first use otherwise.
void Particle_SeedRandom(uint64_t seed);

struct Particle;
using ParticleShapeProc = void (*)(Particle* particle, float dt);

// One ring slot.
struct Particle {
  Vector2 position{};
  Vector2 scaleStart{};
  Vector2 scaleEnd{};
  Vector2 scale{};
  float rotation = 0;
  float torque = 0;
  float torqueAcceleration = 0;
  Vector2 velocity{};
  Vector2 acceleration{};
  float lifetime = 0;
  float age = 0;
  float agePercent = 0;
  Vector2 size{};
  Color colorStart{};
  Color colorEnd{};
  float colorJitter[3] = {};
  Color color{};
  bool alive = false;
  ParticleShape shape = ParticleShape::Circle;
  Texture2D* texture = nullptr;
  ParticleShapeProc customShapeProc = nullptr;
};

struct ParticleEmitter;
using ParticleEmitterProc = void (*)(ParticleEmitter* emitter);

struct ParticleEmitter {
  explicit ParticleEmitter(std::pmr::memory_resource* memory) : particles(memory), allocator(memory) {}
  int64_t amount = 0;
  float lifetime = 0;
  Vector2 position{};
  float burst = 0;
  Vector2 size{};
  float sizeVariance = 0;
  float sizeSpread = 0;
  Vector2 scaleStart{};
  Vector2 scaleEnd{};
  float rotation = 0;
  float rotationVariance = 0;
  float rotationSpread = 0;
  float torque = 0;
  float torqueVariance = 0;
  float torqueSpread = 0;
  float torqueAcceleration = 0;
  bool useColorRamp = false;
  ColorRamp colorRamp;
  Color particleColor{};
  Color colorEnd{};
  float colorVariance = 0;
  Vector2 spread{};
  float velocity = 0;
  float velocityVariance = 0;
  float velocitySpread = 0;
  float velocityScale = 0;
  float acceleration = 0;
  float angle = 0;
  float angleVariance = 0;
  float angleSpread = 0;
  Vector2 gravityDirection{};
  float gravityVelocity = 0;
  Vector2 wind{};
  bool collisionEnabled = false;
  float elasticity = 0;
  ParticleShape shape = ParticleShape::Circle;
  bool emitting = false;
  bool continuous = false;
  ParticleEmitterProc start = nullptr;
  ParticleEmitterProc stop = nullptr;
  float lifetimer = 0;
  std::pmr::vector<Particle> particles;  // the ring buffer
  std::pmr::memory_resource* allocator = nullptr;
  float timer = 0;
  int64_t head = 0;
  int64_t count = 0;
  int64_t emittedInCycle = 0;
  bool cycleStarted = false;
  Texture2D* texture = nullptr;
  ParticleShapeProc customShapeProc = nullptr;
};
TOVEK_DECLARE_TYPE(ParticleEmitter);

void ParticleEmitter_Start(ParticleEmitter* emitter);
void ParticleEmitter_Stop(ParticleEmitter* emitter);
// Grows the ring to clamp(2 * amount + 4, 16, 20000) slots; never shrinks.
void ParticleEmitter_Reserve(ParticleEmitter* emitter);
// Writes one new particle into the next ring slot.
void ParticleEmitter_Emit(ParticleEmitter* emitter, GameContext* ctx);
// One time step of emission, motion and, when enabled, collisions; particles
// bounce off the edges of `bounds` (world units) when it is given.
void ParticleEmitter_Simulate(ParticleEmitter* emitter, GameContext* ctx, float dt, const Rectangle* bounds);
// The world rectangle particles bounce inside: what the scene's current camera
// shows of a screen of `screen` size, or the screen itself without a camera.
Rectangle ParticleEmitter_CollisionBounds(GameContext* ctx, Vector2 screen);

struct ParticleEmitterNode : Node {
  ParticleEmitter emitter{&allocator};
};
TOVEK_DECLARE_TYPE(ParticleEmitterNode);

// Defaults, procedures and the emitter's position of a node allocated by the caller.
void ParticleEmitterNode_Init(ParticleEmitterNode* node);
void ParticleEmitterNode_Update(Node* node, GameContext* ctx, float dt);
void ParticleEmitterNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks PARTICLE_EMITTER_NODE_KIND;
