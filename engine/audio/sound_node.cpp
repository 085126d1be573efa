#include "engine/audio/sound_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

#include "engine/core/game.h"
#include "engine/resources/resource_manager.h"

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

// Voice upkeep and positional volume come with the audio subsystem.
void SoundNode_Update(Node*, GameContext*, float) {}

// Autoplay comes with the audio subsystem.
void SoundNode_Ready(Node*, GameContext*) {}

bool SoundNode_Load(SoundNode* node, ResourceManager* resources, std::string_view path) {
  if (!node || !resources || !resources->loadAudioSound) return false;
  AudioSound* sound = nullptr;
  if (!resources->loadAudioSound(resources, path, &sound) || !sound) return false;
  if (node->audio) ResourceManager_ReleaseSound(resources, node->audio);
  node->audio = sound;
  return true;
}

// Stopping the voices comes with the audio subsystem.
void SoundNode_Destroy(Node* node, GameContext* ctx) {
  auto* sound = static_cast<SoundNode*>(node);
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  if (sound->audio && resources) ResourceManager_ReleaseSound(resources, sound->audio);
  sound->audio = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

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

constexpr std::string_view KIND_KEYWORDS[] = {"sound"};

}  // namespace

constexpr Node_KindHooks SOUND_NODE_KIND{
    .factory = factory_sound,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteSound,
    .readBlock = SceneBlock_ReadSound,
    .scriptTypeName = "SoundNode",
};
