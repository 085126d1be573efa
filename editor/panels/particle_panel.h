#pragma once
// The bottom panel's Particles tab: the selected emitter's preview switch,
// restart and live counts, its settings in six inner tabs, and the colour
// gradient editor with draggable stops and an alpha curve. Main thread only.

#include <cstdint>

#include <imgui.h>

struct ColorRamp;
struct EditorState;
struct ParticleEmitter;

// The gradient editor's selection and drags (-1: none); kept while the
// editor runs.
struct Particle_Panel_State {
  int64_t selectedStop = 0;
  int64_t dragStop = -1;
  int64_t alphaDragStop = -1;
};
extern Particle_Panel_State pp;

// The tab's content for the selected node: the editor of a particle emitter,
// else a hint.
void ParticlePanel_Render(EditorState* state);
// Kills every particle and starts a fresh emission cycle.
void particle_restart(ParticleEmitter* emitter);
// One channel (0 red .. 3 alpha) of the ramp as 80 segments over the plot.
void particle_color_curve(ImDrawList* list, const ColorRamp* ramp, int channel, ImVec2 origin, ImVec2 size,
                          ImU32 color);
