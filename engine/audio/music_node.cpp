/*
 * Plays one shared music stream on a single mixer voice, with linear volume fades, and keeps time
 * with its own clock when no device can play it. Play, Stop, SetPaused and FadeTo change the voice
 * and the isPlaying/isPaused flags. MusicNode_Update runs each frame: it advances any fade, pushes
 * volume, pan and pitch to the voice, tracks timePlayed, and fires "finished" when a non-looping
 * track ends. The voice volume is volume × fadeVolume × the music's gain, so a fade never
 * overwrites the user's volume. Load and Destroy take and give back the music through the resource
 * manager, and the scene block reads and writes its "audio" path.
 */
#include "engine/audio/music_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/game_context.h"
#include "engine/resources/resource_manager.h"
#include "engine/text/subtitles.h"

// The tags give editor ranges; isPlaying and isPaused carry save:"false", unlike the other
// play-state fields.
TOVEK_RECORD(MusicNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(music, ""),
             TOVEK_FIELD(audioPath, ""),
             TOVEK_FIELD(volume, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(pitch, R"(gui:"true" min:"0.1" max:"3")"),
             TOVEK_FIELD(pan, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(bus, R"(gui:"true")"),
             TOVEK_FIELD(caption, R"(gui:"true")"),
             TOVEK_FIELD(looping, R"(gui:"true")"),
             TOVEK_FIELD(autoplay, R"(gui:"true")"),
             TOVEK_FIELD(isPlaying, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(isPaused, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(timeLength, ""),
             TOVEK_FIELD(timePlayed, ""),
             TOVEK_FIELD(fadeVolume, ""),
             TOVEK_FIELD(fadeStart, ""),
             TOVEK_FIELD(fadeTarget, ""),
             TOVEK_FIELD(fadeTime, ""),
             TOVEK_FIELD(fadeElapsed, ""),
             TOVEK_FIELD(fadeStop, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(voice, ""));

namespace {

// A missing music or a gain of 0 or below counts as 1, so an unset gain does not silence the
// voice.
float Gain(const MusicNode* node) { return node->music && node->music->gain > 0 ? node->music->gain : 1.0f; }
// Maps the node's 0..1 pan onto the mixer's -1..1: pan 0 gives 1, 0.5 gives 0, 1 gives -1, and
// 0.25 gives 0.5.
float VoicePan(const MusicNode* node) { return std::clamp((0.5f - node->pan) * 2, -1.0f, 1.0f); }
// Example: volume 0.8, fadeVolume 0.5 and gain 1 give 0.4.
float VoiceVolume(const MusicNode* node) { return node->volume * node->fadeVolume * Gain(node); }
// The 0.01 floor keeps a zero or negative pitch from reaching the mixer.
float VoicePitch(const MusicNode* node) { return std::max(node->pitch, 0.01f); }

// A bus name the mixer knows wins; otherwise the bus comes from the music file's path, with
// "Music" as the default name.
int64_t MusicBus(const MusicNode* node) {
  return Audio_NodeBus(node->bus, node->gameContext, node->music ? std::string_view(node->music->filePath) : "",
                       "Music");
}

void Finish(MusicNode* node) { Notify(&node->onFinished, node, EventValue{}, node->gameContext); }

}  // namespace

// A device must be ready and the music must have at least one frame; when this is false, Update
// runs the fallback clock instead of reading the voice.
bool music_ok(const MusicNode* node) {
  return node && node->music && Mixer_DeviceReady() && node->music->frameCount > 0;
}

void MusicNode_Play(MusicNode* node) {
  if (!node) {
    Log_Error("MusicNode is nil");
    return;
  }
  if (!node->music) Log_Warning("MusicNode.music is nil");
  if (music_ok(node)) {
    Mixer_Init();
    // A paused node resumes its voice only if the mixer still holds it; otherwise it falls through
    // and starts again.
    if (node->isPaused && Mixer_VoicePlaying(node->voice)) {
      Mixer_SetVoicePaused(node->voice, false);
    } else {
      // Stopping first keeps an earlier voice from playing on after its handle is replaced.
      Mixer_StopVoice(node->voice);
      AudioMusic* music = node->music;
      node->voice = Mixer_PlayMusic(music->streamData, music->filePath, MusicBus(node), node->looping, music,
                                    VoiceVolume(node));
      // Pan and pitch are set here, because only the volume goes to Mixer_PlayMusic.
      if (Mixer_VoiceAlive(node->voice)) Mixer_SetVoice(node->voice, VoiceVolume(node), VoicePan(node), VoicePitch(node));
      if (!node->caption.empty()) Subtitles_Show(Access_Of(node->gameContext), node->caption, "", true, Color{0, 0, 0, 0}, 4);
    }
  }
  // Set even when music_ok fails, so Update's clock still advances a node without a device.
  node->isPlaying = true;
  node->isPaused = false;
}

void MusicNode_Stop(MusicNode* node) {
  if (!node) return;
  Mixer_StopVoice(node->voice);
  // Clearing the handle makes later mixer calls act on an empty voice. Fade fields are left as
  // they are.
  node->voice = Mixer_Voice_Handle{};
  node->isPlaying = false;
  node->isPaused = false;
  node->timePlayed = 0;
}

void MusicNode_SetPaused(MusicNode* node, bool paused) {
  if (!node) return;
  // Pausing needs a playing, unpaused node, and resuming needs a paused one; any other call
  // changes nothing.
  if (paused && node->isPlaying && !node->isPaused) {
    Mixer_SetVoicePaused(node->voice, true);
    node->isPaused = true;
  } else if (!paused && node->isPaused) {
    Mixer_SetVoicePaused(node->voice, false);
    node->isPlaying = true;
    node->isPaused = false;
  }
}

void MusicNode_FadeTo(MusicNode* node, float target, float seconds, bool stopAtEnd) {
  if (!node) return;
  // A stopped or paused node ignores a fade to 0 or NaN. Otherwise fadeVolume is zeroed before
  // Play, so the voice starts silent.
  if (!node->isPlaying || node->isPaused) {
    if (!(target > 0)) return;
    node->fadeVolume = 0;
    MusicNode_Play(node);
  }
  node->fadeStart = node->fadeVolume;
  node->fadeTarget = std::isnan(target) ? 0 : std::clamp(target, 0.0f, 1.0f);
  // The 0.0001 s floor keeps Update's division finite; a fade of 0 seconds completes on the next
  // update.
  node->fadeTime = std::isnan(seconds) ? 0.0001f : std::max(seconds, 0.0001f);
  node->fadeElapsed = 0;
  node->fadeStop = stopAtEnd;
  // Applies the start level at once instead of waiting for the next update.
  if (Mixer_VoiceAlive(node->voice))
    Mixer_SetVoice(node->voice, node->fadeStart * node->volume * Gain(node), VoicePan(node), VoicePitch(node));
}

void MusicNode_Update(Node* base, GameContext*, float dt) {
  auto* node = static_cast<MusicNode*>(base);
  // Runs while isPlaying is set, so a paused node's fade keeps advancing.
  if (node->isPlaying && node->fadeTime > 0) {
    node->fadeElapsed += dt;
    float t = std::clamp(node->fadeElapsed / node->fadeTime, 0.0f, 1.0f);
    // Example: start 0, target 1, fadeTime 2 and elapsed 0.5 give t 0.25 and fadeVolume 0.25.
    node->fadeVolume = node->fadeStart + (node->fadeTarget - node->fadeStart) * t;
    if (Mixer_VoiceAlive(node->voice)) Mixer_SetVoice(node->voice, VoiceVolume(node), VoicePan(node), VoicePitch(node));
    if (t >= 1) {
      node->fadeTime = 0;
      // A stopping fade resets fadeVolume and fadeTarget to 1, so the next Play is at full volume;
      // "finished" does not fire.
      if (node->fadeStop && node->fadeTarget <= 0) {
        Mixer_StopVoice(node->voice);
        node->voice = Mixer_Voice_Handle{};
        node->isPlaying = false;
        node->isPaused = false;
        node->timePlayed = 0;
        node->fadeVolume = 1;
        node->fadeTarget = 1;
      }
    }
  }
  if (!node->music || !node->isPlaying || node->isPaused) return;
  if (!music_ok(node)) {
    // No device: a clock stands in for the stream.
    node->timePlayed += dt;
    // Example: with timeLength 10 and timePlayed 10.3, a looping node wraps to 0.3, and a
    // non-looping one stops at 10.
    if (node->timeLength > 0 && node->timePlayed >= node->timeLength) {
      if (node->looping) {
        node->timePlayed = std::fmod(node->timePlayed, node->timeLength);
      } else {
        node->timePlayed = node->timeLength;
        node->isPlaying = false;
        Finish(node);
      }
    }
    return;
  }
  node->timeLength = node->music->length();
  if (Mixer_VoicePlaying(node->voice)) {
    double t = Mixer_VoiceTime(node->voice);
    // The mixer time keeps counting across loops; wrapping it by the length, e.g. 25 s on a 10 s
    // track, gives 5.
    node->timePlayed = (float)(node->timeLength > 0 ? std::fmod(t, (double)node->timeLength) : t);
    // Reapplied each frame so a change to the bus field takes effect while playing.
    Mixer_SetVoiceBus(node->voice, MusicBus(node));
    return;
  }
  // The voice has ended: a non-looping node stops at full length and fires "finished"; a looping
  // node's state stays as it is.
  if (!node->looping) {
    node->isPlaying = false;
    node->timePlayed = node->timeLength;
    Finish(node);
  }
}

void MusicNode_Ready(Node* base, GameContext*) {
  auto* node = static_cast<MusicNode*>(base);
  if (node->autoplay) MusicNode_Play(node);
}

bool MusicNode_Load(MusicNode* node, ResourceManager* resources, std::string_view path) {
  if (!node || !resources || !resources->loadAudioMusic) return false;
  AudioMusic* music = nullptr;
  // The old music is released only after the new one loads, so a failed load leaves the node
  // unchanged.
  if (!resources->loadAudioMusic(resources, path, &music) || !music) return false;
  if (node->music) ResourceManager_ReleaseMusic(resources, node->music);
  node->music = music;
  node->timeLength = music->length();
  return true;
}

void MusicNode_Destroy(Node* node, GameContext* ctx) {
  auto* music = static_cast<MusicNode*>(node);
  if (music->isPlaying) MusicNode_Stop(music);
  // The context passed in is preferred; the node's own context is used when that is null.
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  if (music->music && resources) ResourceManager_ReleaseMusic(resources, music->music);
  music->music = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

// The defaults give full volume, unit pitch, a centred pan and looping playback; fadeVolume 1
// makes VoiceVolume equal volume. Kind_Place then attaches the node under parent.
Node* factory_music(Scene* scene, Node* parent) {
  auto* node = Kind_New<MusicNode>(scene, "Music");
  if (!node) return nullptr;
  node->volume = 1;
  node->pitch = 1;
  node->pan = 0.5f;
  node->looping = true;
  node->autoplay = false;
  node->isPlaying = false;
  node->isPaused = false;
  node->timeLength = 0;
  node->timePlayed = 0;
  node->fadeVolume = 1;
  node->fadeTarget = 1;
  node->update = MusicNode_Update;
  node->ready = MusicNode_Ready;
  node->onDestroy = MusicNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "finished");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view MUSIC_KEYWORDS[] = {"music"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "audio": the music file (as sound nodes write it).

namespace {

void write_music(Json_Writer* w, Node* node, bool* first) {
  AudioFile_WriteKey(w, node, static_cast<MusicNode*>(node)->audioPath, first);
}

// Stores the file path and loads it through MusicNode_Load.
void read_music(Node* node, const JsonValue* record, GameContext* ctx) {
  AudioFile_ReadKey(node, record, ctx, &static_cast<MusicNode*>(node)->audioPath,
                    [](Node* music, ResourceManager* resources, std::string_view path) {
                      return MusicNode_Load(static_cast<MusicNode*>(music), resources, path);
                    });
}

}  // namespace

constexpr Node_KindHooks MUSIC_NODE_KIND{
    .factory = factory_music,
    .keywords = MUSIC_KEYWORDS,
    .writeBlock = write_music,
    .readBlock = read_music,
    .scriptTypeName = "MusicNode",
};
