#pragma once
// The inspector's "Scene" section: the settings saved with the scene (its
// background colour, ambient light and bounds drawing), shown on the scene's
// root and under "Nothing selected". Main thread only.

#include <raylib.h>

struct EditorState;
struct Scene;

// The ambient presets of the section's combo after "Presets...", in order:
// "Day (unlit)", "Dusk", "Night", "Dark".
Color Scene_AmbientPreset(int index);
// A colour editor's channel stored as a byte: cut toward zero for the
// background, rounded for the ambient.
unsigned char Scene_BackgroundByte(float channel);
unsigned char Scene_AmbientByte(float channel);
void inspector_scene_settings(Scene* scene, EditorState* state);
