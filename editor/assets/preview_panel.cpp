/*
 * Draws the editor's preview panel: a title row with five tab buttons, then the tab that
 * state->previewTab names, where Texture, Audio and Animation are drawn here and Scene and Script
 * by other renderers. Loaded media live in the one global previewMedia, which the load functions
 * fill and the tabs read every frame. Selecting an asset (Editor_SelectAsset) or a node
 * (PreviewPanel_OnNodeSelected) loads the matching media and switches the tab. Import settings
 * edited in the texture and audio tabs are saved through preview_save_import, and texture changes
 * are reapplied to loaded textures. Sound output and the frame clock go through the replaceable
 * hooks previewAudioOut and previewFrameTime.
 */
#include "editor/assets/preview_panel.h"

#include "engine/render/scene_draw.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "editor/shell/icons.h"
#include "editor/assets/asset_import.h"
#include "editor/assets/preview_scene.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "editor/drive/test_drive.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/audio/mixer.h"
#include "engine/audio/sound_node.h"
#include "engine/core/game.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/texture_node.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// Shared by the loaders and the tabs. textureLoaded guards texture; soundLoaded means a wave was
// read, while deviceSound says the sound handle is usable for output; ownFrames says whether the
// frames must be unloaded when they are replaced.
Preview_Media previewMedia;

namespace {

// Continues the row beside the last item when `width` more pixels fit there,
// else the next item starts a row of its own (the panel is often narrow).
void same_line_if_fits(float width) {
  // The row's right edge is the cursor plus the width still free. Example: last item ends at x
  // 300, spacing 8, width 100, right edge 400: 408 > 400, so the next item starts a new row.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right) ImGui::SameLine();
}

// The width of a labelled widget of `field` pixels: the field, the gap and
// its label's text.
float labelled(float field, const char* label) {
  // Checkboxes pass GetFrameHeight() as the field, since their box is that wide.
  return field + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
}

// A picker as wide as 260 pixels, or the row when that is narrower.
void picker_width() { ImGui::SetNextItemWidth(std::min(260.0f, ImGui::GetContentRegionAvail().x)); }

// The volume is set before playing so the sound starts at that level; these three are the default
// previewAudioOut hooks.
void device_play(Sound sound, float volume) {
  SetSoundVolume(sound, volume);
  PlaySound(sound);
}
void device_stop(Sound sound) { StopSound(sound); }
void device_volume(Sound sound, float volume) { SetSoundVolume(sound, volume); }
// The GUI clock's frame time, which also counts frames that were not drawn.
float frame_time() { return ImGui::GetIO().DeltaTime; }

// Indexed by int(PreviewPanelTab) in PreviewPanel_Render, so both arrays keep the enum's order and
// have five entries.
const char* TAB_NAMES[] = {"Texture", "Audio", "Animation", "Scene", "Script"};
const char* TAB_ICONS[] = {ICON_IMAGE, ICON_MUSIC, ICON_FILM, ICON_CLAPPERBOARD, ICON_CODE};

// The text after the last '/', the whole path when there is none, and empty when the path ends in
// '/' (callers then show "."). Example: "a/b/c.png" gives "c.png".
std::string file_part(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Null while no game is loaded; every caller checks before using it.
ResourceManager* resources(EditorState* state) { return state->game ? &state->game->resourceManager : nullptr; }

// The project-relative path of an absolute path inside the project folder.
bool project_rel(const EditorState* state, const std::string& path, std::string* rel) {
  // Without a project folder nothing is inside it.
  if (state->projectDir.empty()) return false;
  // The trailing slash keeps "/p" from matching "/pother/x"; the folder itself (path equal to the
  // prefix) has no relative path. Example: "/p/textures/a.png" gives "textures/a.png".
  const std::string prefix = state->projectDir + "/";
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return false;
  *rel = path.substr(prefix.size());
  return true;
}

// The folder's entries in the file system's order, or none.
std::vector<std::string> list_names(const std::string& folder) {
  // An error opening or stepping the folder ends the loop, so a missing folder gives no names and
  // a later error keeps the names read so far; the order is not sorted.
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

// --- Texture tab ---------------------------------------------------------------

const char* FILTER_NAMES[] = {"Point", "Bilinear", "Trilinear"};
// FILTER_NAMES and WRAP_NAMES are indexed by the stored enum values in the import log, so they
// keep the combos' item order.
const char* WRAP_NAMES[] = {"Repeat", "Clamp"};

// The next control's line: a new one when less than `need` pixels are left.
void flow(float need) {
  // Unlike same_line_if_fits, this first moves beside the last item and then checks what is left,
  // breaking the line when under `need` pixels remain.
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < need) ImGui::NewLine();
}

int combo(const char* id, float width, int current, std::initializer_list<const char*> names, bool* changed,
          const char* tooltip) {
  // UI_Combo takes strings, so the names are copied; the width applies to the combo because it is
  // the next item.
  std::vector<std::string> items(names.begin(), names.end());
  ImGui::SetNextItemWidth(width);
  const int picked = UI_Combo(id, current, items, false, changed);
  UI_Tooltip(tooltip);
  return picked;
}

// Only textures inside the project folder have import settings; without a loaded game the settings
// start from their defaults.
void texture_import_row(EditorState* state) {
  std::string rel;
  if (!project_rel(state, previewMedia.texturePath, &rel)) return;
  Asset_Import settings;
  if (ResourceManager* rm = resources(state)) settings = *Asset_ImportGet(rm, previewMedia.texturePath);
  // With no import file yet, filter, wrap and mipmaps come from the project's older per-texture
  // table, so the row shows what the texture uses now; the other fields keep their defaults.
  if (!settings.hasFile) {
    const Texture_Import_Entry legacy = resources(state) ? Texture_ImportFor(resources(state), rel) : Texture_Import_Entry{};
    settings.filter = legacy.filter;
    settings.wrap = legacy.wrap;
    settings.mipmaps = legacy.mipmaps;
  }
  // Each control ORs its change in; one flag covers the whole row.
  bool changed = false;
  UI_DimText("Import");
  flow(96);
  bool c = false;
  settings.filter = Texture_Filter(combo("preview.import.filter", 96, int(settings.filter),
                                         {"Point", "Bilinear", "Trilinear"}, &c,
                                         "Filtering: Point keeps pixel art crisp; Bilinear / Trilinear smooth scaled "
                                         "images (Trilinear uses mipmaps)"));
  changed |= c;
  flow(84);
  settings.wrap = Texture_Wrap(combo("preview.import.wrap", 84, int(settings.wrap), {"Repeat", "Clamp"}, &c,
                                     "Wrap: Repeat tiles the texture past its edges (parallax, shaders); Clamp "
                                     "stretches the edge pixels"));
  changed |= c;
  flow(90);
  changed |= ImGui::Checkbox("Mipmaps##imp", &settings.mipmaps);
  Drive_Item("preview.import.mipmaps");
  UI_Tooltip("Smaller copies for drawing the texture far smaller than its size");
  flow(110);
  // Item 1 is "Export: QOI", so compress is true only when that item is picked.
  settings.compress = combo("preview.import.compress", 110, settings.compress ? 1 : 0, {"Export: Keep", "Export: QOI"},
                            &c,
                            "How export stores it: Keep the file as it is, or QOI - decodes several times faster "
                            "than PNG (faster loading), usually a bigger file") == 1;
  changed |= c;
  flow(70);
  changed |= ImGui::Checkbox("Atlas##imp", &settings.atlas);
  Drive_Item("preview.import.atlas");
  UI_Tooltip("Pack it into a sprite atlas on export: sprites sharing an atlas page draw in one batch (faster with "
             "many sprites). Not for textures with mipmaps / Trilinear, or ones a shader samples as a whole (those "
             "get their own copy)");
  // The slice preset row appears only when a grid is stored for either axis.
  if (settings.grid[0] || settings.grid[1]) {
    flow(110);
    ImGui::TextColored(UI_TEXT_DIM, "Slice %d x %d", int(settings.grid[0]), int(settings.grid[1]));
    UI_Tooltip("The slicing preset the Sprite Sheet Slicer opens this sheet with (Save Preset in the slicer)");
    ImGui::SameLine();
    // A see-through button; the three colours pushed here are popped together after it.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const std::string label = std::string(ICON_CLOSE) + "##preview.import.slice.clear";
    if (ImGui::Button(label.c_str(), ImVec2(22, 22))) {
      // Clearing zeroes grid, margin and spacing on both axes, which hides this row from the next
      // frame.
      for (int i = 0; i < 2; ++i) settings.grid[i] = settings.margin[i] = settings.spacing[i] = 0;
      changed = true;
    }
    ImGui::PopStyleColor(3);
    Drive_Item("preview.import.slice.clear");
    UI_Tooltip("Forget the slicing preset");
  }
  // Only a frame with an edit saves the file and reapplies the settings.
  if (changed) Preview_ApplyTextureImport(state, previewMedia.texturePath, rel, settings);
}

void texture_tab(EditorState* state) {
  if (!previewMedia.textureLoaded) {
    // With nothing loaded, the selected asset is shown when it is a .png, else a sample texture in
    // the project's textures folder.
    std::string fallback = state->selectedAsset.ends_with(".png") ? state->selectedAsset
                                                                   : Path_Join(state->projectDir, "textures/Spaceship_1.png");
    // A failed load leaves textureLoaded false, so this is tried again each frame.
    if (!state->projectDir.empty() && File_IsRegular(fallback)) PreviewPanel_LoadTexture(state, fallback);
  }
  const std::string folder = Path_Join(state->projectDir, "textures");
  if (!state->projectDir.empty() && fs::is_directory(folder)) {
    std::string shown = file_part(previewMedia.texturePath);
    // An empty file part (no texture yet) still needs visible combo text.
    if (shown.empty()) shown = ".";
    const std::string preview = std::string(ICON_IMAGE) + " " + shown;
    picker_width();
    if (ImGui::BeginCombo("##TexSelectCombo", preview.c_str())) {
      for (const std::string& name : list_names(folder)) {
        // Only lower-case ".png" names are listed.
        if (!name.ends_with(".png")) continue;
        const std::string label = std::string(ICON_IMAGE) + "  " + name;
        if (ImGui::Selectable(label.c_str(), name == shown)) PreviewPanel_LoadTexture(state, Path_Join(folder, name));
      }
      ImGui::EndCombo();
    }
    Drive_Item("preview.texture.pick");
  }
  const Texture2D& tex = previewMedia.texture;
  // Texture id 0 means no GPU texture, so nothing is drawn.
  if (!previewMedia.textureLoaded || tex.id == 0) {
    UI_DimTextWrapped("No texture loaded. Select an image file (.png, .jpg) in the Asset Browser.");
    return;
  }
  const std::string dims = Text_Format("[%dx%d px | ID: %d]", tex.width, tex.height, int(tex.id));
  same_line_if_fits(ImGui::CalcTextSize(dims.c_str()).x);
  ImGui::TextColored(ImVec4(0.75f, 0.80f, 0.88f, 1), "%s", dims.c_str());
  same_line_if_fits(labelled(100, "Zoom"));
  ImGui::SetNextItemWidth(100);
  ImGui::SliderFloat("Zoom", &state->previewZoom, 0.25f, 4.0f, "%.2fx");
  Drive_Item("preview.zoom");
  same_line_if_fits(labelled(ImGui::GetFrameHeight(), "Fit"));
  ImGui::Checkbox("Fit", &state->previewFit);
  Drive_Item("preview.fit");
  texture_import_row(state);
  ImGui::Separator();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Returning before BeginChild means no EndChild is owed.
  if (avail.x <= 10 || avail.y <= 10) return;
  const Vector2 size = Preview_ImageSize(avail.x, avail.y, tex.width, tex.height, state->previewFit, state->previewZoom);
  ImGui::BeginChild("##TexCanvas", ImVec2(0, 0), ImGuiChildFlags_Borders, ImGuiWindowFlags_HorizontalScrollbar);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // A 16-pixel checkerboard behind the image, colour by the parity of i + j; the last row and
  // column are cut to the image size. Example: width 40 gives columns at 0, 16 and 32, the last
  // only 8 wide.
  for (int j = 0; j * 16 < size.y; ++j)
    for (int i = 0; i * 16 < size.x; ++i) {
      const ImVec2 a(origin.x + i * 16, origin.y + j * 16);
      const ImVec2 b(std::min(a.x + 16, origin.x + size.x), std::min(a.y + 16, origin.y + size.y));
      draw->AddRectFilled(a, b, (i + j) % 2 ? IM_COL32(38, 44, 58, 255) : IM_COL32(28, 32, 42, 255));
    }
  // The canvas origin was taken before the image, so the checkerboard and the border sit exactly
  // under it.
  ImGui::Image(ImTextureRef(ImTextureID(tex.id)), ImVec2(size.x, size.y));
  draw->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y),
                ImGui::GetColorU32(ImVec4(0.25f, 0.35f, 0.50f, 0.60f)));
  if (ImGui::IsItemHovered()) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The mouse's fraction across the drawn image times the texture size. Example: a 256-wide
    // texture drawn 512 wide, mouse 100 pixels in, gives pixel 50; the max keeps a zero size from
    // dividing.
    const int px = int((mouse.x - origin.x) / std::max(size.x, 1.0f) * tex.width);
    const int py = int((mouse.y - origin.y) / std::max(size.y, 1.0f) * tex.height);
    ImGui::SetTooltip("Pixel: (%d, %d)", px, py);
  }
  ImGui::EndChild();
}

// --- Audio tab -----------------------------------------------------------------

float gain_factor(EditorState* state) {
  // Turns the stored gain in decibels into an amplitude factor, 10^(dB / 20): +6 dB gives about
  // 2.0, -6 dB about 0.5. No game, no import file or 0 dB gives 1.
  ResourceManager* rm = resources(state);
  if (!rm) return 1;
  const Asset_Import* settings = Asset_ImportGet(rm, previewMedia.audioPath);
  return !settings->hasFile || settings->gain_db == 0 ? 1.0f : std::pow(10.0f, settings->gain_db / 20.0f);
}

void play(EditorState* state) {
  // Sound is heard only with a device sound and a play hook, but the playing flag and clock are
  // set anyway, so the progress bar runs without a device.
  if (previewMedia.deviceSound && previewAudioOut.play)
    previewAudioOut.play(previewMedia.sound, state->previewVolume * gain_factor(state));
  previewMedia.audioPlaying = true;
  previewMedia.audioTime = 0;
}

void audio_import_row(EditorState* state) {
  std::string rel;
  // Needs both a project-relative path and a loaded game, whose import record is read below.
  if (!project_rel(state, previewMedia.audioPath, &rel) || !resources(state)) return;
  Asset_Import settings = *Asset_ImportGet(resources(state), previewMedia.audioPath);
  UI_DimText("Import");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(60.0f, (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2));
  // While the slider is held, gainBuf keeps the dragged value instead of being reset from the
  // stored gain each frame.
  if (!previewMedia.gainActive) previewMedia.gainBuf = settings.gain_db;
  ImGui::SliderFloat("##imp_gain", &previewMedia.gainBuf, -24, 12, "Gain %+.1f dB");
  previewMedia.gainActive = ImGui::IsItemActive();
  // The gain is saved once, when the drag ends after an edit, not on every frame of it.
  bool save = ImGui::IsItemDeactivatedAfterEdit();
  if (save) settings.gain_db = previewMedia.gainBuf;
  Drive_Item("preview.import.gain");
  UI_Tooltip("Louder / quieter wherever it plays (applied when loaded) - even out sounds recorded at different levels");
  ImGui::SameLine();
  // Item 0 stands for no bus (empty name); the rest follow Mixer_Buses. A stored bus name no
  // longer among them shows as item 0.
  std::vector<std::string> items = {"Default bus"};
  int current = 0;
  for (const Mixer_Bus_Info& bus : Mixer_Buses()) {
    items.emplace_back(bus.name);
    if (bus.name == settings.bus) current = int(items.size()) - 1;
  }
  ImGui::SetNextItemWidth(-1);
  bool changed = false;
  const int picked = UI_Combo("preview.import.bus", current, items, false, &changed);
  UI_Tooltip("The mixer bus it plays into when the node or the script names none (else SFX for sounds, Music for "
             "music)");
  if (changed) {
    // Picking item 0 stores an empty bus, which the log line then leaves out.
    settings.bus = picked == 0 ? std::string() : items[size_t(picked)];
    save = true;
  }
  if (!save) return;
  preview_save_import(state, previewMedia.audioPath, rel, settings);
  const std::string bus = settings.bus.empty() ? std::string() : ", bus " + settings.bus;
  Editor_Log(state, Editor_LogLevel::Info, "Import settings of %s: gain %+.1f dB%s", rel.c_str(),
             double(settings.gain_db), bus.c_str());
}

void audio_tab(EditorState* state) {
  // The same fallback as the texture tab: the selected .wav, else a sample sound in the project's
  // audio folder.
  if (!previewMedia.soundLoaded && !state->projectDir.empty()) {
    std::string fallback = state->selectedAsset.ends_with(".wav")
                               ? state->selectedAsset
                               : Path_Join(state->projectDir, "audio/cannon-gunshot-1.wav");
    if (File_IsRegular(fallback)) PreviewPanel_LoadAudio(state, fallback);
  }
  const std::string folder = Path_Join(state->projectDir, "audio");
  if (!state->projectDir.empty() && fs::is_directory(folder)) {
    std::string shown = file_part(previewMedia.audioPath);
    if (shown.empty()) shown = ".";
    const std::string preview = std::string(ICON_MUSIC) + " " + shown;
    picker_width();
    if (ImGui::BeginCombo("##AudioSelectCombo", preview.c_str())) {
      for (const std::string& name : list_names(folder)) {
        // Only these three lower-case extensions are listed, though Editor_SelectAsset also takes
        // .flac.
        if (!name.ends_with(".wav") && !name.ends_with(".ogg") && !name.ends_with(".mp3")) continue;
        const std::string label = std::string(ICON_MUSIC) + "  " + name;
        if (ImGui::Selectable(label.c_str(), name == shown)) PreviewPanel_LoadAudio(state, Path_Join(folder, name));
      }
      ImGui::EndCombo();
    }
    Drive_Item("preview.audio.pick");
  }
  if (!previewMedia.soundLoaded) {
    UI_DimTextWrapped("No audio loaded. Select an audio file (.wav, .ogg) in the Asset Browser.");
    return;
  }
  const std::string info = Preview_AudioInfo();
  same_line_if_fits(ImGui::CalcTextSize(info.c_str()).x);
  ImGui::TextColored(ImVec4(0.75f, 0.85f, 0.95f, 1), "%s", info.c_str());
  ImGui::Separator();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
  // Read before the button so the colour pop matches the push even when the click starts playback.
  const bool playing = previewMedia.audioPlaying;
  if (playing) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0.65f, 0.5f, 1));
  const std::string playLabel = std::string(ICON_PLAY) + " Play###AudioPlayBtn";
  if (ImGui::Button(playLabel.c_str(), ImVec2(72, 28))) play(state);
  if (playing) ImGui::PopStyleColor();
  Drive_Item("preview.audio.play");
  ImGui::SameLine();
  const std::string stopLabel = std::string(ICON_STOP) + " Stop###AudioStopBtn";
  if (ImGui::Button(stopLabel.c_str(), ImVec2(72, 28))) {
    // Stopping also rewinds the clock, so Play always starts from zero.
    if (previewMedia.deviceSound && previewAudioOut.stop) previewAudioOut.stop(previewMedia.sound);
    previewMedia.audioPlaying = false;
    previewMedia.audioTime = 0;
  }
  Drive_Item("preview.audio.stop");
  same_line_if_fits(labelled(ImGui::GetFrameHeight(), "Loop"));
  ImGui::Checkbox("Loop", &state->previewAudioLoop);
  Drive_Item("preview.audio.loop");
  same_line_if_fits(labelled(120, "Volume"));
  ImGui::SetNextItemWidth(120);
  char volumeText[32];
  // "%%%%" prints as "%%", which the slider's own format then shows as one "%". Example: volume
  // 0.75 gives "75%%", shown as "75%".
  std::snprintf(volumeText, sizeof volumeText, "%d%%%%", int(std::lround(state->previewVolume * 100)));
  // A playing sound follows the slider only on frames it changes, scaled by the import gain.
  if (ImGui::SliderFloat("Volume", &state->previewVolume, 0, 1, volumeText) && previewMedia.deviceSound &&
      previewAudioOut.volume)
    previewAudioOut.volume(previewMedia.sound, state->previewVolume * gain_factor(state));
  Drive_Item("preview.audio.volume");
  audio_import_row(state);
  // Pops the spacing pushed above, after the import row so it shares that spacing.
  ImGui::PopStyleVar();
  // The clock only advances while this tab is drawn, so switching tabs freezes the shown position.
  Preview_AudioStep(state, previewFrameTime());
  // The 0.001 floor keeps a zero duration from dividing; the clamp keeps the bar in 0..1.
  const float fraction = std::clamp(previewMedia.audioTime / std::max(previewMedia.audioDuration, 0.001f), 0.0f, 1.0f);
  char overlay[64];
  std::snprintf(overlay, sizeof overlay, "%.2fs / %.2fs", double(previewMedia.audioTime),
                double(previewMedia.audioDuration));
  ImGui::ProgressBar(fraction, ImVec2(-1, 16), overlay);
  Drive_Item("preview.audio.progress");
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Too small for the waveform; returning before BeginChild owes no EndChild.
  if (avail.x <= 20 || avail.y <= 40) return;
  ImGui::BeginChild("##WaveformChild", ImVec2(-1, std::max(60.0f, avail.y)), ImGuiChildFlags_Borders);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 p0 = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  draw->AddRectFilled(p0, ImVec2(p0.x + size.x, p0.y + size.y), IM_COL32(16, 20, 28, 255));
  const float mid = p0.y + size.y / 2;
  draw->AddLine(ImVec2(p0.x, mid), ImVec2(p0.x + size.x, mid), IM_COL32(45, 55, 75, 180));
  // 36 decorative bars over the width less 10-pixel margins, shaped from time and bar index, not
  // from the sound's samples. Example: a 380-wide child gives bars 10 wide.
  const float b = (size.x - 20) / 36;
  const double t = GetTime();
  for (int i = 0; i < 36; ++i) {
    // While playing the heights move with GetTime(); stopped, every bar is a flat 4 pixels high.
    const float h = previewMedia.audioPlaying
                        ? float((std::fabs(std::sin(0.4 * i + 14 * t) * std::cos(8 * t - 0.2 * i)) * 0.42 * size.y + 8) / 2)
                        : 4.0f;
    // Bars 0-14 are teal, 15-24 green, 25-35 yellow.
    const ImU32 colour = i < 15 ? IM_COL32(0, 206, 201, 220) : i < 25 ? IM_COL32(46, 213, 115, 230)
                                                                      : IM_COL32(255, 195, 18, 240);
    const float x = p0.x + 10 + i * b;
    draw->AddRectFilled(ImVec2(x + 1, mid - h), ImVec2(x + b - 2, mid + h), colour, 2);
  }
  ImGui::EndChild();
}

// --- Animation tab ---------------------------------------------------------------

void release_frames() {
  // Frames taken from a node belong to that node (ownFrames false) and are only forgotten here;
  // folder-loaded frames are unloaded.
  if (previewMedia.ownFrames)
    for (const Texture2D& t : previewMedia.frames) UnloadTexture(t);
  previewMedia.frames.clear();
  previewMedia.ownFrames = false;
}

// The source string is what the picker compares to mark the current choice: a folder path or
// "Active FrameAnimationNode".
void restart_animation(EditorState* state, std::string source) {
  previewMedia.animFrame = 0;
  previewMedia.animTime = 0;
  state->previewPlaying = true;
  previewMedia.animSource = std::move(source);
}

void load_from_node(EditorState* state, FrameAnimationNode* node) {
  // A node without frames keeps the current animation.
  if (node->frames.empty()) return;
  release_frames();
  for (SharedTexture* frame : node->frames)
    if (frame && frame->gpu.id != 0) previewMedia.frames.push_back(frame->gpu);
  restart_animation(state, "Active FrameAnimationNode");
}

void animation_tab(EditorState* state) {
  // The source check stops the exhaust folder from being reread every frame when it holds no
  // usable .png.
  const std::string exhaust = Path_Join(state->projectDir, "textures/exhaust");
  if (previewMedia.frames.empty() && !state->projectDir.empty() && fs::is_directory(exhaust) &&
      previewMedia.animSource != exhaust)
    PreviewPanel_LoadAnimationFromFolder(exhaust);
  const std::string preview = std::string(ICON_FILM) + " " + previewMedia.animSource;
  picker_width();
  if (ImGui::BeginCombo("##AnimSetCombo", preview.c_str())) {
    if (ImGui::Selectable("Engine Exhaust (5 frames)", previewMedia.animSource == exhaust))
      PreviewPanel_LoadAnimationFromFolder(exhaust);
    // The node option shows only with a scene root; picking it takes the first FrameAnimationNode
    // among the manager's nodes, and nothing changes when there is none.
    if (state->scene && state->scene->rootNode &&
        ImGui::Selectable("Active Scene Exhaust Node", previewMedia.animSource == "Active FrameAnimationNode")) {
      if (state->scene->manager)
        for (Node* node : state->scene->manager->nodes)
          if (FrameAnimationNode* anim = Node_As<FrameAnimationNode>(node)) {
            load_from_node(state, anim);
            break;
          }
    }
    ImGui::EndCombo();
  }
  Drive_Item("preview.anim.pick");
  const int count = int(previewMedia.frames.size());
  if (count == 0) {
    UI_DimTextWrapped("No animation frames found. Add an animation or select a FrameAnimationNode.");
    return;
  }
  ImGui::SameLine();
  ImGui::TextColored(ImVec4(0.75f, 0.85f, 0.95f, 1), "[%d Frames | Frame: %d / %d]", count, previewMedia.animFrame + 1,
                     count);
  ImGui::Separator();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
  int& frame = previewMedia.animFrame;
  // "###" keeps the button's id fixed while its glyph changes (play / pause); each button ends
  // with SameLine so the controls share one row, and the drive id is "preview." plus the id.
  auto button = [](const char* glyph, const char* id, float w) {
    const std::string label = std::string(glyph) + "###" + id;
    const bool hit = ImGui::Button(label.c_str(), ImVec2(w, 26));
    Drive_Item(std::string("preview.") + id);
    ImGui::SameLine();
    return hit;
  };
  if (button(ICON_BACKWARD_STEP, "AnimFirst", 30)) frame = 0;
  // Steps back with wrap-around: frame 0 of 5 goes to 4.
  if (button(ICON_CHEVRON_LEFT, "AnimPrev", 30)) frame = (frame + count - 1) % count;
  if (button(state->previewPlaying ? ICON_PAUSE : ICON_PLAY, "AnimPlay", 36)) state->previewPlaying = !state->previewPlaying;
  if (button(ICON_CHEVRON_RIGHT, "AnimNext", 30)) frame = (frame + 1) % count;
  if (button(ICON_FORWARD_STEP, "AnimLast", 30)) frame = count - 1;
  ImGui::SetNextItemWidth(80);
  ImGui::DragFloat("##AnimFPS", &state->previewFps, 1, 1, 60, "%.0f FPS");
  same_line_if_fits(labelled(ImGui::GetFrameHeight(), "Loop"));
  ImGui::Checkbox("Loop", &state->previewAnimLoop);
  ImGui::PopStyleVar();
  // Time accumulates until one frame period passes, then the frame steps once and the timer resets
  // to 0, so leftover time is dropped and at most one frame advances per drawn frame. Example: 10
  // FPS steps after 0.1 s.
  if (state->previewPlaying && state->previewFps > 0) {
    previewMedia.animTime += previewFrameTime();
    if (previewMedia.animTime >= 1 / state->previewFps) {
      previewMedia.animTime = 0;
      // At the last frame, Loop goes back to 0; otherwise playback stops there.
      if (frame + 1 < count) ++frame;
      else if (state->previewAnimLoop) frame = 0;
      else state->previewPlaying = false;
    }
  }
  // Keeps the index inside a set that has just been replaced by a shorter one.
  frame = std::clamp(frame, 0, count - 1);
  // Leaves 76 pixels for the 64-pixel filmstrip below and the spacing around it, but never under
  // 80.
  ImGui::BeginChild("##AnimViewChild", ImVec2(-1, std::max(80.0f, ImGui::GetContentRegionAvail().y - 76)),
                    ImGuiChildFlags_Borders);
  const ImVec2 region = ImGui::GetContentRegionAvail();
  // The frame is drawn square, 20 pixels inside the smaller side of the region and centred in it.
  const float side = std::max(1.0f, std::min(region.x - 20, region.y - 20));
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (region.x - side) / 2, ImGui::GetCursorPosY() + (region.y - side) / 2));
  ImGui::Image(ImTextureRef(ImTextureID(previewMedia.frames[size_t(frame)].id)), ImVec2(side, side));
  ImGui::EndChild();
  ImGui::BeginChild("##AnimFilmstrip", ImVec2(-1, 64), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
  for (int i = 0; i < count; ++i) {
    // PushID(i) keeps each thumbnail's id apart; clicking one shows that frame.
    ImGui::PushID(i);
    if (i) ImGui::SameLine();
    const std::string id = "###thumb_" + std::to_string(i);
    if (ImGui::ImageButton(id.c_str(), ImTextureRef(ImTextureID(previewMedia.frames[size_t(i)].id)), ImVec2(48, 48),
                           ImVec2(0, 0), ImVec2(1, 1), ImVec4(0.10f, 0.12f, 0.16f, 1)))
      frame = i;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Frame %d", i + 1);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

}  // namespace

// A null hook is skipped by every caller, so sound can be turned off by clearing one.
Preview_AudioOut previewAudioOut{device_play, device_stop, device_volume};
float (*previewFrameTime)() = frame_time;

// The selected asset's file name wins over the selected node's name; the double suffixes of scene
// and component files are cut. Example: "scenes/main.scene.json" gives "main".
std::string PreviewPanel_Title(const EditorState* state) {
  std::string title;
  if (!state->selectedAsset.empty()) title = file_part(state->selectedAsset);
  else if (state->selected) title = file_part(std::string(state->selected->name));
  else return "Nothing selected";
  if (title.empty()) title = ".";
  for (std::string_view suffix : {".scene.json", ".component.json"})
    if (title.ends_with(suffix)) title.resize(title.size() - suffix.size());
  return title;
}

// An empty path clears the selection and returns. The extension is lower-cased, so "A.PNG" is
// previewed; images and sounds load and switch the tab, .json switches only for names ending
// ".scene.json", .lua only records the script path, and any other file is only selected.
void Editor_SelectAsset(EditorState* state, const std::string& path) {
  if (path != state->selectedAsset) state->selectedAsset = path;
  if (path.empty()) return;
  std::string ext = Text_Lower(Asset_Extension(path));
  static const std::string_view images[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga"};
  static const std::string_view sounds[] = {".wav", ".mp3", ".ogg", ".flac"};
  if (std::find(std::begin(images), std::end(images), ext) != std::end(images)) {
    PreviewPanel_LoadTexture(state, path);
    state->previewTab = PreviewPanelTab::Texture;
  } else if (std::find(std::begin(sounds), std::end(sounds), ext) != std::end(sounds)) {
    PreviewPanel_LoadAudio(state, path);
    state->previewTab = PreviewPanelTab::Audio;
  } else if (ext == ".json") {
    if (path.ends_with(".scene.json")) state->previewTab = PreviewPanelTab::Scene;
  } else if (ext == ".lua") {
    previewMedia.scriptPath = path;
    state->previewTab = PreviewPanelTab::Script;
  }
}

// The same path already loaded is kept. Otherwise the old texture is unloaded first, so a failed
// load or a missing window leaves none loaded while texturePath still names the old file.
void PreviewPanel_LoadTexture(EditorState*, const std::string& path) {
  if (path == previewMedia.texturePath && previewMedia.textureLoaded) return;
  if (previewMedia.textureLoaded) {
    UnloadTexture(previewMedia.texture);
    previewMedia.textureLoaded = false;
  }
  if (!IsWindowReady()) return;
  const Texture2D texture = LoadTexture(path.c_str());
  if (texture.id == 0) return;
  previewMedia.texture = texture;
  previewMedia.textureLoaded = true;
  previewMedia.texturePath = path;
}

// The same path already loaded is kept. The old sound is stopped if playing and unloaded only when
// it was a device sound.
void PreviewPanel_LoadAudio(EditorState*, const std::string& path) {
  if (path == previewMedia.audioPath && previewMedia.soundLoaded) return;
  if (previewMedia.soundLoaded) {
    if (previewMedia.audioPlaying && previewMedia.deviceSound && previewAudioOut.stop)
      previewAudioOut.stop(previewMedia.sound);
    previewMedia.audioPlaying = false;
    if (previewMedia.deviceSound) UnloadSound(previewMedia.sound);
    previewMedia.deviceSound = false;
    previewMedia.soundLoaded = false;
  }
  // The wave is decoded here whether or not there is a device: its length
  // and rate come from it.
  Wave wave = LoadWave(path.c_str());
  // An unreadable file leaves no sound loaded.
  if (!IsWaveValid(wave)) {
    UnloadWave(wave);
    return;
  }
  // Without an audio device soundLoaded is still set: the tab shows the length and runs the clock
  // silently.
  if (IsAudioDeviceReady()) {
    previewMedia.sound = LoadSoundFromWave(wave);
    previewMedia.deviceSound = IsSoundValid(previewMedia.sound);
  }
  previewMedia.soundLoaded = true;
  previewMedia.audioPath = path;
  previewMedia.audioPlaying = false;
  previewMedia.audioTime = 0;
  previewMedia.sampleRate = int(wave.sampleRate);
  // A zero sample rate falls back to 44100, and a non-positive length becomes 1 second so the
  // progress bar and looping have a span. Example: 88200 frames at 44100 Hz gives 2.00 s.
  const float rate = wave.sampleRate ? float(wave.sampleRate) : 44100.0f;
  previewMedia.audioDuration = float(wave.frameCount) / rate;
  if (previewMedia.audioDuration <= 0) previewMedia.audioDuration = 1;
  UnloadWave(wave);
}

std::string Preview_AudioInfo() {
  char text[96];
  // Example: 48000 Hz shows "48.0 kHz"; an unknown rate of 0 shows 44.1.
  const double rate = (previewMedia.sampleRate ? previewMedia.sampleRate : 44100) / 1000.0;
  std::snprintf(text, sizeof text, "[Duration: %.2fs | %.1f kHz]", double(previewMedia.audioDuration), rate);
  return text;
}

void Preview_AudioStep(EditorState* state, float dt) {
  if (!previewMedia.audioPlaying) return;
  previewMedia.audioTime += dt;
  // At the end, Loop replays through play(), which restarts the device sound and rewinds the
  // clock; time past the end is dropped. Without Loop the clock rewinds and playback stops.
  if (previewMedia.audioTime < previewMedia.audioDuration) return;
  if (state->previewAudioLoop) {
    play(state);
  } else {
    previewMedia.audioPlaying = false;
    previewMedia.audioTime = 0;
  }
}

void PreviewPanel_LoadAnimationFromFolder(const std::string& path) {
  // The same folder with frames already loaded is not reread.
  if (path == previewMedia.animSource && !previewMedia.frames.empty()) return;
  release_frames();
  // Without a window no textures load, but the source is still set, so the animation tab does not
  // retry this folder.
  if (IsWindowReady())
    for (const std::string& name : list_names(path)) {
      if (!name.ends_with(".png")) continue;
      const Texture2D texture = LoadTexture(Path_Join(path, name).c_str());
      if (texture.id != 0) previewMedia.frames.push_back(texture);
    }
  previewMedia.ownFrames = true;
  // There is no state parameter here, so the global editor's playback is restarted.
  restart_animation(&GlobalEditor, path);
}

// Checks run in this order: animation node, texture node, sound node (tab only), any node with a
// script, then the scene root; a node matching none leaves the tab as it is.
void PreviewPanel_OnNodeSelected(EditorState* state, Node* node) {
  if (!node) return;
  if (FrameAnimationNode* anim = Node_As<FrameAnimationNode>(node)) {
    load_from_node(state, anim);
    state->previewTab = PreviewPanelTab::Animation;
  } else if (TextureNode* sprite = Node_As<TextureNode>(node)) {
    // A texture node without a file changes nothing, not even the tab.
    if (sprite->filePath.empty()) return;
    PreviewPanel_LoadTexture(state, Project_ResolveAssetPath(Editor_GameContext(state), sprite->filePath));
    state->previewTab = PreviewPanelTab::Texture;
  } else if (Node_As<SoundNode>(node)) {
    state->previewTab = PreviewPanelTab::Audio;
  } else if (node->scriptInstance) {
    const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
    if (instance->modulePath.empty()) return;
    previewMedia.scriptPath = Project_ResolveAssetPath(Editor_GameContext(state), instance->modulePath);
    state->previewTab = PreviewPanelTab::Script;
  } else if (state->scene && node == state->scene->rootNode) {
    state->previewTab = PreviewPanelTab::Scene;
  }
}

// Without Fit the size is the texture times zoom: 0.5 on 256x128 gives 128x64. With Fit the area's
// aspect a is compared to the image's b and the bound side loses a 10-pixel margin. Example: area
// 400x200 (a = 2), image 100x100 (b = 1) gives 190x190.
Vector2 Preview_ImageSize(float availW, float availH, int w, int h, bool fit, float zoom) {
  if (!fit) return {zoom * float(w), zoom * float(h)};
  const float a = availW / std::max(availH, 1.0f);
  const float b = float(w) / float(std::max(h, 1));
  if (a > b) return {b * (availH - 10), availH - 10};
  return {availW - 10, (availW - 10) / b};
}

bool preview_save_import(EditorState* state, const std::string& path, const std::string& rel,
                         const Asset_Import& settings) {
  // A legacy entry for this file is removed from the project table and the project saved, so the
  // import file becomes the only source of its settings.
  std::vector<Texture_Import_Entry>& table = state->project.texture_import;
  if (auto it = std::find_if(table.begin(), table.end(), [&](const Texture_Import_Entry& e) { return e.path == rel; });
      it != table.end()) {
    table.erase(it);
    Project_SaveConfigToFile(state->projectDir, &state->project);
    Texture_ImportsSet(table);
  }
  std::string error;
  const bool ok = Asset_ImportSave(path, settings, &error);
  // Thumbnails and the project file list are refreshed below whether or not the write worked.
  if (!ok) Editor_Log(state, Editor_LogLevel::Error, "Could not write %s%s", rel.c_str(), ".import.json");
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  return ok;
}

void Preview_ApplyTextureImport(EditorState* state, const std::string& path, const std::string& rel,
                                const Asset_Import& settings) {
  // Every loaded texture is then reapplied with the settings found for its own relative path, and
  // the preview texture with this file's.
  preview_save_import(state, path, rel, settings);
  if (ResourceManager* rm = resources(state)) {
    for (ResourceTexture* texture : rm->textures)
      Texture_ApplyImport(&texture->gpu, Texture_ImportFor(rm, Asset_RelPath(rm, texture->path)));
    if (previewMedia.textureLoaded) Texture_ApplyImport(&previewMedia.texture, Texture_ImportFor(rm, rel));
  }
  Editor_Log(state, Editor_LogLevel::Info, "Import settings of %s: %s filter, %s wrap%s%s%s", rel.c_str(),
             FILTER_NAMES[int(settings.filter)], WRAP_NAMES[int(settings.wrap)], settings.mipmaps ? ", mipmaps" : "",
             settings.compress ? ", QOI on export" : "", settings.atlas ? ", atlas" : "");
}

void PreviewPanel_Render(EditorState* state) {
  // Five 26-pixel buttons with 2-pixel gaps take 5 x 26 + 4 x 2 = 138 pixels, so they start 138
  // from the right edge; the title gets 10 pixels less than that leaves.
  const float right = ImGui::GetWindowContentRegionMax().x;
  UI_PanelTitle("", PreviewPanel_Title(state), "", ImGui::GetContentRegionAvail().x - 148);
  ImGui::SameLine();
  ImGui::SetCursorPosX(right - 138);
  for (int i = 0; i < 5; ++i) {
    if (i) ImGui::SameLine(0, 2);
    const std::string id = std::string("preview.") + TAB_NAMES[i];
    // The button of the current tab is drawn highlighted; a click switches the tab from this
    // frame.
    if (UI_IconButton(TAB_ICONS[i], id, TAB_NAMES[i], 26, int(state->previewTab) == i))
      state->previewTab = PreviewPanelTab(i);
  }
  switch (state->previewTab) {
    case PreviewPanelTab::Texture: texture_tab(state); break;
    case PreviewPanelTab::Audio: audio_tab(state); break;
    case PreviewPanelTab::Animation: animation_tab(state); break;
    case PreviewPanelTab::Scene: PreviewScene_Render(state); break;
    case PreviewPanelTab::Script: PreviewScript_Render(state); break;
  }
}
