#pragma once
// The sound node: plays a shared sound through the mixer, optionally placed in
// the world, with up to eight overlapping starts.

#include <cstdint>
#include <string_view>

#include "engine/audio/mixer.h"
#include "engine/core/events.h"
#include "engine/core/node.h"

struct AudioSound;
struct JsonValue;
struct Json_Writer;

inline constexpr int SOUND_MAX_VOICES = 8;

struct SoundNode : Node {
  AudioSound* audio = nullptr;  // shared sound; nil when none
  std::string_view audioPath;  // project path of the file, kept whether or not it loaded
  float volume = 0;
  float pitch = 0;
  std::string_view bus;      // empty: the asset's bus or "SFX"
  std::string_view caption;  // shown each time the sound starts
  bool autoplay = false;
  int64_t voices = 0;  // how many starts may overlap
  bool positional = false;
  float minDistance = 0;
  float maxDistance = 0;
  EventSubject onFinished;  // "finished"
  bool wasPlaying = false;
  Mixer_Voice_Handle handles[SOUND_MAX_VOICES] = {};
  int64_t nextVoice = 0;
  bool soundPaused = false;
};
TOVEK_DECLARE_TYPE(SoundNode);

struct ResourceManager;

// Takes the sound at `path` (a resolved path) from the resource manager and
// holds it, giving back the one held before. False, the node unchanged,
// without a resource manager or when the sound cannot be loaded (the
// resource manager reports why).
bool SoundNode_Load(SoundNode* node, ResourceManager* resources, std::string_view path);

// The "audio" key of sound and music records: the file's path, written in
// its project-relative form (nothing when empty).
void AudioFile_WriteKey(Json_Writer* w, Node* node, std::string_view path, bool* first);
// Reads "audio" into `*path` (copied into the node) and loads the file with
// `load` through the game's resources. The path is kept whatever happens to
// the load, so that a scene read without an audio device or with the file
// briefly missing is written back unchanged; a record without it leaves
// both alone.
using AudioFile_Load = bool (*)(Node* node, ResourceManager* resources, std::string_view path);
void AudioFile_ReadKey(Node* node, const JsonValue* record, GameContext* ctx, std::string_view* path,
                       AudioFile_Load load);

// The listener of positional sounds; when empty or no longer alive, the
// current camera of the scene listens. Held by handle, so a node made later
// at a freed listener's address does not take its place.
extern NodeRef audioListener;
void Audio_SetListener(Node* node);

// How a sound at `at` is heard from the listener: full `volume` within
// `minDistance`, fading (squared) to silence at `maxDistance`, panned by the
// horizontal offset over half of `maxDistance`. Without a listener it keeps
// its volume, centred.
struct Audio_Placement {
  float volume = 0;
  float pan = 0;
};
Audio_Placement Audio_Place(const GameContext* ctx, Vector2 at, float volume, float minDistance, float maxDistance);

// Starts the sound on a free one of the node's first `voices` handles, else
// on the next in turn (stopping what it played), with the caption shown.
// Nothing without a sound or an audio device.
void SoundNode_Play(SoundNode* node);
// Stops every start of the node, with no "finished".
void SoundNode_Stop(SoundNode* node);
// Pauses or resumes every live voice of the node; a paused node emits no
// "finished".
void SoundNode_SetPaused(SoundNode* node, bool paused);

// The bus a node plays on: the bus named `bus` when there is one, else the
// asset's import bus, else the bus named `defaultName`, else Master.
int64_t Audio_NodeBus(std::string_view bus, GameContext* ctx, std::string_view path, std::string_view defaultName);

void SoundNode_Update(Node* node, GameContext* ctx, float dt);
void SoundNode_Ready(Node* node, GameContext* ctx);
// Gives the sound back to the game's resource manager when there is one,
// and forgets it in every case.
void SoundNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks SOUND_NODE_KIND;
