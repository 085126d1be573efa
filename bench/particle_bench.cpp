// Particles: one update of 5000 live particles through the emitter, against a
// plain structure-of-arrays loop doing the same integration and colour blend.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <vector>

#include "engine/render/particle_emitter_node.h"

namespace {

// Used as the emit count, the loop bound of both benchmarks and the item count, so the two report
// per-particle figures over the same number of particles.
constexpr int PARTICLE_COUNT = 5000;
constexpr float PARTICLE_DT = 1.0f / 60.0f;

// An emitter holding COUNT live particles that outlive any run.
void fill(ParticleEmitter* e) {
  e->amount = PARTICLE_COUNT;
  // The lifetime is far beyond any run: at 1/60 s per iteration, reaching 1e9 s would take 6e10
  // iterations, so no particle dies and the live count stays at COUNT.
  e->lifetime = 1e9f;
  e->burst = 1;
  e->size = {4, 4};
  e->scaleStart = {1, 1};
  e->scaleEnd = {0, 0};
  e->velocity = 100;
  e->angleVariance = 1;
  e->angleSpread = 360;
  e->gravityDirection = {0, 1};
  e->gravityVelocity = 200;
  e->wind = {5, 0};
  e->velocityScale = 1;
  e->particleColor = {255, 200, 0, 255};
  e->colorEnd = {0, 0, 255, 0};
  // A fixed seed makes every fill emit the same particles, so runs and both Arg variants start
  // from the same state.
  Particle_SeedRandom(99);
  // One emit per particle, COUNT calls in all, rather than relying on amount or burst to spawn
  // them.
  for (int i = 0; i < PARTICLE_COUNT; ++i) ParticleEmitter_Emit(e, nullptr);
}

void BM_ParticleEmitterUpdate(benchmark::State& state) {
  ParticleEmitter e(std::pmr::new_delete_resource());
  // Arg(0) blends particleColor to colorEnd, and Arg(1) goes through the two-stop ramp below; both
  // stops hold the same endpoint colours, so the variants differ only in the path taken.
  e.useColorRamp = state.range(0) != 0;
  e.colorRamp.stops[0] = {0, {255, 200, 0, 255}};
  e.colorRamp.stops[1] = {1, {0, 0, 255, 0}};
  // The ramp is filled whichever Arg runs, so the variants are built identically apart from
  // useColorRamp.
  e.colorRamp.count = 2;
  fill(&e);
  for (auto _ : state) {
    ParticleEmitter_Simulate(&e, nullptr, PARTICLE_DT, nullptr);
    // Keeps the compiler from treating the simulated state as dead between iterations.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PARTICLE_COUNT);
  // kIsRate divides the particle count by the elapsed time and kInvert flips that, so the counter
  // holds seconds per particle.
  state.counters["ns_per_particle"] = benchmark::Counter((double)state.iterations() * PARTICLE_COUNT,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleEmitterUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One vector per scalar field; colours are kept as four byte channels, indexed by k, for the start
// (c0), end (c1) and current (c) colour.
struct Soa {
  std::vector<float> x, y, vx, vy, ax, ay, rot, torque, torqueAcc, age, life, sx, sy, s0x, s0y, s1x, s1y;
  std::vector<unsigned char> c0[4], c1[4], c[4];
  void resize(size_t n) {
    for (auto* v : {&x, &y, &vx, &vy, &ax, &ay, &rot, &torque, &torqueAcc, &age, &life, &sx, &sy, &s0x, &s0y, &s1x,
                    &s1y})
      v->assign(n, 0);
    for (int k = 0; k < 4; ++k) c0[k].assign(n, 0), c1[k].assign(n, 0), c[k].assign(n, 0);
  }
};

void BM_PlainSoaUpdate(benchmark::State& state) {
  Soa s;
  s.resize(PARTICLE_COUNT);
  for (size_t i = 0; i < PARTICLE_COUNT; ++i) {
    // Directions step by 0.01 radians per particle at speed 100, which stands in for the emitter's
    // spread and matches its velocity of 100.
    float th = (float)i * 0.01f;
    s.vx[i] = std::cos(th) * 100;
    s.vy[i] = std::sin(th) * 100;
    s.life[i] = 1e9f;
    // The start scale is 1 and the end scale is left at 0 by resize, matching scaleStart and
    // scaleEnd.
    s.s0x[i] = s.s0y[i] = 1;
    // c0 = {255, 200, 0, 255} and c1 = {0, 0, 255, 0}, the emitter's particleColor and colorEnd;
    // every other channel stays 0 from resize.
    s.c0[0][i] = 255, s.c0[1][i] = 200, s.c0[3][i] = 255, s.c1[2][i] = 255;
  }
  // The gravity direction {0, 1} times velocity 200 gives gy = 200; wind and velocityScale copy
  // the emitter's settings.
  const float gx = 0, gy = 200, wx = 5, wy = 0, velocityScale = 1;
  for (auto _ : state) {
    for (size_t i = 0; i < PARTICLE_COUNT; ++i) {
      // Velocity is updated before position, so the position step uses the new velocity; ax and ay
      // stay 0 but are still loaded, as the emitter's per-particle acceleration would be.
      s.vx[i] += gx * PARTICLE_DT + (s.ax[i] + wx) * PARTICLE_DT;
      s.vy[i] += gy * PARTICLE_DT + (s.ay[i] + wy) * PARTICLE_DT;
      s.torque[i] += s.torqueAcc[i] * PARTICLE_DT;
      s.rot[i] += s.torque[i] * PARTICLE_DT;
      s.x[i] += velocityScale * s.vx[i] * PARTICLE_DT;
      s.y[i] += velocityScale * s.vy[i] * PARTICLE_DT;
      s.age[i] += PARTICLE_DT;
      // With life 1e9, t stays tiny: after 600 iterations age is 10 s, so t is 1e-8, and scale and
      // colour remain almost at their start values.
      float t = std::clamp(s.age[i] / s.life[i], 0.0f, 1.0f);
      s.sx[i] = s.s0x[i] * (1 - t) + s.s1x[i] * t;
      s.sy[i] = s.s0y[i] * (1 - t) + s.s1y[i] * t;
      // Each channel is blended in float, clamped to 0..255 and truncated; for example, channel 0
      // gives 255*(1-t), which truncates to 254 once t > 0.
      for (int k = 0; k < 4; ++k)
        s.c[k][i] = (unsigned char)std::clamp(s.c0[k][i] * (1 - t) + s.c1[k][i] * t, 0.0f, 255.0f);
    }
    // Clobbered once per full pass, as the emitter is once per Simulate call.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PARTICLE_COUNT);
  state.counters["ns_per_particle"] = benchmark::Counter((double)state.iterations() * PARTICLE_COUNT,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSoaUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
