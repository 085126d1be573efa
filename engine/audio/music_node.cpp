#include "engine/audio/music_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

#include "engine/core/game.h"
#include "engine/resources/resource_manager.h"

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

// Streaming, fades and the finished event come with the audio subsystem.
void MusicNode_Update(Node*, GameContext*, float) {}

// Autoplay comes with the audio subsystem.
void MusicNode_Ready(Node*, GameContext*) {}

bool MusicNode_Load(MusicNode* node, ResourceManager* resources, std::string_view path) {
  if (!node || !resources || !resources->loadAudioMusic) return false;
  AudioMusic* music = nullptr;
  if (!resources->loadAudioMusic(resources, path, &music) || !music) return false;
  if (node->music) ResourceManager_ReleaseMusic(resources, node->music);
  node->music = music;
  music->music.looping = node->looping;
  node->timeLength = IsMusicValid(music->music) ? GetMusicTimeLength(music->music) : 0;
  return true;
}

// Stopping the stream comes with the audio subsystem.
void MusicNode_Destroy(Node* node, GameContext* ctx) {
  auto* music = static_cast<MusicNode*>(node);
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  if (music->music && resources) ResourceManager_ReleaseMusic(resources, music->music);
  music->music = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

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

constexpr std::string_view KIND_KEYWORDS[] = {"music"};

}  // namespace

constexpr Node_KindHooks MUSIC_NODE_KIND{
    .factory = factory_music,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteMusic,
    .readBlock = SceneBlock_ReadMusic,
    .scriptTypeName = "MusicNode",
};
