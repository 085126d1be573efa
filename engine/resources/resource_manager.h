#pragma once
// Shared, reference-counted resources of the game: textures, sounds, music.
//
// Holders ask for a resource by path and give the reference back when done;
// one file is uploaded, decoded or opened once however many holders it has,
// and it is unloaded when the last one lets go. Loading works without a
// window or an audio device: the resource is registered all the same, just
// without a GPU texture, raylib sound or music stream.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <raylib.h>

#include "engine/audio/mixer.h"
#include "engine/resources/asset_import.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/ase_cache.h"

inline constexpr int RESOURCE_MAX_SOUNDS = 1000;
inline constexpr int RESOURCE_MAX_MUSIC = 1000;

// The last component of a path (after the last "/" or "\"); a view into it.
std::string_view Resource_FileName(std::string_view path);

// One shared texture as the resource manager keeps it. Holders see the
// SharedTexture part; `path` is the key it was loaded under.
struct ResourceTexture : SharedTexture {
  int64_t modTime = 0;  // file time (ns) when loaded; 0: not reloadable
  std::string_view fileName() const { return Resource_FileName(path); }
};

// One sound slot: free while `filePath` is empty.
struct AudioSound {
  std::string filePath;
  std::vector<float> pcm;  // 48 kHz stereo float, interleaved, import gain applied
  Sound sound{};           // raylib sound, only while the audio device is ready
  int64_t refCount = 0;
  std::string_view fileName() const { return Resource_FileName(filePath); }
};

// One music slot: free while `filePath` is empty.
struct AudioMusic {
  std::string filePath;
  Music music{};                    // raylib stream, only while the audio device is ready
  int64_t refCount = 0;
  std::string streamData;           // the file's bytes, decoded by each mixer voice
  int64_t frameCount = 0;           // the stream's length in frames; 0 when it does not decode
  int64_t sampleRate = 0;
  Mixer_Voice_Handle voice;
  float gain = 1;                   // linear gain from the import settings
  std::string_view fileName() const { return Resource_FileName(filePath); }
  // Seconds; 0 when the bytes do not decode.
  float length() const { return sampleRate > 0 ? (float)((double)frameCount / (double)sampleRate) : 0.0f; }
};

// The export texture atlas: images packed into pages, found by their
// project-relative path.
struct Atlas_Entry {
  int64_t page = 0;  // 0-based page index
  Rectangle rect{};  // pixels on the page
};
struct Atlas_Page {
  std::string file;  // package path of the page image
  Texture_Filter filter = Texture_Filter::Point;
  Texture2D texture{};  // id 0 while not loaded
  int64_t refs = 0;     // live textures that are regions of this page
};
struct Atlas_Index {
  bool ready = false;
  std::unordered_map<std::string, Atlas_Entry> entries;  // by project-relative path
  std::vector<Atlas_Page> pages;
};

struct TovekPackage;

struct ResourceManager;
struct ResourceTextureIndex;
using ResourceLoadTextureProc = bool (*)(ResourceManager* resources, std::string_view path, SharedTexture** out);
using ResourceNameTextureProc = bool (*)(ResourceManager* resources, std::string_view name, SharedTexture** out);
using ResourceUnloadProc = void (*)(ResourceManager* resources, std::string_view name);
using ResourceLoadSoundProc = bool (*)(ResourceManager* resources, std::string_view path, AudioSound** out);
using ResourceLoadMusicProc = bool (*)(ResourceManager* resources, std::string_view path, AudioMusic** out);

struct ResourceManager {
  std::vector<ResourceTexture*> textures;  // in load order
  AudioSound audioSounds[RESOURCE_MAX_SOUNDS];
  AudioMusic audioMusic[RESOURCE_MAX_MUSIC];
  int64_t audioCount = 0;  // sound slots ever used (freed ones below are reused)
  int64_t musicCount = 0;

  ResourceLoadTextureProc loadTexture = nullptr;
  ResourceNameTextureProc getTexture = nullptr;
  ResourceUnloadProc unloadTexture = nullptr;
  ResourceLoadSoundProc loadAudioSound = nullptr;
  ResourceLoadSoundProc getAudioSound = nullptr;
  ResourceUnloadProc unloadAudioSound = nullptr;
  ResourceLoadMusicProc loadAudioMusic = nullptr;
  ResourceLoadMusicProc getAudioMusic = nullptr;
  ResourceUnloadProc unloadAudioMusic = nullptr;

  TovekPackage* package_ = nullptr;  // the asset manager's open package, or none
  std::string projectDir;            // the asset manager's project folder
  Atlas_Index atlas;
  Ase_Cache aseprite;

  ResourceTextureIndex* index = nullptr;  // textures by path, made on first use
  bool noAudioDeviceReported = false;     // the missing audio device has been logged

  ResourceManager() = default;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;
  // Frees what Terminate did not (records only: no GPU or audio calls).
  ~ResourceManager();
};

// Input prompts and Aseprite files give their images through these hooks,
// bound by the input and Aseprite layers; while unbound such paths fail.
using ResourceImageProc = bool (*)(ResourceManager* resources, std::string_view path, Image* out);
extern ResourceImageProc Resource_PromptImage;     // "prompts:" names
extern ResourceImageProc Resource_AsepriteImage;   // first frame of a .aseprite/.ase file

// Monotonic time (ns) of the last hot-reload poll; 0 at start.
extern int64_t textureCheck;

// Empty lists, procedure fields bound.
void ResourceManager_Init(ResourceManager* resources);
// Frees every texture, sound and music whatever its count, the atlas and the
// import-settings cache and table.
void ResourceManager_Terminate(ResourceManager* resources);

// --- Textures.
// A texture with one more reference; `standalone` asks for a texture of its
// own rather than a region of the export atlas.
bool texture_load(ResourceManager* resources, std::string_view path, bool standalone, SharedTexture** out);
bool LoadTexture_FilePath(ResourceManager* resources, std::string_view path, SharedTexture** out);
// The first texture whose file name equals `name`, with one more reference.
bool GetTexture(ResourceManager* resources, std::string_view name, SharedTexture** out);
// Releases once the first texture whose path or file name equals `name`.
void UnloadTexture(ResourceManager* resources, std::string_view name);
// Gives one reference back; at zero the texture is unloaded and removed.
// A texture the manager does not hold is left alone.
void ResourceManager_ReleaseTexture(ResourceManager* resources, SharedTexture* texture);
// Registers an already decoded image under a path (reusing a texture of that
// path when there is one). The image stays the caller's.
SharedTexture* ResourceManager_TextureFromImage(ResourceManager* resources, std::string_view path, Image image);
// The effective import settings of an image, and applying them to a texture
// (nothing without a texture or a window).
Texture_Import_Entry Texture_ImportFor(ResourceManager* resources, std::string_view path);
void Texture_ApplyImport(Texture2D* texture, const Texture_Import_Entry& entry);
// The bytes of an asset from the open package; false without one.
bool resource_bytes(ResourceManager* resources, std::string_view path, std::string* out);
// Hot reload: at most twice a second, textures whose file changed on disk are
// reloaded in place. Needs a window.
void ResourceManager_CheckForChanges(ResourceManager* resources);

// --- The export atlas.
// Reads "atlas/atlas.json": pages and entries; the index is ready afterwards.
// False when the text is not a JSON object (the index is then empty).
bool Atlas_Parse(Atlas_Index* atlas, std::string_view text);
// Unloads the page textures and clears the index.
void Atlas_Unmount(Atlas_Index* atlas);
// The atlas entry of an image path (made project-relative first).
bool Atlas_Lookup(const ResourceManager* resources, std::string_view path, Atlas_Entry* out);

// --- Sounds and music.
bool ResourceManager_LoadAudioSound(ResourceManager* resources, std::string_view path, AudioSound** out);
bool GetAudioSound(ResourceManager* resources, std::string_view name, AudioSound** out);
void UnloadAudioSound(ResourceManager* resources, std::string_view name);
bool ResourceManager_LoadAudioMusic(ResourceManager* resources, std::string_view path, AudioMusic** out);
bool GetAudioMusic(ResourceManager* resources, std::string_view name, AudioMusic** out);
void UnloadAudioMusic(ResourceManager* resources, std::string_view name);
void ResourceManager_ReleaseSound(ResourceManager* resources, AudioSound* sound);
void ResourceManager_ReleaseMusic(ResourceManager* resources, AudioMusic* music);
// The extension of the path's last component from its last "." (".ogg");
// empty when it has none. Tells raylib the type of bytes in memory.
std::string file_ext_cstring(std::string_view path);

// Releases every sound and music slot whatever its count (part of Terminate).
void ResourceManager_ReleaseAllAudio(ResourceManager* resources);
