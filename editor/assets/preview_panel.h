#pragma once
// The Preview panel: one of five tabs (Texture, Audio, Animation, Scene,
// Script) following the selected asset or the clicked node, with the import
// settings of images and sounds; and Editor_SelectAsset, the one way a file
// becomes the selected asset. Main thread only.

#include <raylib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources/asset_import.h"

struct EditorState;
struct Node;

// What the preview holds besides the tab and view fields of EditorState.
struct Preview_Media {
  Texture2D texture{};
  bool textureLoaded = false;
  std::string texturePath;
  // The sound: decoded once for its length and rate; the device copy exists
  // only while an audio device is open.
  Sound sound{};
  bool soundLoaded = false;
  bool deviceSound = false;
  std::string audioPath;
  bool audioPlaying = false;
  float audioTime = 0;
  float audioDuration = 0;
  int sampleRate = 0;
  // The audio import row's gain being edited and whether its slider was
  // being dragged last frame.
  float gainBuf = 0;
  bool gainActive = false;
  // The animation's frames; `ownFrames` when the preview loaded them.
  std::vector<Texture2D> frames;
  bool ownFrames = false;
  int animFrame = 0;
  float animTime = 0;
  std::string animSource;
  std::string scriptPath;
};
extern Preview_Media previewMedia;

// Plays the previewed sound: the device calls, nothing without a device.
// Tests put in their own to see the calls.
struct Preview_AudioOut {
  void (*play)(Sound sound, float volume) = nullptr;
  void (*stop)(Sound sound) = nullptr;
  void (*volume)(Sound sound, float volume) = nullptr;
};
extern Preview_AudioOut previewAudioOut;
// The frame time the playback and animation steps add (GetFrameTime unless
// a test puts its own).
extern float (*previewFrameTime)();

// Makes the file (normally absolute) the selected asset and routes it to the
// Preview panel's tab of its kind; an empty path clears the selection.
void Editor_SelectAsset(EditorState* state, const std::string& path);
// The Preview panel's window contents, inside the docked window.
void PreviewPanel_Render(EditorState* state);
// A node picked in the hierarchy or the viewport, by its kind.
void PreviewPanel_OnNodeSelected(EditorState* state, Node* node);
void PreviewPanel_LoadTexture(EditorState* state, const std::string& path);
void PreviewPanel_LoadAudio(EditorState* state, const std::string& path);
void PreviewPanel_LoadAnimationFromFolder(const std::string& path);
// The panel's title: the selected asset's or node's file part without a
// scene or component suffix, "Nothing selected" when neither.
std::string PreviewPanel_Title(const EditorState* state);

// Writes (or, with every field at its default, deletes) the sidecar of the
// asset at `path` (absolute); `rel` is its project-relative path, whose entry
// of the project's older texture table goes. False after a logged failure.
bool preview_save_import(EditorState* state, const std::string& path, const std::string& rel,
                         const Asset_Import& settings);
// The shown size of a w by h image in an available area: fitted (10 pixels
// of room) or at the zoom.
Vector2 Preview_ImageSize(float availW, float availH, int w, int h, bool fit, float zoom);
// The Texture tab's import row after a change: saves, applies the effective
// settings to the loaded textures and logs the summary line.
void Preview_ApplyTextureImport(EditorState* state, const std::string& path, const std::string& rel,
                                const Asset_Import& settings);
// The previewed sound's playback step: adds the frame time and ends or
// loops at the duration.
void Preview_AudioStep(EditorState* state, float dt);
// The duration and rate line of the Audio tab.
std::string Preview_AudioInfo();
