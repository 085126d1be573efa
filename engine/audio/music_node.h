#pragma once
// The music node: streams a shared music file through the mixer, with fades.

#include <cstdint>
#include <string_view>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/audio/sound_node.h"

struct AudioMusic;

struct MusicNode : Node {
  AudioMusic* music = nullptr;  // shared stream; nil when none
  std::string_view audioPath;  // project path of the file, kept whether or not it loaded
  float volume = 0;
  float pitch = 0;
  float pan = 0;  // 0 right, 0.5 centred, 1 left
  std::string_view bus;  // empty: the asset's bus or "Music"
  std::string_view caption;
  bool looping = false;
  bool autoplay = false;
  bool isPlaying = false;
  bool isPaused = false;
  float timeLength = 0;  // seconds
  float timePlayed = 0;  // seconds
  float fadeVolume = 0;
  float fadeStart = 0;
  float fadeTarget = 0;
  float fadeTime = 0;
  float fadeElapsed = 0;
  bool fadeStop = false;  // stop when a fade to 0 completes
  EventSubject onFinished;  // "finished"
  Mixer_Voice_Handle voice;
};
TOVEK_DECLARE_TYPE(MusicNode);

struct ResourceManager;

// Takes the music at `path` (a resolved path) from the resource manager and
// holds it, giving back the one held before: `timeLength` becomes its
// length (0 when it does not decode).
// False, the node unchanged, without a resource manager or when the music
// cannot be loaded (the resource manager reports why).
bool MusicNode_Load(MusicNode* node, ResourceManager* resources, std::string_view path);

// Starts the music (or resumes a paused voice); without an audio device the
// node still plays by a clock of its own.
void MusicNode_Play(MusicNode* node);
// Stops the voice; the playing time goes back to 0.
void MusicNode_Stop(MusicNode* node);
// Pauses a playing node or resumes a paused one.
void MusicNode_SetPaused(MusicNode* node, bool paused);
// Fades to `target` (0..1) over `seconds`; a stopped node starts from
// silence. With `stopAtEnd`, a fade to 0 stops the node without "finished".
void MusicNode_FadeTo(MusicNode* node, float target, float seconds, bool stopAtEnd);
// The node has music the mixer can play and a device to play it on.
bool music_ok(const MusicNode* node);

void MusicNode_Update(Node* node, GameContext* ctx, float dt);
void MusicNode_Ready(Node* node, GameContext* ctx);
// Gives the music back to the game's resource manager when there is one,
// and forgets it in every case.
void MusicNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks MUSIC_NODE_KIND;
