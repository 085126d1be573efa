/*
 * Runs particle emitters: each ParticleEmitter keeps a vector of particle slots used as a ring,
 * and each step emits the particles due in the current cycle, moves and ages every live one, then
 * optionally pushes overlapping particles apart and keeps them inside bounds. All emitters draw
 * from one process-wide random generator. ParticleEmitterNode wraps an emitter, copying its global
 * position in before each simulate and drawing each live particle by its shape. The colour ramp is
 * kept sorted so evaluation can scan stops in order, and scene files store it as its own block.
 */
#include "engine/render/particle_emitter_node.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/core/kind_support.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/render/render_kinds.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_ENUM(ParticleShape, TOVEK_MEMBER(ParticleShape, Circle), TOVEK_MEMBER(ParticleShape, Ellipse),
           TOVEK_MEMBER(ParticleShape, Rectangle), TOVEK_MEMBER(ParticleShape, Pixel),
           TOVEK_MEMBER(ParticleShape, Line), TOVEK_MEMBER(ParticleShape, Texture),
           TOVEK_MEMBER(ParticleShape, Custom))

TOVEK_RECORD(ColorStop, TOVEK_FIELD(position, ""), TOVEK_FIELD(color, ""));
TOVEK_RECORD(ColorRamp, TOVEK_FIELD(stops, ""), TOVEK_FIELD(count, ""));

// position is tagged save:"false"; the node's update overwrites it from globalPosition before
// every simulate.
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

void ColorRamp_Sort(ColorRamp* ramp, int64_t* selected) {
  if (!ramp) return;
  int64_t n = std::clamp<int64_t>(ramp->count, 0, COLOR_RAMP_MAX_STOPS);
  bool keep = selected && *selected >= 0 && *selected < n;
  ColorStop remembered = keep ? ramp->stops[*selected] : ColorStop{};
  // The count is clamped first so a bad count never reads past the array.
  for (int64_t i = 1; i < n; ++i) {  // insertion sort: equal positions keep their order
    ColorStop stop = ramp->stops[i];
    int64_t j = i;
    for (; j > 0 && ramp->stops[j - 1].position > stop.position; --j) ramp->stops[j] = ramp->stops[j - 1];
    ramp->stops[j] = stop;
  }
  if (!keep) return;
  // The selection follows its stop by value: the first stop with the same position and colour
  // wins, so of two identical stops the earlier one is selected.
  for (int64_t i = 0; i < n; ++i) {
    const ColorStop& s = ramp->stops[i];
    if (s.position == remembered.position && s.color.r == remembered.color.r && s.color.g == remembered.color.g &&
        s.color.b == remembered.color.b && s.color.a == remembered.color.a) {
      *selected = i;
      return;
    }
  }
}

namespace {

unsigned char color_byte(float v) { return (unsigned char)std::clamp(v, 0.0f, 255.0f); }

// Channel-wise linear blend truncated to a byte: halfway between 255 and 0 gives 127.
Color mix(Color a, Color b, float f) {
  return Color{color_byte(a.r * (1 - f) + b.r * f), color_byte(a.g * (1 - f) + b.g * f),
               color_byte(a.b * (1 - f) + b.b * f), color_byte(a.a * (1 - f) + b.a * f)};
}

Color jittered(Color c, const float jitter[3]) {
  return Color{color_byte(c.r + jitter[0]), color_byte(c.g + jitter[1]), color_byte(c.b + jitter[2]), c.a};
}

// The process-wide generator (splitmix64), seeded from the operating system
// on first use unless a seed was given.
struct Random {
  uint64_t state = 0;
  bool seeded = false;
  uint64_t next() {
    if (!seeded) {
      std::random_device device;
      state = (uint64_t)device() << 32 | device();
      seeded = true;
    }
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi), kept below hi; lo itself when the range is empty.
  float uniform(float lo, float hi) {
    // The top 24 bits give unit in [0, 1) in steps of 2^-24. It is drawn before the range check,
    // so every call consumes one number and a seeded sequence stays aligned even when some ranges
    // are empty.
    float unit = (float)(next() >> 40) * (1.0f / 16777216.0f);
    if (!(hi > lo)) return lo;
    float v = lo + unit * (hi - lo);
    // Float rounding can make v equal hi; it is then pulled to the next float below.
    return v < hi ? v : std::nextafter(hi, lo);
  }
  // A half range of 0 returns base exactly.
  float jitter(float base, float halfRange) { return base + uniform(-halfRange, halfRange); }
};

// Shared by every emitter, so the order in which emitters run changes which numbers each one gets.
Random random_source;

}  // namespace

void Particle_SeedRandom(uint64_t seed) {
  random_source.state = seed;
  // Marking it seeded means the operating system is never asked; the same seed and call order then
  // give the same particles.
  random_source.seeded = true;
}

Color ColorRamp_Evaluate(const ColorRamp* ramp, float t) {
  // Assumes stops sorted by position. No ramp or no stops gives opaque white; one stop gives its
  // colour for every t.
  int64_t n = ramp ? std::clamp<int64_t>(ramp->count, 0, COLOR_RAMP_MAX_STOPS) : 0;
  if (n == 0) return Color{255, 255, 255, 255};
  const ColorStop* s = ramp->stops;
  if (n == 1) return s[0].color;
  t = std::clamp(t, 0.0f, 1.0f);
  if (t <= s[0].position) return s[0].color;
  if (t >= s[n - 1].position) return s[n - 1].color;
  // With the default ramp, t 0.25 lies between the stops at 0 and 0.5, f 0.5, giving (242, 140,
  // 70, 255). Stops closer than 0.0001 give the left colour.
  for (int64_t i = 0; i + 1 < n; ++i) {
    if (s[i].position <= t && t <= s[i + 1].position) {
      float span = s[i + 1].position - s[i].position;
      return mix(s[i].color, s[i + 1].color, span > 0.0001f ? (t - s[i].position) / span : 0.0f);
    }
  }
  return s[n - 1].color;
}

void ParticleEmitter_Start(ParticleEmitter* emitter) {
  if (!emitter) return;
  emitter->emitting = true;
  emitter->cycleStarted = false;
  emitter->lifetimer = 0;
  emitter->timer = 0;
  emitter->emittedInCycle = 0;
}

void ParticleEmitter_Stop(ParticleEmitter* emitter) {
  if (!emitter) return;
  // Particles already out keep moving and ageing, since Simulate moves them whether or not the
  // emitter emits.
  emitter->emitting = false;
  emitter->cycleStarted = false;
}

void ParticleEmitter_Reserve(ParticleEmitter* emitter) {
  // Twice the amount plus 4, kept in 16 .. 20000: 100 gives 204 slots. The vector only grows, so
  // lowering amount keeps the old slots.
  int64_t wanted = std::clamp<int64_t>(2 * emitter->amount + 4, 16, 20000);
  if ((int64_t)emitter->particles.size() < wanted) emitter->particles.resize((size_t)wanted);
}

void ParticleEmitter_Emit(ParticleEmitter* emitter, GameContext*) {
  ParticleEmitter& e = *emitter;
  ParticleEmitter_Reserve(emitter);
  int64_t slots = (int64_t)e.particles.size();
  if (slots == 0) return;
  // head is brought into 0 .. slots-1 even when negative. The slot at head is overwritten whether
  // or not its particle is alive, so once the ring is full the oldest emissions are recycled
  // first.
  int64_t slot = ((e.head % slots) + slots) % slots;
  e.head = (slot + 1) % slots;
  Particle& p = e.particles[(size_t)slot];
  // Resets every field, so nothing carries over from the slot's previous particle.
  p = Particle{};
  Random& r = random_source;
  p.position.x = r.uniform(e.position.x - e.spread.x, e.position.x + e.spread.x);
  p.position.y = r.uniform(e.position.y - e.spread.y, e.position.y + e.spread.y);
  p.shape = e.shape;
  // Each randomised quantity varies by variance × spread on both sides of its base: size 5,
  // variance 0.5 and spread 4 give 3 .. 7.
  float sizeRange = e.sizeVariance * e.sizeSpread;
  p.size.x = r.jitter(e.size.x, sizeRange);
  p.size.y = r.jitter(e.size.y, sizeRange);
  p.scaleStart = e.scaleStart;
  p.scaleEnd = e.scaleEnd;
  p.scale = e.scaleStart;
  p.rotation = r.jitter(e.rotation, e.rotationVariance * e.rotationSpread);
  float angle = r.jitter(e.angle, e.angleVariance * e.angleSpread);
  p.torque = r.jitter(e.torque, e.torqueVariance * e.torqueSpread);
  p.torqueAcceleration = e.torqueAcceleration;
  float speed = r.jitter(e.velocity, e.velocityVariance * e.velocitySpread);
  // Angles are in degrees; the acceleration points the same way as the launch velocity.
  float theta = angle * (float)(M_PI / 180.0);
  Vector2 dir{std::cos(theta), std::sin(theta)};
  p.velocity = Vector2{dir.x * speed, dir.y * speed};
  p.acceleration = Vector2{dir.x * e.acceleration, dir.y * e.acceleration};
  p.texture = e.texture;
  p.lifetime = e.lifetime;
  if (e.colorVariance > 0) {
    // Each colour channel gets its own offset in ±colorVariance × 255, kept for the particle's
    // whole life.
    for (float& j : p.colorJitter) j = r.uniform(-e.colorVariance, e.colorVariance) * 255.0f;
  }
  if (e.useColorRamp) {
    p.color = jittered(ColorRamp_Evaluate(&e.colorRamp, 0), p.colorJitter);
  } else {
    p.colorStart = jittered(e.particleColor, p.colorJitter);
    p.colorEnd = jittered(e.colorEnd, p.colorJitter);
    p.color = p.colorStart;
  }
  p.alive = true;
}

namespace {

void emit_due(ParticleEmitter& e, GameContext* ctx, float dt) {
  int64_t n = e.amount > 0 ? e.amount : 0;
  float life = std::max(e.lifetime, 0.0001f);
  float b = std::clamp(e.burst, 0.0f, 1.0f);
  // burst is the share of the lifetime with no spacing; the other (1 - burst) × lifetime is the
  // window the cycle's particles are spread over. Defaults of 100, 2 s and 0.5 give a 1 s window
  // and a 0.01 s interval.
  float window = (1 - b) * life;
  float interval = n > 0 ? window / (float)n : 0.0f;
  // A cycle opens on the first call after Start or Stop, and for a continuous emitter each time
  // lifetimer reaches lifetime. timer starts at one interval so the first particle comes out on
  // the first step.
  if (!e.cycleStarted || (e.continuous && e.lifetime <= e.lifetimer)) {
    e.timer = interval;
    e.emittedInCycle = 0;
    e.cycleStarted = true;
    e.lifetimer = 0;
  }
  e.lifetimer += dt;
  if (e.emittedInCycle < n) {
    // Burst 1, or a window too short to space, emits the whole cycle at once.
    if (b >= 1 || window <= 0.0001f) {
      while (e.emittedInCycle < n) {
        ParticleEmitter_Emit(&e, ctx);
        ++e.emittedInCycle;
      }
    } else if (interval > 0.00001f) {
      e.timer += dt;
      // At dt 1/60 the first step makes timer 0.0267 and gives two particles, leaving 0.0067; more
      // come out per step whenever dt exceeds the interval.
      while (e.timer >= interval && e.emittedInCycle < n) {
        ParticleEmitter_Emit(&e, ctx);
        ++e.emittedInCycle;
        e.timer -= interval;
      }
    }
  }
  // count is the number emitted in this cycle, not the number alive.
  e.count = e.emittedInCycle;
  // A one-shot emitter turns itself off after one lifetime; its particles still finish.
  if (!e.continuous && e.lifetime <= e.lifetimer) {
    e.emitting = false;
    e.cycleStarted = false;
  }
}

void move_particles(ParticleEmitter& e, float dt) {
  Vector2 g{};
  float g2 = e.gravityDirection.x * e.gravityDirection.x + e.gravityDirection.y * e.gravityDirection.y;
  if (g2 > 0.0001f) {
    // Gravity is a velocity change of gravityVelocity × dt along the normalised direction, so the
    // direction's length does not matter: (0, 1) and 200 at dt 1/60 add about 3.33 downward. A
    // near-zero direction means no gravity.
    float k = e.gravityVelocity * dt / std::sqrt(g2);
    g = Vector2{e.gravityDirection.x * k, e.gravityDirection.y * k};
  }
  for (Particle& p : e.particles) {
    if (!p.alive) continue;
    p.velocity.x += g.x + (p.acceleration.x + e.wind.x) * dt;
    p.velocity.y += g.y + (p.acceleration.y + e.wind.y) * dt;
    p.torque += p.torqueAcceleration * dt;
    p.rotation += p.torque * dt;
    p.position.x += e.velocityScale * p.velocity.x * dt;
    p.position.y += e.velocityScale * p.velocity.y * dt;
    p.age += dt;
    // A lifetime of 0 counts as fully aged, and the particle dies on this same step.
    float t = p.lifetime != 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    p.agePercent = t;
    p.scale = Vector2{p.scaleStart.x * (1 - t) + p.scaleEnd.x * t, p.scaleStart.y * (1 - t) + p.scaleEnd.y * t};
    if (e.useColorRamp) {
      p.color = jittered(ColorRamp_Evaluate(&e.colorRamp, t), p.colorJitter);
    } else {
      p.color = mix(p.colorStart, p.colorEnd, t);
    }
    // The dying particle has still moved and been coloured on this step; its slot stays for Emit
    // to reuse.
    if (p.lifetime <= p.age) {
      p.alive = false;
      p.agePercent = 1;
    }
  }
}

float radius(const Particle& p) {
  // Half the scaled width; a non-positive scale counts as 1 and a radius of 0.01 or less becomes
  // 1, so every particle collides with some size.
  float r = (p.scale.x > 0 ? p.scale.x : 1.0f) * p.size.x * 0.5f;
  return r > 0.01f ? r : 1.0f;
}

void bounce(float* x, float* v, float r, float lo, float hi, float elasticity) {
  // Pushes a circle of radius r back inside [lo, hi] and reverses its velocity scaled by
  // elasticity; the low edge is tested first.
  if (*x - lo < r) {
    *x = lo + r;
    *v = -*v * elasticity;
  } else if (*x + r > hi) {
    *x = hi - r;
    *v = -*v * elasticity;
  }
}

void collide(ParticleEmitter& e, const Rectangle* bounds) {
  size_t n = e.particles.size();
  // Every pair of live slots is tested, so the cost grows with the square of the slot count.
  for (size_t i = 0; i < n; ++i) {
    Particle& a = e.particles[i];
    if (!a.alive) continue;
    float ra = radius(a);
    for (size_t j = i + 1; j < n; ++j) {
      Particle& b = e.particles[j];
      if (!b.alive) continue;
      float rs = ra + radius(b);
      Vector2 d{b.position.x - a.position.x, b.position.y - a.position.y};
      float d2 = d.x * d.x + d.y * d.y;
      // Pairs not overlapping are skipped, and so are nearly coincident ones, which give no
      // direction to push along.
      if (d2 >= rs * rs || d2 <= 0.0001f) continue;
      float len = std::sqrt(d2);
      Vector2 nrm{d.x / len, d.y / len};
      // Each particle moves half the overlap, as if both had equal mass.
      float push = (rs - len) / 2;
      a.position.x -= nrm.x * push;
      a.position.y -= nrm.y * push;
      b.position.x += nrm.x * push;
      b.position.y += nrm.y * push;
      float vn = (b.velocity.x - a.velocity.x) * nrm.x + (b.velocity.y - a.velocity.y) * nrm.y;
      // Only approaching pairs exchange velocity. With elasticity 1 their normal speeds swap; with
      // 0 both take the mean.
      if (vn < 0) {
        float k = -vn * (1 + e.elasticity) / 2;
        a.velocity.x -= nrm.x * k;
        a.velocity.y -= nrm.y * k;
        b.velocity.x += nrm.x * k;
        b.velocity.y += nrm.y * k;
      }
    }
    if (bounds) {
      bounce(&a.position.x, &a.velocity.x, ra, bounds->x, bounds->x + bounds->width, e.elasticity);
      bounce(&a.position.y, &a.velocity.y, ra, bounds->y, bounds->y + bounds->height, e.elasticity);
    }
  }
}

}  // namespace

void ParticleEmitter_Simulate(ParticleEmitter* emitter, GameContext* ctx, float dt, const Rectangle* bounds) {
  if (!emitter) return;
  // Particles emitted this step are moved by the same dt at once.
  if (emitter->emitting) emit_due(*emitter, ctx, dt);
  move_particles(*emitter, dt);
  if (emitter->collisionEnabled) collide(*emitter, bounds);
}

Rectangle ParticleEmitter_CollisionBounds(GameContext* ctx, Vector2 screen) {
  Scene* scene = ctx ? (ctx->scene ? ctx->scene : ctx->sceneManager ? ctx->sceneManager->currentScene : nullptr)
                     : nullptr;
  Render_Camera camera;
  // With a scene camera the visible world rectangle is used; otherwise the screen rectangle at the
  // origin.
  if (Render_SceneCamera(scene, screen, &camera)) return camera.visible;
  return Rectangle{0, 0, screen.x, screen.y};
}

void ParticleEmitterNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* self = Node_As<ParticleEmitterNode>(node);
  // A disabled node freezes its particles: nothing is emitted, moved or aged.
  if (!self || !self->enabled) return;
  ParticleEmitter& e = self->emitter;
  // Only new particles take this position; live ones keep their own, so a moving emitter leaves a
  // trail.
  e.position = self->globalPosition;
  if (e.collisionEnabled && Game_HasWindow()) {
    Game* game = ctx ? ctx->game : nullptr;
    // A positive virtual size of the game wins over the window size.
    Vector2 screen = game && game->virtualSize.x > 0 ? game->virtualSize
                                                      : Vector2{(float)GetScreenWidth(), (float)GetScreenHeight()};
    Rectangle bounds = ParticleEmitter_CollisionBounds(ctx, screen);
    ParticleEmitter_Simulate(&e, ctx, dt, &bounds);
  } else {
    // Without a window, particles still collide with each other when collision is on, but nothing
    // keeps them inside bounds.
    ParticleEmitter_Simulate(&e, ctx, dt, nullptr);
  }
}

void ParticleEmitterNode_Render(Node* node, GameContext*) {
  auto* self = Node_As<ParticleEmitterNode>(node);
  if (!self || !self->renderable || !Game_HasWindow()) return;
  float dt = GetFrameTime();
  for (const Particle& p : self->emitter.particles) {
    if (!p.alive) continue;
    float w = p.size.x * p.scale.x, h = p.size.y * p.scale.y;
    // Circle uses the scaled width as its radius, Ellipse truncates its centre to whole pixels,
    // and Pixel ignores size.
    switch (p.shape) {
      case ParticleShape::Circle: DrawCircleSector(p.position, w, 0, 360, 0, p.color); break;
      case ParticleShape::Ellipse: DrawEllipse((int)p.position.x, (int)p.position.y, w, h, p.color); break;
      case ParticleShape::Rectangle:
        // Rectangles and textures are centred on the position and rotated by rotation degrees.
        DrawRectanglePro(Rectangle{p.position.x, p.position.y, w, h}, Vector2{w / 2, h / 2}, p.rotation, p.color);
        break;
      case ParticleShape::Pixel: DrawPixelV(p.position, p.color); break;
      case ParticleShape::Line: {
        // A line of the scaled width through the position at the rotation angle, scale.y thick.
        float th = p.rotation * (float)(M_PI / 180.0);
        Vector2 half{std::cos(th) * w / 2, std::sin(th) * w / 2};
        DrawLineEx(Vector2{p.position.x - half.x, p.position.y - half.y},
                   Vector2{p.position.x + half.x, p.position.y + half.y}, p.scale.y, p.color);
        break;
      }
      case ParticleShape::Texture:
        if (p.texture) {
          DrawTexturePro(*p.texture, Rectangle{0, 0, (float)p.texture->width, (float)p.texture->height},
                         Rectangle{p.position.x, p.position.y, w, h}, Vector2{w / 2, h / 2}, p.rotation, p.color);
        }
        break;
      case ParticleShape::Custom:
        if (p.customShapeProc) {
          // The procedure gets a copy, so anything it changes is dropped after drawing; dt here is
          // the frame time.
          Particle copy = p;
          p.customShapeProc(&copy, dt);
        }
        break;
    }
  }
}

void ParticleEmitterNode_Init(ParticleEmitterNode* node) {
  if (!node) return;
  // The node's resource points at its own emitter, set up with defaults: 100 particles of 2 s,
  // half burst, continuous, a three-stop ramp ending fully transparent, and gravity straight down.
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
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_particles(Scene* scene, Node*) {
  auto* node = Kind_New<ParticleEmitterNode>(scene, "Particles");
  if (!node) return nullptr;
  ParticleEmitterNode_Init(node);
  // The parent argument is not used; the node is placed with a null parent.
  Kind_Place(scene, node, nullptr);
  return node;
}

constexpr std::string_view PARTICLE_EMITTER_KEYWORDS[] = {"particle", "particles", "particleemitter"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "color_ramp": the stops as [position, r, g, b, a].

namespace {

void write_color_ramp(Json_Writer* w, Node* base, bool* first) {
  auto* node = static_cast<ParticleEmitterNode*>(base);
  const ColorRamp& ramp = node->emitter.colorRamp;
  Json_Key(w, "color_ramp", first);
  w->builder.push_back('[');
  // Each stop is written as [position, r, g, b, a] with the channels as whole numbers; a count
  // outside range is clamped.
  int64_t count = std::clamp<int64_t>(ramp.count, 0, COLOR_RAMP_MAX_STOPS);
  for (int64_t i = 0; i < count; ++i) {
    const ColorStop& stop = ramp.stops[i];
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    Json_Float(w, stop.position);
    for (unsigned char channel : {stop.color.r, stop.color.g, stop.color.b, stop.color.a}) {
      w->builder.append(", ");
      sb_write_int(w, channel);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back(']');
}

unsigned char channel_at(const JsonValue* stop, uint32_t i) {
  // Out-of-range channel numbers are clamped to 0 .. 255.
  return (unsigned char)std::clamp<int64_t>(sb_int_at(stop, i), 0, 255);
}

void read_color_ramp(Node* base, const JsonValue* record, GameContext*) {
  auto* node = static_cast<ParticleEmitterNode*>(base);
  const JsonValue* list = sj_arr(record, "color_ramp");
  // A missing or empty array leaves the current ramp, such as Init's defaults.
  if (!list || list->count == 0) return;
  ColorRamp& ramp = node->emitter.colorRamp;
  ramp.count = 0;
  for (const JsonValue& stop : *list) {
    if (ramp.count >= COLOR_RAMP_MAX_STOPS) break;
    // Entries that are not arrays of at least five are skipped and stops past COLOR_RAMP_MAX_STOPS
    // are dropped; if none is valid the ramp ends empty and evaluates to white.
    if (stop.kind != JsonKind::Array || stop.count < 5) continue;
    ramp.stops[ramp.count++] =
        ColorStop{Float_Narrow(sb_number_at(&stop, 0)),
                  Color{channel_at(&stop, 1), channel_at(&stop, 2), channel_at(&stop, 3), channel_at(&stop, 4)}};
  }
  // Sorted so ColorRamp_Evaluate's ordered scan holds for hand-edited files.
  ColorRamp_Sort(&ramp);
}

// The "particles" block of older files.
void read_legacy_particles(Node* node, const JsonValue* record) {
  const JsonValue* block = sb_block_of(record, "particles");
  if (!block) return;
  ParticleEmitter& emitter = static_cast<ParticleEmitterNode*>(node)->emitter;
  // Only these five fields are read; amount falls back to its current value when the key is
  // missing.
  emitter.amount = sj_int(block, "amount", emitter.amount);
  sb_set_number(block, "lifetime", &emitter.lifetime);
  sb_set_bool(block, "emitting", &emitter.emitting);
  sb_set_bool(block, "continuous", &emitter.continuous);
  sb_set_number(block, "velocity", &emitter.velocity);
}

}  // namespace

constexpr Node_KindHooks PARTICLE_EMITTER_NODE_KIND{
    .factory = factory_particles,
    .keywords = PARTICLE_EMITTER_KEYWORDS,
    .writeBlock = write_color_ramp,
    .readBlock = read_color_ramp,
    .readLegacyBlock = read_legacy_particles,
    .scriptTypeName = "ParticleEmitterNode",
};
