/*
 * Lua methods for particle emitter nodes. Each one takes the emitter at argument 1 and reads or
 * writes its emitter state. start and stop prefer the emitter's own hooks and otherwise use the
 * default ParticleEmitter functions.
 */
#include "engine/render/lua_particles.h"

#include <lua.hpp>

#include "engine/lua54/lua_args.h"
#include "engine/render/particle_emitter_node.h"

namespace {

ParticleEmitterNode* emitter_arg(lua_State* L) { return Node_As<ParticleEmitterNode>(Lua_NodeArg(L, 1)); }

}  // namespace

// ---- Particle emitters -------------------------------------------------------------

int lua_particle_start(lua_State* L) {
  auto* node = emitter_arg(L);
  if (!node) return 0;
  // A start hook set on the emitter replaces the default start entirely.
  if (node->emitter.start) node->emitter.start(&node->emitter);
  else ParticleEmitter_Start(&node->emitter);
  return 0;
}

int lua_particle_stop(lua_State* L) {
  auto* node = emitter_arg(L);
  if (!node) return 0;
  // A stop hook set on the emitter replaces the default stop.
  if (node->emitter.stop) node->emitter.stop(&node->emitter);
  else ParticleEmitter_Stop(&node->emitter);
  return 0;
}

int lua_particle_is_emitting(lua_State* L) {
  auto* node = emitter_arg(L);
  lua_pushboolean(L, node && node->emitter.emitting);
  return 1;
}

// A count with a fraction, or anything that is no number, sets 0.
int lua_particle_set_amount(lua_State* L) {
  auto* node = emitter_arg(L);
  if (node) node->emitter.amount = (int64_t)lua_tointegerx(L, 2, nullptr);
  return 0;
}

int lua_particle_set_lifetime(lua_State* L) {
  // The lifetime is written unchecked as whatever Lua_FloatArg reads.
  if (auto* node = emitter_arg(L)) node->emitter.lifetime = Lua_FloatArg(L, 2);
  return 0;
}
