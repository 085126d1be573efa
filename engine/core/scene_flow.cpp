/*
 * Drives scene changes with a covering overlay, an optional loading screen and preloading of the
 * target's assets. A change starts a preload in `game->preloads`, keyed by scene, which walks the
 * scene's JSON for texture, sound, music and font paths. Each frame Scene_FlowPreloadStep starts
 * those loads within a time budget and hands textures to decode jobs, which it collects later. The
 * overlay covers the canvas, waits until the preload is complete, requests the change and then
 * uncovers. Scene_FlowAfterChange releases the preloads of scenes that have loaded.
 */
#include "engine/core/scene_flow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/project/asset_manager.h"
#include "engine/core/decoder.h"
#include "engine/core/game.h"
#include "engine/base/json.h"
#include "engine/core/scene.h"
#include "engine/base/ticker.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/core/services.h"

// --- Transitions and loading screens ------------------------------------------------

void Game_ChangeSceneWith(Game* game, Scene* scene, Transition_Kind kind, Color color, float duration) {
  if (!game || !scene) return;
  // With no duration the change is requested at once, with no overlay and no preload.
  if (duration <= 0) {
    game->sceneManager.nextScene = scene;
    return;
  }
  Scene_PreloadBegin(game, scene);
  // Starts covering from time 0; Scene_AdvanceTransition later requests the actual change.
  game->transition = Scene_Transition{true, kind, color, duration, 0, true, scene};
}

void Game_ChangeSceneVia(Game* game, Scene* target, Scene* screen, Transition_Kind kind, Color color, float duration,
                         float minTime) {
  if (!game || !target) return;
  Scene* now = target;
  color.a = 255;
  // With a distinct loading screen, the target's preload starts now and the overlay goes to the
  // screen first; Scene_AdvanceLoading carries on from there. A nil screen, or the target itself
  // as the screen, gives a plain transition to the target.
  if (screen && screen != target) {
    Scene_PreloadBegin(game, target);
    game->loading = Scene_Loading{true, target, screen, kind, duration, color, minTime, 0};
    now = screen;
  }
  if (duration <= 0) {
    game->sceneManager.nextScene = now;
    return;
  }
  Scene_PreloadBegin(game, now);
  game->transition = Scene_Transition{true, kind, color, duration, 0, true, now};
}

void Scene_AdvanceTransition(Game* game, float dt) {
  Scene_Transition& t = game->transition;
  if (!t.active) return;
  t.t += dt;
  if (t.covering) {
    // The cover holds while the preload runs: after `duration` the overlay is full, and the change
    // is requested only once progress reaches 1. Then `t` restarts for the uncovering half.
    if (t.t >= t.duration && Scene_PreloadProgress(game, t.target) >= 1.0f) {
      ChangeScene_ByPtr(&game->sceneManager, t.target);
      t.covering = false;
      t.t = 0;
    }
  } else if (t.t >= t.duration) {
    t = Scene_Transition{};
  }
}

void Scene_AdvanceLoading(Game* game, float dt) {
  Scene_Loading& l = game->loading;
  // Time on the loading screen counts only while the screen is the current scene and no transition
  // is running, that is, once the reveal into it has finished.
  if (!l.active || game->sceneManager.currentScene != l.screen || game->transition.active) return;
  l.shown += dt;
  // The screen is left only when the minimum time has passed and the target is fully preloaded.
  if (l.shown < l.minTime || Scene_PreloadProgress(game, l.target) < 1.0f) return;
  l.active = false;
  if (!l.target) return;
  if (l.duration > 0) {
    Scene_PreloadBegin(game, l.target);
    game->transition = Scene_Transition{true, l.kind, l.color, l.duration, 0, true, l.target};
  } else {
    game->sceneManager.nextScene = l.target;
  }
}

void Scene_DrawTransition(Game* game) {
  if (!game || !game->transition.active || !IsWindowReady()) return;
  const Scene_Transition& t = game->transition;
  // Progress runs from 0 to 1, with the duration floored to avoid a division by zero, then goes
  // through smoothstep. For example, p = 0.25 gives s = 0.0625 * 2.5 = 0.15625.
  float p = std::clamp(t.t / std::max(t.duration, 0.0001f), 0.0f, 1.0f);
  float s = p * p * (3 - 2 * p);
  // `a` is the covered fraction: it rises to 1 while covering and falls back to 0 while
  // uncovering.
  float a = t.covering ? s : 1 - s;
  // The overlay covers the game's canvas (which the player fits into its window).
  const Vector2 canvas = Game_VirtualSize(game);
  float W = canvas.x, H = canvas.y;
  Color c = t.color;
  switch (t.kind) {
    case Transition_Kind::Fade: {
      Color faded = c;
      // The colour's own alpha scales the fade; the loading-screen path has already forced it to
      // 255.
      faded.a = (unsigned char)(a * c.a);
      DrawRectangleRec(Rectangle{0, 0, W, H}, faded);
      break;
    }
    case Transition_Kind::WipeLeft:
      // While covering, the band grows from the right edge leftward; while uncovering, it shrinks
      // toward the left edge, so the wipe keeps moving left. The other wipes follow the same
      // pattern in their own directions.
      DrawRectangleRec(t.covering ? Rectangle{(1 - a) * W, 0, a * W, H} : Rectangle{0, 0, a * W, H}, c);
      break;
    case Transition_Kind::WipeRight:
      DrawRectangleRec(t.covering ? Rectangle{0, 0, a * W, H} : Rectangle{(1 - a) * W, 0, a * W, H}, c);
      break;
    case Transition_Kind::WipeUp:
      DrawRectangleRec(t.covering ? Rectangle{0, (1 - a) * H, W, a * H} : Rectangle{0, 0, W, a * H}, c);
      break;
    case Transition_Kind::WipeDown:
      DrawRectangleRec(t.covering ? Rectangle{0, 0, W, a * H} : Rectangle{0, (1 - a) * H, W, a * H}, c);
      break;
    case Transition_Kind::Circle: {
      // R is half the canvas diagonal plus 2, so the full disc reaches past the corners; a 320x180
      // canvas gives about 183.6 + 2 = 185.6. At a = 0 the inner radius equals R and nothing
      // shows.
      float R = std::sqrt(W * W + H * H) / 2 + 2;
      DrawRing(Vector2{W / 2, H / 2}, (1 - a) * R, R, 0, 360, 96, c);
      break;
    }
  }
}

// --- Preloading -------------------------------------------------------------------------

namespace {

const char* kind_name(Preload_Kind kind) {
  switch (kind) {
    case Preload_Kind::Texture: return "Texture";
    case Preload_Kind::Sound: return "Sound";
    case Preload_Kind::Music: return "Music";
    case Preload_Kind::Font: return "Font";
  }
  return "Texture";
}

bool is_image_path(std::string_view s) {
  for (std::string_view ext : {".png", ".jpg", ".jpeg", ".bmp", ".qoi", ".tga"}) {
    if (Text_EndsWithFold(s, ext)) return true;
  }
  return false;
}

// Collects the asset paths of a scene's JSON into a preload, each only once.
struct Walker {
  Game* game;
  Scene_Preload* preload;
  std::set<std::string> seen;

  void add(Preload_Kind kind, std::string_view path, float size) {
    if (path.empty()) return;
    char number[32];
    // The duplicate key holds kind, path and size, so one font at two sizes gives two items; the
    // other kinds use size 0.
    std::snprintf(number, sizeof number, "%g", size);
    std::string key = std::string(kind_name(kind)) + "|" + std::string(path) + "|" + number;
    if (!seen.insert(key).second) return;
    preload->items.push_back(Preload_Item{kind, std::string(path), size, nullptr, nullptr, false});
  }

  void walk(const JsonValue* v, int depth) {
    if (!v || depth > 64) return;
    if (v->kind == JsonKind::Array) {
      for (const JsonValue& item : *v) walk(&item, depth + 1);
      return;
    }
    if (v->kind != JsonKind::Object) return;
    // An "audio" key counts as music only on a MusicNode record; on any other record it is a
    // sound.
    bool music = sj_string(v, "type", "") == "MusicNode";
    add(Preload_Kind::Texture, sj_string(v, "texture_path", ""), 0);
    if (const JsonValue* t = Json_Get(v, "texture")) {
      if (t->kind == JsonKind::Object) add(Preload_Kind::Texture, sj_string(t, "path", ""), 0);
      else if (t->kind == JsonKind::String) add(Preload_Kind::Texture, t->String(), 0);
    }
    add(Preload_Kind::Texture, sj_string(v, "sheet", ""), 0);
    if (const JsonValue* frames = sj_arr(v, "frames")) {
      for (const JsonValue& f : *frames) {
        if (f.kind == JsonKind::String) add(Preload_Kind::Texture, f.String(), 0);
      }
    }
    if (const JsonValue* map = Json_Get(v, "tilemap"); map && map->kind == JsonKind::Object) {
      add(Preload_Kind::Texture, sj_string(map, "tileset", ""), 0);
    }
    if (const JsonValue* audio = Json_Get(v, "audio"); audio && audio->kind == JsonKind::String) {
      add(music ? Preload_Kind::Music : Preload_Kind::Sound, audio->String(), 0);
    }
    if (const JsonValue* props = Json_Get(v, "properties"); props && props->kind == JsonKind::Object) {
      for (uint32_t i = 0; i < props->count; ++i) {
        const JsonValue& value = props->Members()[i].value;
        if (value.kind == JsonKind::String && is_image_path(value.String())) add(Preload_Kind::Texture, value.String(), 0);
      }
      std::string_view font = sj_string(props, "font", "");
      // The font is loaded at the "fontSize" of the same properties, or 24 when that key is
      // absent.
      if (!font.empty()) add(Preload_Kind::Font, font, sj_float(props, "fontSize", 24));
    }
    if (const JsonValue* c = Json_Get(v, "component"); c && c->kind == JsonKind::String) {
      std::string path(c->String());
      // Component paths go into the same `seen` set, so each component file is read and walked
      // only once. This also stops components that include each other from recursing. A file that
      // can't be read or parsed adds nothing.
      if (seen.insert(path).second) {
        std::string text;
        if (AssetManager_ReadFileBytes(&game->assetManager, path, &text) || File_ReadAll(path, &text)) {
          if (const JsonValue* root = Json_Parse(text, Temp_Allocator(), nullptr)) walk(root, depth + 1);
        }
      }
    }
    // Every member is then walked as well, which reaches nested records and arrays.
    for (uint32_t i = 0; i < v->count; ++i) walk(&v->Members()[i].value, depth + 1);
  }
};

void finish(Scene_Preload* p, Preload_Item& item) {
  // Marking an item twice has no effect, so `done` counts each item once and progress never passes
  // 1.
  if (item.finished) return;
  item.finished = true;
  ++p->done;
}

void release_item(Game* game, Preload_Item& item) {
  if (Decode_Job* job = item.job) {
    // An uploaded job is freed along with its texture; a job still decoding is marked abandoned
    // and left to the decode side.
    if (job->uploaded) {
      if (job->texture) Game_ReleaseTexture(game, job->texture);
      decode_free(job);
    } else {
      job->abandoned = true;  // freed when it comes back
    }
    item.job = nullptr;
  }
  if (item.held) {
    ResourceManager* resources = &game->resourceManager;
    switch (item.kind) {
      case Preload_Kind::Texture: Game_ReleaseTexture(game, static_cast<SharedTexture*>(item.held)); break;
      case Preload_Kind::Sound: ResourceManager_ReleaseSound(resources, static_cast<AudioSound*>(item.held)); break;
      case Preload_Kind::Music: ResourceManager_ReleaseMusic(resources, static_cast<AudioMusic*>(item.held)); break;
      case Preload_Kind::Font: break;
    }
  }
  item.held = nullptr;
}

SharedTexture* make_texture(void* user, const std::string& path, Image image) {
  return Game_TextureFromImage(static_cast<Game*>(user), path, image);
}

}  // namespace

void Scene_PreloadBegin(Game* game, Scene* scene) {
  // Nothing is done for a scene that is already loaded or already has a preload.
  if (!game || !scene || scene->isLoaded || game->preloads.count(scene)) return;
  auto* preload = new Scene_Preload();
  game->preloads[scene] = preload;
  // The preload is registered even when there is no source text or it fails to parse; with no
  // items its progress is 1, so a transition waiting on it is not held up.
  if (scene->sourceJson.empty()) return;
  const JsonValue* root = Json_Parse(scene->sourceJson, Temp_Allocator(), nullptr);
  if (!root) return;
  Walker walker{game, preload, {}};
  walker.walk(root, 0);
}

float Scene_PreloadProgress(Game* game, Scene* scene) {
  if (!scene) return 0;
  // A loaded scene counts as complete; a scene without a preload reports 0.
  if (scene->isLoaded) return 1;
  auto it = game ? game->preloads.find(scene) : std::map<Scene*, Scene_Preload*>::iterator();
  if (!game || it == game->preloads.end()) return 0;
  const Scene_Preload* p = it->second;
  // For example, 3 of 4 items finished gives 0.75, and an empty item list gives 1.
  return p->items.empty() ? 1.0f : (float)p->done / (float)p->items.size();
}

void Scene_PreloadRelease(Game* game, Scene* scene) {
  if (!game) return;
  auto it = game->preloads.find(scene);
  if (it == game->preloads.end()) return;
  for (Preload_Item& item : it->second->items) release_item(game, item);
  delete it->second;
  game->preloads.erase(it);
}

void Scene_FlowCollectDecodes(Game* game) { Decode_Collect(4, make_texture, game); }

void Scene_FlowPreloadStep(Game* game) {
  if (game->preloads.empty()) return;
  const int64_t started = Time_MonotonicNs();
  for (auto& [scene, preload] : game->preloads) {
    // First collects the decode jobs started on earlier steps, those with indices below `next`.
    // Each item takes its job's texture, and the job's pointer to it is cleared before the job is
    // freed.
    for (size_t i = 0; i < preload->next; ++i) {
      Preload_Item& item = preload->items[i];
      if (item.job && item.job->uploaded) {
        item.held = item.job->texture;
        item.job->texture = nullptr;
        decode_free(item.job);
        item.job = nullptr;
        finish(preload, item);
      }
    }
    // Starts more items until about 4 ms have passed since this call began; all preloads share
    // that one budget.
    while (preload->next < preload->items.size() && Time_MonotonicNs() - started <= 4000000) {
      Preload_Item& item = preload->items[preload->next++];
      // Without a window nothing is loaded, and the item just counts as finished.
      if (!IsWindowReady()) {
        finish(preload, item);
        continue;
      }
      std::string path = Game_ResolveAssetPath(game, item.path);
      switch (item.kind) {
        case Preload_Kind::Texture: {
          if (SharedTexture* loaded = Game_TakeLoadedTexture(game, path)) {
            item.held = loaded;
            finish(preload, item);
            break;
          }
          std::vector<uint8_t> bytes;
          if (!Decode_ReadBytes(&game->resourceManager, path, &bytes)) {
            // A file that can't be read counts as finished, so a missing asset does not stall the
            // transition.
            finish(preload, item);
            break;
          }
          // This item is finished later, when the collecting loop above finds its job uploaded.
          item.job = Decode_Submit(path, std::move(bytes));
          break;
        }
        case Preload_Kind::Sound: {
          // Loads without an audio device too (decoded, silent), so the
          // scene's nodes find the sound already there.
          ResourceManager* resources = &game->resourceManager;
          AudioSound* sound = nullptr;
          // The loader hook is optional; the item finishes whether or not a sound was loaded.
          if (resources->loadAudioSound && resources->loadAudioSound(resources, path, &sound)) item.held = sound;
          finish(preload, item);
          break;
        }
        case Preload_Kind::Music: {
          ResourceManager* resources = &game->resourceManager;
          AudioMusic* music = nullptr;
          if (resources->loadAudioMusic && resources->loadAudioMusic(resources, path, &music)) item.held = music;
          finish(preload, item);
          break;
        }
        case Preload_Kind::Font:
          // Warmed in the engine font cache, which keeps it until the game
          // ends; nothing is held for it here.
          Services_Call<&Engine_Service::warmFont>(item.path, item.size, &game->gameContext);
          finish(preload, item);
          break;
      }
    }
  }
}

void Scene_FlowAfterChange(Game* game) {
  if (game->preloads.empty()) return;
  std::vector<Scene*> loaded;
  // Scenes are gathered first because Scene_PreloadRelease erases entries from the map being
  // iterated.
  for (auto& [scene, preload] : game->preloads) {
    if (scene->isLoaded) loaded.push_back(scene);
  }
  for (Scene* scene : loaded) Scene_PreloadRelease(game, scene);
}

// Releases every remaining preload when the game stops, marking decode jobs still in flight as
// abandoned.
void Scene_FlowShutdown(Game* game) {
  while (!game->preloads.empty()) Scene_PreloadRelease(game, game->preloads.begin()->first);
}

const Engine_Service SCENE_FLOW_SERVICE{
    .name = "scene flow",
    .stop = [](Game* game) { Scene_FlowShutdown(game); },
};
