// Sounds and music of the resource manager without an audio device: slots,
// reference counting, import gain, package bytes and names.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/log.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

constexpr int FRAMES = 2205;  // 0.1 s at 22050 Hz

class ResourceAudioTest : public ::testing::Test {
 protected:
  // Every test runs with no audio device, so loads decode samples but make no playable raylib
  // sound; each test gets a fresh manager, an empty import cache and snd/hit.wav of FRAMES frames
  // at 22050 Hz, written with amplitude argument 8000.
  void SetUp() override {
    ASSERT_FALSE(IsAudioDeviceReady());
    ASSERT_FALSE(dir.path().empty());
    // Expected errors such as "Sound not found" would otherwise reach stderr; TearDown restores
    // Info.
    Log_SetStderrLevel(LogLevel::Fatal);
    SetTraceLogLevel(LOG_WARNING);
    // Gain and bus come through the import cache, which must not carry records between tests.
    Asset_ImportsReset();
    rm = std::make_unique<ResourceManager>();
    ResourceManager_Init(rm.get());
    ASSERT_TRUE(WriteWav(dir / "snd/hit.wav", FRAMES, 22050, 8000));
  }
  void TearDown() override {
    ResourceManager_Terminate(rm.get());
    Log_SetStderrLevel(LogLevel::Info);
  }

  AudioSound* LoadSound(const std::string& path) {
    AudioSound* s = nullptr;
    // loadAudioSound is called through the manager with the manager passed explicitly; the helper
    // turns its bool-plus-out-parameter form into a pointer or null.
    return rm->loadAudioSound(rm.get(), path, &s) ? s : nullptr;
  }
  AudioMusic* LoadMusic(const std::string& path) {
    AudioMusic* m = nullptr;
    return rm->loadAudioMusic(rm.get(), path, &m) ? m : nullptr;
  }

  ScratchDir dir;
  std::unique_ptr<ResourceManager> rm;
};

}  // namespace

TEST_F(ResourceAudioTest, SoundWithoutADeviceGetsSamplesButNoRaylibSound) {
  AudioSound* s = LoadSound(dir / "snd/hit.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, &rm->audioSounds[0]);
  EXPECT_EQ(s->refCount, 1);
  EXPECT_EQ(s->fileName(), "hit.wav");
  // frameCount 0 shows no raylib Sound was made without a device, while pcm still holds the
  // decoded samples.
  EXPECT_EQ(s->sound.frameCount, 0u);
  // Resampled to 48 kHz stereo: about twice the frames, two samples each.
  size_t frames = s->pcm.size() / 2;
  // pcm is interleaved stereo, so its size is even; 2205 frames at 22050 Hz are 0.1 s, which at 48
  // kHz is 2205 * 48000 / 22050 = 4800 frames, allowed to be off by 4.
  EXPECT_EQ(s->pcm.size() % 2, 0u);
  EXPECT_NEAR((double)frames, FRAMES * 48000.0 / 22050.0, 4);
  // The 16-bit value 8000 reads as 8000 / 32768 ≈ 0.244 after conversion to float.
  EXPECT_NEAR(s->pcm[s->pcm.size() / 2], 8000.0f / 32768.0f, 1e-3);
  EXPECT_EQ(rm->audioCount, 1);
}

TEST_F(ResourceAudioTest, SlotReuseAndCounts) {
  ASSERT_TRUE(WriteWav(dir / "snd/other.wav", 100, 22050, 100));
  ASSERT_TRUE(WriteWav(dir / "snd/third.wav", 100, 22050, 100));
  AudioSound* a = LoadSound(dir / "snd/hit.wav");
  AudioSound* b = LoadSound(dir / "snd/hit.wav");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // A second load of the same path returns the same slot with refCount 2.
  EXPECT_EQ(a->refCount, 2);
  AudioSound* other = LoadSound(dir / "snd/other.wav");
  // A new path goes to the next slot and audioCount rises to 2.
  EXPECT_EQ(other, &rm->audioSounds[1]);
  EXPECT_EQ(rm->audioCount, 2);

  ResourceManager_ReleaseSound(rm.get(), a);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_FALSE(a->filePath.empty());
  ResourceManager_ReleaseSound(rm.get(), a);
  // At refCount 0 the slot is cleared, path and samples emptied, which is what marks it free.
  EXPECT_TRUE(a->filePath.empty());
  EXPECT_TRUE(a->pcm.empty());
  EXPECT_EQ(a->refCount, 0);

  // The freed slot is taken again without raising the count.
  AudioSound* third = LoadSound(dir / "snd/third.wav");
  // third.wav lands in the freed slot 0, and audioCount stays 2.
  EXPECT_EQ(third, a);
  EXPECT_EQ(rm->audioCount, 2);

  // Releasing a free slot, a slot of nobody's, or nothing does nothing.
  ResourceManager_ReleaseSound(rm.get(), &rm->audioSounds[5]);
  AudioSound stray;
  stray.filePath = "x";
  stray.refCount = 1;
  // The stray object is not one of the manager's slots, so its refCount stays 1; a null manager
  // leaves third untouched as well.
  ResourceManager_ReleaseSound(rm.get(), &stray);
  EXPECT_EQ(stray.refCount, 1);
  ResourceManager_ReleaseSound(nullptr, third);
  EXPECT_EQ(third->refCount, 1);
}

TEST_F(ResourceAudioTest, AllSlotsHeldNewPathFailsLoadedPathStillReused) {
  // Files that do not decode still fill a slot (silent), so empty files do.
  for (int i = 1; i < RESOURCE_MAX_SOUNDS; ++i) {
    // Empty files decode to silence but still take slots, filling all but the last; hit.wav then
    // takes the last one, so slot 0 belongs to an empty file and has no samples.
    std::string path = dir / ("many/s" + std::to_string(i) + ".wav");
    WriteText(path, "");
    ASSERT_NE(LoadSound(path), nullptr) << i;
  }
  ASSERT_NE(LoadSound(dir / "snd/hit.wav"), nullptr);
  EXPECT_EQ(rm->audioCount, RESOURCE_MAX_SOUNDS);
  EXPECT_TRUE(rm->audioSounds[0].pcm.empty());

  ASSERT_TRUE(WriteWav(dir / "snd/new.wav", 100, 22050, 1));
  LogCapture log;
  // With every slot held, a new path fails and logs exactly one error.
  EXPECT_EQ(LoadSound(dir / "snd/new.wav"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Max audios reached"), 1);
  // A path already held is still found, raising its count to 2.
  AudioSound* again = LoadSound(dir / "snd/hit.wav");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->refCount, 2);
}

TEST_F(ResourceAudioTest, MusicSlotsFillUpToo) {
  for (int i = 0; i < RESOURCE_MAX_MUSIC; ++i) {
    // Music slots fill the same way from empty files; at the limit a new path fails with its own
    // message, while a loaded path still succeeds.
    std::string path = dir / ("music/m" + std::to_string(i) + ".ogg");
    WriteText(path, "");
    ASSERT_NE(LoadMusic(path), nullptr) << i;
  }
  WriteText(dir / "music/extra.ogg", "");
  LogCapture log;
  EXPECT_EQ(LoadMusic(dir / "music/extra.ogg"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Max music streams reached"), 1);
  EXPECT_NE(LoadMusic(dir / "music/m7.ogg"), nullptr);
}

TEST_F(ResourceAudioTest, ImportGainScalesSamplesAndSetsMusicGain) {
  ASSERT_TRUE(WriteWav(dir / "snd/quiet.wav", FRAMES, 22050, 8000));
  WriteText(dir / "snd/quiet.wav.import.json", R"({"gain_db": -6})");
  // quiet.wav gets -6 dB; hit.wav gets gain 0 plus a bus, which leaves its samples as decoded.
  WriteText(dir / "snd/hit.wav.import.json", R"({"gain_db": 0, "bus": "SFX"})");
  AudioSound* plain = LoadSound(dir / "snd/hit.wav");
  AudioSound* quiet = LoadSound(dir / "snd/quiet.wav");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(quiet, nullptr);
  ASSERT_EQ(plain->pcm.size(), quiet->pcm.size());
  ASSERT_FALSE(plain->pcm.empty());
  // Decibels to a linear factor: 10^(-6/20) ≈ 0.501; both files are written alike, so every 97th
  // sample of quiet must equal plain times that factor.
  float g = std::pow(10.0f, -6.0f / 20.0f);
  EXPECT_NEAR(g, 0.501f, 0.001f);
  for (size_t i = 0; i < plain->pcm.size(); i += 97) EXPECT_FLOAT_EQ(quiet->pcm[i], plain->pcm[i] * g) << i;
  EXPECT_NEAR(plain->pcm[plain->pcm.size() / 2], 8000.0f / 32768.0f, 1e-3);  // gain 0: untouched

  WriteText(dir / "music/a.ogg", "");
  WriteText(dir / "music/a.ogg.import.json", R"({"gain_db": -6})");
  WriteText(dir / "music/b.ogg", "");
  AudioMusic* a = LoadMusic(dir / "music/a.ogg");
  AudioMusic* b = LoadMusic(dir / "music/b.ogg");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Music keeps the factor in gain instead of scaling samples; b.ogg has no settings file and gets
  // 1.0.
  EXPECT_NEAR(a->gain, 0.501f, 0.001f);
  EXPECT_EQ(b->gain, 1.0f);
  // The empty file gives no valid stream, no bytes and length 0, yet it still holds a slot.
  EXPECT_FALSE(IsMusicValid(a->music));
  EXPECT_TRUE(a->streamData.empty());  // the file is empty
  EXPECT_EQ(a->length(), 0);
}

TEST_F(ResourceAudioTest, PackagedMusicKeepsItsBytesUntilReleased) {
  ScratchDir project;
  // theme.ogg is 300 bytes of 'x', not real Ogg data, so only the bytes are compared.
  WriteText(project / "music/theme.ogg", std::string(300, 'x'));
  ASSERT_TRUE(WriteWav(project / "snd/boxed.wav", FRAMES, 22050, 4000));
  auto package = PackFolder(project.path(), dir / "game.tovek");
  ASSERT_NE(package, nullptr);
  rm->package_ = package.get();
  // shipped does not exist on disk, so paths under it can be served only from the package.
  rm->projectDir = dir / "shipped";

  AudioMusic* m = LoadMusic(dir / "shipped/music/theme.ogg");
  ASSERT_NE(m, nullptr);
  // Music loaded from the package keeps the packed bytes in streamData; the voice handle stays at
  // its default without a device.
  EXPECT_EQ(m->streamData, std::string(300, 'x'));
  EXPECT_EQ(m->voice, Mixer_Voice_Handle{});
  AudioMusic* again = LoadMusic(dir / "shipped/music/theme.ogg");
  EXPECT_EQ(again, m);
  ResourceManager_ReleaseMusic(rm.get(), m);
  // After the first release refCount is 1 and the bytes stay; the second release frees them
  // together with the slot.
  EXPECT_EQ(m->streamData.size(), 300u);
  ResourceManager_ReleaseMusic(rm.get(), m);
  EXPECT_TRUE(m->streamData.empty());
  EXPECT_TRUE(m->filePath.empty());

  // Sounds decode from the package's bytes.
  AudioSound* s = LoadSound(dir / "shipped/snd/boxed.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->pcm.empty());

  LogCapture log;
  // Paths in neither the disk folder nor the package fail with an error naming the full path
  // given.
  EXPECT_EQ(LoadMusic(dir / "shipped/music/none.ogg"), nullptr);
  EXPECT_EQ(LoadSound(dir / "shipped/snd/none.wav"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Music not found: " + (dir / "shipped/music/none.ogg")), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "Sound not found: " + (dir / "shipped/snd/none.wav")), 1);
  // Cleared before package goes out of scope, so the manager holds no pointer to it when TearDown
  // runs.
  rm->package_ = nullptr;
}

TEST_F(ResourceAudioTest, MissingFilesTakeNoSlot) {
  LogCapture log;
  EXPECT_EQ(LoadSound(dir / "snd/none.wav"), nullptr);
  EXPECT_EQ(LoadMusic(dir / "music/none.ogg"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Sound not found: " + (dir / "snd/none.wav")), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "Music not found: " + (dir / "music/none.ogg")), 1);
  // Neither count rises, so a failed load takes no slot.
  EXPECT_EQ(rm->audioCount, 0);
  EXPECT_EQ(rm->musicCount, 0);
}

TEST_F(ResourceAudioTest, GetAndUnloadMatchNamesAndPaths) {
  WriteText(dir / "music/deep/theme.ogg", "");
  AudioMusic* m = LoadMusic(dir / "music/deep/theme.ogg");
  AudioSound* s = LoadSound(dir / "snd/hit.wav");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(s, nullptr);

  AudioSound* got = nullptr;
  // Lookup is by file name: "hit.wav" finds the slot loaded from snd/hit.wav, and a successful get
  // adds a reference just as a load does.
  EXPECT_TRUE(rm->getAudioSound(rm.get(), "hit.wav", &got));
  EXPECT_EQ(got, s);
  EXPECT_FALSE(rm->getAudioSound(rm.get(), dir / "snd/hit.wav", &got));  // names only
  // A failed get writes null into the out pointer.
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(s->refCount, 2);
  AudioMusic* gotMusic = nullptr;
  EXPECT_TRUE(rm->getAudioMusic(rm.get(), "theme.ogg", &gotMusic));
  EXPECT_EQ(gotMusic, m);
  EXPECT_EQ(m->refCount, 2);

  // A bare name releases the slot loaded under a longer path; so does the path.
  rm->unloadAudioMusic(rm.get(), "theme.ogg");
  EXPECT_EQ(m->refCount, 1);
  // The bare-name unload took refCount from 2 to 1; this one by full path takes it to 0 and frees
  // the slot.
  rm->unloadAudioMusic(rm.get(), dir / "music/deep/theme.ogg");
  EXPECT_TRUE(m->filePath.empty());
  rm->unloadAudioSound(rm.get(), "hit.wav");
  rm->unloadAudioSound(rm.get(), "nothing.wav");
  // Unloading "hit.wav" took refCount from 2 to 1; the unknown name changed nothing.
  EXPECT_EQ(s->refCount, 1);
}

// An empty path or name never matches a free slot (free slots have empty
// paths and names too), and never takes or touches one.
TEST_F(ResourceAudioTest, EmptyNamesNeverMatchFreeSlots) {
  AudioSound* s = LoadSound(dir / "snd/hit.wav");
  ASSERT_NE(s, nullptr);
  // Load then release leaves slot 0 free but below audioCount 1, where a free slot's empty path
  // could meet an empty name.
  ResourceManager_ReleaseSound(rm.get(), s);  // slot 0 free again, below the count
  ASSERT_EQ(rm->audioCount, 1);
  WriteText(dir / "music/a.ogg", "");
  AudioMusic* m = LoadMusic(dir / "music/a.ogg");
  ResourceManager_ReleaseMusic(rm.get(), m);
  ASSERT_EQ(rm->musicCount, 1);

  LogCapture log;
  // Preset to a non-null value that is never dereferenced, so the check shows a failed load writes
  // null into the out parameter.
  AudioSound* sound = reinterpret_cast<AudioSound*>(1);
  EXPECT_FALSE(rm->loadAudioSound(rm.get(), "", &sound));
  EXPECT_EQ(sound, nullptr);
  EXPECT_FALSE(rm->getAudioSound(rm.get(), "", &sound));
  rm->unloadAudioSound(rm.get(), "");
  AudioMusic* music = reinterpret_cast<AudioMusic*>(1);
  EXPECT_FALSE(rm->loadAudioMusic(rm.get(), "", &music));
  EXPECT_EQ(music, nullptr);
  EXPECT_FALSE(rm->getAudioMusic(rm.get(), "", &music));
  rm->unloadAudioMusic(rm.get(), "");
  // Only the two loads log errors; get and unload of "" add no error line.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 2);  // one line per failed load

  // Every slot, not just slot 0, is still unowned with an empty path, and both counts are
  // unchanged.
  for (const AudioSound& slot : rm->audioSounds) {
    EXPECT_EQ(slot.refCount, 0);
    EXPECT_TRUE(slot.filePath.empty());
  }
  for (const AudioMusic& slot : rm->audioMusic) EXPECT_EQ(slot.refCount, 0);
  EXPECT_EQ(rm->audioCount, 1);
  EXPECT_EQ(rm->musicCount, 1);
}

TEST_F(ResourceAudioTest, TerminateReleasesEverySlotAndResetsTheCounts) {
  AudioSound* s = LoadSound(dir / "snd/hit.wav");
  // The second load leaves refCount at 2.
  LoadSound(dir / "snd/hit.wav");
  WriteText(dir / "music/a.ogg", "");
  AudioMusic* m = LoadMusic(dir / "music/a.ogg");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(m, nullptr);
  ResourceManager_Terminate(rm.get());
  // Terminate clears every slot and zeroes both counts, whatever the reference counts were.
  EXPECT_EQ(rm->audioCount, 0);
  EXPECT_EQ(rm->musicCount, 0);
  EXPECT_TRUE(s->filePath.empty());
  EXPECT_TRUE(s->pcm.empty());
  EXPECT_TRUE(m->filePath.empty());
}

TEST_F(ResourceAudioTest, FileExtensionTable) {
  struct Case {
    const char* path;
    const char* ext;
  };
  const Case cases[] = {
      {"music/theme.ogg", ".ogg"}, {"a.b/theme", ""},   {"theme.tar.mp3", ".mp3"},
      {"noext", ""},               {"dir/.hidden", ".hidden"}, {"", ""},
  };
  // file_ext_cstring returns the text from the last dot of the final path component, dot included:
  // ".mp3" from theme.tar.mp3, "" when the only dot is in a folder name as in "a.b/theme", and
  // ".hidden" for a name that starts with a dot.
  for (const Case& c : cases) EXPECT_EQ(file_ext_cstring(c.path), c.ext) << c.path;
}
