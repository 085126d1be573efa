/*
 * Plays short decoded sounds on a small pool of mixer voices, optionally placed in 2D relative to
 * a listener. It also holds the audio helpers that music nodes share: bus lookup, listener choice,
 * distance placement and the "audio" scene-file key. SoundNode_Play takes a free voice slot or
 * steals one round-robin through nextVoice. SoundNode_Update runs each frame: it reapplies
 * placement, pitch and bus to live voices, and fires "finished" once every voice has gone silent
 * after playing. wasPlaying and soundPaused carry that state between frames, and Load and Destroy
 * take and release the sound through the resource manager.
 */
#include "engine/audio/sound_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/game_context.h"
#include "engine/core/scene.h"
#include "engine/render/camera_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/text/subtitles.h"

TOVEK_RECORD(SoundNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(audio, ""),
             TOVEK_FIELD(audioPath, ""),
             TOVEK_FIELD(volume, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(pitch, R"(gui:"true" min:"0.1" max:"3")"),
             TOVEK_FIELD(bus, R"(gui:"true")"),
             TOVEK_FIELD(caption, R"(gui:"true")"),
             TOVEK_FIELD(autoplay, R"(gui:"true")"),
             TOVEK_FIELD(voices, R"(gui:"true" min:"1" max:"8")"),
             TOVEK_FIELD(positional, R"(gui:"true")"),
             TOVEK_FIELD(minDistance, R"(gui:"true" min:"0" max:"4000")"),
             TOVEK_FIELD(maxDistance, R"(gui:"true" min:"1" max:"8000")"),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(wasPlaying, ""),
             TOVEK_FIELD(handles, ""),
             TOVEK_FIELD(nextVoice, ""),
             TOVEK_FIELD(soundPaused, ""));

// Weak reference to the listener node; it is cleared once it no longer resolves.
NodeRef audioListener;

void Audio_SetListener(Node* node) { audioListener = NodeRef_Make(node); }

// A non-empty bus name the mixer knows wins. An empty or unknown name falls back to the bus found
// for the file path, with defaultName.
int64_t Audio_NodeBus(std::string_view bus, GameContext* ctx, std::string_view path, std::string_view defaultName) {
  if (!bus.empty()) {
    int found = Mixer_FindBus(bus);
    if (found >= 0) return found;
  }
  return Audio_BusFor(GameContext_Resources(ctx), path, defaultName);
}

namespace {

// The listening point: the listener node while it lives, else the scene's camera.
bool ListenerPoint(const GameContext* ctx, Vector2* out) {
  if (Node* node = NodeRef_Resolve(&audioListener)) {
    *out = node->globalPosition;
    return true;
  }
  // Clearing the reference stops later calls from resolving a dead node again.
  audioListener = NodeRef{};
  CameraNode* camera = ctx && ctx->scene ? ctx->scene->camera : nullptr;
  // With no live camera there is no listening point, and the caller keeps the volume unplaced.
  if (!camera || !Node_IsAlive(camera)) return false;
  *out = camera->currentPosition;
  return true;
}

}  // namespace

// Volume falls with the square of the distance beyond minDistance. Example: min 100, max 900 and
// distance 500 give (500−100)/800 = 0.5, attenuation 0.5 and volume × 0.25; at max or beyond it is
// 0. Without a listener the volume is unchanged and the pan is 0.
Audio_Placement Audio_Place(const GameContext* ctx, Vector2 at, float volume, float minDistance, float maxDistance) {
  Audio_Placement p{volume, 0};
  Vector2 listener;
  if (!ListenerPoint(ctx, &listener)) return p;
  float d = std::hypot(at.x - listener.x, at.y - listener.y);
  if (d > minDistance) {
    // The span floor avoids dividing by zero when maxDistance ≤ minDistance.
    float span = std::max(maxDistance - minDistance, 0.001f);
    float attenuation = 1 - std::clamp((d - minDistance) / span, 0.0f, 1.0f);
    p.volume *= attenuation * attenuation;
  }
  // Full pan is reached at half of maxDistance sideways: with max 900, an offset of 225 gives 0.5,
  // and 450 or more gives ±1.
  p.pan = std::clamp((at.x - listener.x) / std::max(maxDistance / 2, 1.0f), -1.0f, 1.0f);
  return p;
}

namespace {

// Volume and pan of the node's voices: distance fades the volume and the
// horizontal offset pans, for a positional node with a listener.
Audio_Placement Place(const SoundNode* node) {
  // A non-positional node plays at its own volume, centred.
  if (!node->positional) return Audio_Placement{node->volume, 0};
  return Audio_Place(node->gameContext, node->globalPosition, node->volume, node->minDistance, node->maxDistance);
}

int64_t SoundBus(const SoundNode* node) {
  return Audio_NodeBus(node->bus, node->gameContext, node->audio ? std::string_view(node->audio->filePath) : "", "SFX");
}

// Clamped to 1..SOUND_MAX_VOICES so the count never indexes past handles.
int64_t VoiceCount(const SoundNode* node) { return std::clamp<int64_t>(node->voices, 1, SOUND_MAX_VOICES); }

}  // namespace

void SoundNode_Play(SoundNode* node) {
  if (!node || !node->audio || !Mixer_DeviceReady()) return;
  Mixer_Init();
  const std::vector<float>& pcm = node->audio->pcm;
  // Fewer than two samples play nothing.
  if (pcm.size() < 2) return;
  int64_t count = VoiceCount(node);
  int64_t slot = -1;
  // Takes the first slot, among the active count, whose voice is not playing.
  for (int64_t i = 0; i < count && slot < 0; i++)
    if (!Mixer_VoicePlaying(node->handles[i])) slot = i;
  if (slot < 0) {
    // When every slot is busy, the slot at nextVoice is stopped and reused. The double modulo
    // keeps a negative nextVoice in range: -1 with count 3 gives 2.
    slot = ((node->nextVoice % count) + count) % count;
    Mixer_StopVoice(node->handles[slot]);
  }
  // The next steal takes the slot after the one just used.
  node->nextVoice = (slot + 1) % count;
  Audio_Placement p = Place(node);
  node->handles[slot] = Mixer_PlaySound(pcm, SoundBus(node), node->audio, p.volume, p.pan, node->pitch);
  if (!node->caption.empty()) {
    // The caption time divides the sample count by 2 and by the rate; a sound of 3 s shows for 3
    // s, while very short or long ones clamp to 1.5–5 s.
    float seconds = (float)((double)pcm.size() / 2 / MIXER_SAMPLE_RATE);
    Subtitles_Show(Access_Of(node->gameContext), node->caption, "", true, Color{0, 0, 0, 0}, std::clamp(seconds, 1.5f, 5.0f));
  }
  // wasPlaying lets Update fire "finished" once the voices fall silent.
  node->wasPlaying = true;
  node->soundPaused = false;
}

void SoundNode_Stop(SoundNode* node) {
  if (!node) return;
  for (Mixer_Voice_Handle& h : node->handles) {
    Mixer_StopVoice(h);
    h = Mixer_Voice_Handle{};
  }
  node->soundPaused = false;
  // Clearing wasPlaying means stopping never fires "finished".
  node->wasPlaying = false;
}

void SoundNode_SetPaused(SoundNode* node, bool paused) {
  if (!node) return;
  // Covers every handle, not only the active count.
  for (Mixer_Voice_Handle h : node->handles)
    if (Mixer_VoiceAlive(h)) Mixer_SetVoicePaused(h, paused);
  // While soundPaused is set, Update fires no "finished" when no voice is playing.
  node->soundPaused = paused;
}

void SoundNode_Update(Node* base, GameContext*, float) {
  auto* node = static_cast<SoundNode*>(base);
  if (!node->audio) return;
  bool any = false;
  for (Mixer_Voice_Handle h : node->handles) any = any || Mixer_VoicePlaying(h);
  if (!any) {
    // Fires once: wasPlaying is cleared right after, until another frame sees a playing voice.
    if (node->wasPlaying && !node->soundPaused) Notify(&node->onFinished, node, EventValue{}, node->gameContext);
    node->wasPlaying = false;
    return;
  }
  // Placement and bus are recomputed each frame, so a moving node or listener and an edited bus
  // take effect.
  Audio_Placement p = Place(node);
  int64_t bus = SoundBus(node);
  for (Mixer_Voice_Handle h : node->handles) {
    if (!Mixer_VoiceAlive(h)) continue;
    Mixer_SetVoice(h, p.volume, p.pan, std::max(node->pitch, 0.01f));
    Mixer_SetVoiceBus(h, bus);
  }
  node->wasPlaying = true;
}

void SoundNode_Ready(Node* base, GameContext*) {
  auto* node = static_cast<SoundNode*>(base);
  if (node->audio && node->autoplay) SoundNode_Play(node);
}

bool SoundNode_Load(SoundNode* node, ResourceManager* resources, std::string_view path) {
  if (!node || !resources || !resources->loadAudioSound) return false;
  AudioSound* sound = nullptr;
  // The old sound is released only after the new one loads, so a failed load leaves the node
  // unchanged.
  if (!resources->loadAudioSound(resources, path, &sound) || !sound) return false;
  if (node->audio) ResourceManager_ReleaseSound(resources, node->audio);
  node->audio = sound;
  return true;
}

void SoundNode_Destroy(Node* node, GameContext* ctx) {
  auto* sound = static_cast<SoundNode*>(node);
  // Stops every voice first, then releases the sound through the passed context or the node's own.
  SoundNode_Stop(sound);
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  if (sound->audio && resources) ResourceManager_ReleaseSound(resources, sound->audio);
  sound->audio = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

// The node is not renderable, and positional falloff defaults to a 100–900 range.
Node* factory_sound(Scene* scene, Node*) {
  auto* node = Kind_New<SoundNode>(scene);
  if (!node) return nullptr;
  node->renderable = false;
  node->volume = 1;
  node->pitch = 1;
  node->voices = 1;
  node->minDistance = 100;
  node->maxDistance = 900;
  node->update = SoundNode_Update;
  node->ready = SoundNode_Ready;
  node->onDestroy = SoundNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "finished");
  return node;
}

constexpr std::string_view SOUND_KEYWORDS[] = {"sound"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "audio": the file of a sound or music node.

void AudioFile_WriteKey(Json_Writer* w, Node* node, std::string_view path, bool* first) {
  // An empty path writes no key; otherwise the path is written relative to the node's assets.
  if (path.empty()) return;
  Json_Key(w, "audio", first);
  Json_String(w, asset_rel(node, path));
}

namespace {

// The game's resources for an audio load. Without an audio device sounds and
// music still load (samples decoded, no stream opened) but cannot be heard;
// that is reported once per game.
ResourceManager* audio_resources(GameContext* ctx) {
  ResourceManager* resources = SceneBlock_Resources(ctx);
  // The noAudioDeviceReported flag on the resource manager limits the warning to one per resource
  // manager.
  if (resources && !resources->noAudioDeviceReported && !IsAudioDeviceReady()) {
    resources->noAudioDeviceReported = true;
    Log_Warning("No audio device: sound and music nodes are loaded but stay silent");
  }
  return resources;
}

}  // namespace

void AudioFile_ReadKey(Node* node, const JsonValue* record, GameContext* ctx, std::string_view* path,
                       AudioFile_Load load) {
  // A missing or empty "audio" key leaves the path and the loaded audio as they were.
  std::string_view file = sj_string(record, "audio", "");
  if (file.empty()) return;
  *path = Node_CopyString(node, file);
  // The loader gets the resolved path, while the node keeps the path as written in the file.
  if (ResourceManager* resources = audio_resources(ctx)) load(node, resources, SceneBlock_ResolvePath(ctx, *path));
}

namespace {

void write_sound(Json_Writer* w, Node* node, bool* first) {
  AudioFile_WriteKey(w, node, static_cast<SoundNode*>(node)->audioPath, first);
}

void read_sound(Node* node, const JsonValue* record, GameContext* ctx) {
  AudioFile_ReadKey(node, record, ctx, &static_cast<SoundNode*>(node)->audioPath,
                    [](Node* sound, ResourceManager* resources, std::string_view path) {
                      return SoundNode_Load(static_cast<SoundNode*>(sound), resources, path);
                    });
}

}  // namespace

constexpr Node_KindHooks SOUND_NODE_KIND{
    .factory = factory_sound,
    .keywords = SOUND_KEYWORDS,
    .writeBlock = write_sound,
    .readBlock = read_sound,
    .scriptTypeName = "SoundNode",
};
