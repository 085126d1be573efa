/*
 * Draws the mixer panel: a scrolling row of strips for the non-master buses, the strip for
 * buses[0] in its own child on the right, and two popups. Each strip control changes the local
 * mixer through Mixer_* calls, sends the matching command when a game is live, and saves with
 * mixer_save. Structural edits save with send=true, which pushes the whole bus JSON to the game,
 * while tweaks send one targeted command and save without resending. Strips only set request flags
 * in mx, and MixerPanel_Render opens the popups afterwards.
 */
#include "editor/panels/mixer_panel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"
#include "lib/text/paths.h"

Mixer_Panel_State mx;

namespace {

// Equals mixer_fader_position(1) = sqrt(1 / 2), the fader height that gives volume 1 (0 dB); the
// unity line is drawn there.
constexpr float UNITY_POSITION = 0.707107f;

// Output longer than 255 characters is truncated by snprintf.
std::string format(const char* fmt, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, values...);
  return text;
}

void send_live(bool live, const std::string& command) {
  if (live) RemoteGame_Send(command);
}

// A name is in use when Mixer_FindBus returns a non-negative index.
bool name_in_use(std::string_view name) { return Mixer_FindBus(name) >= 0; }

}  // namespace

// --- Values -------------------------------------------------------------------

float mixer_fader_volume(float position) { return position < 0.004f ? 0.0f : 2.0f * position * position; }

// This inverts mixer_fader_volume, where volume = 2 * position squared, by taking sqrt(volume / 2)
// clamped to [0, 1]. Position 0.5 gives 0.5 (about -6 dB) and 1 gives 2 (about +6 dB). A position
// below 0.004 gives silence.
float mixer_fader_position(float volume) { return std::clamp(std::sqrt(std::max(volume, 0.0f) / 2.0f), 0.0f, 1.0f); }

// Prints 20 * log10(volume) with a sign: 0.5 gives "-6.0", 2 gives "+6.0", and anything at or
// below 0.0001 gives "-inf".
std::string vol_db_text(float volume) {
  if (volume <= 0.0001f) return "-inf";
  return format("%+.1f", 20.0 * std::log10(std::max(static_cast<double>(volume), 0.000001)));
}

// Accepts an optional "dB" suffix in any case, an optional leading '+', and "-inf" for silence.
// The dB value is clamped to [-96, 6], so "-6 dB" gives about 0.501 and "+12" is clamped to 6,
// giving about 1.995.
bool mixer_parse_db(std::string_view text, float* volume) {
  text = Text_Trim(text);
  if (text.size() >= 2 && Text_EqualFold(text.substr(text.size() - 2), "dB")) text = Text_Trim(text.substr(0, text.size() - 2));
  if (text.starts_with("-inf")) {
    *volume = 0;
    return true;
  }
  // from_chars does not accept a leading '+', so it is stripped first.
  if (text.starts_with('+')) text.remove_prefix(1);
  double db = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), db);
  // Rejects empty text and any trailing characters, leaving *volume untouched.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  *volume = static_cast<float>(std::pow(10.0, std::clamp(db, -96.0, 6.0) / 20.0));
  return true;
}

// --- Operations ---------------------------------------------------------------

bool MixerPanel_Live(const EditorState& state) {
  // Live needs both a running game and a connected link.
  return state.gameRunning && RemoteGame_Connected();
}

// Returns "Bus" if it is free, otherwise the first free name among "Bus 2", "Bus 3", and so on.
std::string mixer_new_bus_name() {
  if (!name_in_use("Bus")) return "Bus";
  for (int n = 2;; ++n) {
    std::string name = "Bus " + std::to_string(n);
    if (!name_in_use(name)) return name;
  }
}

void MixerPanel_AddBus(EditorState* state) {
  if (Mixer_AddBus(mixer_new_bus_name()) >= 0) mixer_save(state, true);
}

void MixerPanel_CommitRename(EditorState* state) {
  // The bus in mx.renameBus gets the trimmed text, and an empty result is ignored. Any false
  // result from Mixer_RenameBus is reported as a name clash.
  const std::string name(Text_Trim(mx.renameText));
  if (name.empty()) return;
  if (Mixer_RenameBus(mx.renameBus, name)) {
    mixer_save(state, true);
    Editor_Log(state, Editor_LogLevel::Info,
               "Renamed the bus to %s (Sound / Music nodes using the old name now play into SFX / Music)",
               name.c_str());
  } else {
    Editor_Log(state, Editor_LogLevel::Warn, "A bus named %s already exists", name.c_str());
  }
}

void mixer_save(EditorState* state, bool send) {
  // Without a project directory nothing is saved or sent.
  if (state->projectDir.empty()) return;
  const std::string buses = Mixer_ToJSON();
  // The bus JSON is stored in the project, and the whole project is then serialized and written
  // atomically.
  state->project.buses = buses;
  std::string error;
  if (!File_WriteAtomic(Path_Join(state->projectDir, "project.json"), Project_SerializeToJSON(&state->project), &error))
    Editor_Log(state, Editor_LogLevel::Error, "Could not save project.json: %s", error.c_str());
  // Checks only the connection, not gameRunning, before sending the full bus setup as a single
  // line.
  if (!send || !RemoteGame_Connected()) return;
  std::string flat = buses;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  RemoteGame_Send("mixer-load " + flat);
}

// The reply is an array of [bus, left, right, clip] entries. All peaks are zeroed first, so buses
// absent from a reply read as silent; entries with a bad bus index are skipped, and non-numeric
// values read as 0.
void MixerPanel_RemoteReply(EditorState*, std::string_view payload) {
  const JsonValue* root = Json_Parse(payload, Temp_Allocator());
  if (root == nullptr || root->kind != JsonKind::Array) return;
  std::memset(mx.peaks, 0, sizeof mx.peaks);
  for (const JsonValue& item : *root) {
    if (item.kind != JsonKind::Array || item.Length() < 4) continue;
    const JsonValue* v = item.Items();
    if (!v[0].IsNumber() || v[0].number < 0 || v[0].number >= MIXER_MAX_BUSES) continue;
    const auto bus = static_cast<size_t>(v[0].number);
    for (int k = 0; k < 3; ++k) mx.peaks[bus][k] = v[k + 1].IsNumber() ? static_cast<float>(v[k + 1].number) : 0.0f;
  }
  mx.livePeaks = true;
}

// Answers two named queries and returns false for any other name. "mixer-buses" gives "A:+0.0,
// B:-6.0", and "mixer-voices" gives the count of active, unfinished voices.
bool MixerPanel_Query(std::string_view name, std::string* answer) {
  if (name == "mixer-buses") {
    answer->clear();
    for (const Mixer_Bus_Info& bus : Mixer_Buses()) {
      if (!answer->empty()) *answer += ", ";
      *answer += std::string(bus.name) + ":" + vol_db_text(bus.volume);
    }
    return true;
  }
  if (name == "mixer-voices") {
    int64_t count = 0;
    {
      // The voices are counted under mixer.lock.
      std::lock_guard guard(mixer.lock);
      for (const Mixer_Voice& v : mixer.voices) count += v.active && !v.finished;
    }
    *answer = std::to_string(count);
    return true;
  }
  return false;
}

// --- Strip --------------------------------------------------------------------

namespace {

// A strip's width: its bottom row (Mute, Solo and the widest level text)
// fits, whatever the font size.
float strip_width() {
  // Two square Mute/Solo buttons, 8 px of gaps and the text "-60.0 dB" with frame padding, plus
  // window padding, with a floor of 112 px.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = 2 * ImGui::GetFrameHeight() + 8 + ImGui::CalcTextSize("-60.0 dB").x + 2 * style.FramePadding.x;
  return std::max(112.0f, row + 2 * style.WindowPadding.x + 2);
}

bool mixer_toggle(const char* label, bool active, const std::string& id, ImVec4 color) {
  int pushed = 0;
  // Colours are pushed only when active, and PopStyleColor(pushed) pops exactly that many,
  // possibly zero.
  if (active) {
    ImGui::PushStyleColor(ImGuiCol_Button, color);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.08f, 0.10f, 1));
    pushed = 2;
  }
  const float side = ImGui::GetFrameHeight();
  const bool clicked = ImGui::Button((std::string(label) + "##" + id).c_str(), ImVec2(side, side));
  ImGui::PopStyleColor(pushed);
  Drive_Item(id);
  return clicked;
}

ImU32 line_color(float darkAlpha, float lightAlpha) {
  // The line colour's alpha depends on whether the light theme is on.
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? lightAlpha : darkAlpha));
}

void effect_list(EditorState* state, const Mixer_Bus_Info& bus, bool live) {
  const std::string busName(bus.name);
  const auto count = static_cast<int64_t>(bus.effects.size());
  // One extra row is kept for the add combo while there is room for more effects.
  const int64_t rows = count + (count < MIXER_MAX_EFFECTS ? 1 : 0);
  // A row is 24 pixels, or a framed item's height when the font makes it taller.
  const float row = std::max(24.0f, ImGui::GetFrameHeightWithSpacing());
  // With 3 effects and room for more, that is 4 rows of 24 px, or 96 px. The height stays at least
  // one row and at most the available height minus 160.
  const float height =
      std::min(std::max(row * float(rows), row), std::max(ImGui::GetContentRegionAvail().y - 160, row));
  ImGui::BeginChild("##fxlist", ImVec2(0, height));
  // Moves and removals are only noted during the loop and are applied after EndChild.
  int64_t move = -1, moveTo = -1, remove = -1;
  for (int64_t i = 0; i < count; ++i) {
    const Mixer_Effect& e = bus.effects[size_t(i)];
    ImGui::PushID(static_cast<int>(i));
    const std::string onId = "mixer.fx-on:" + busName + ":" + std::to_string(i);
    if (UI_IconButton(e.enabled ? ICON_DOT : ICON_CIRCLE_XMARK, onId, e.enabled ? "Bypass" : "Enable", 20,
                      e.enabled)) {
      Mixer_SetEffectEnabled(bus.index, i, !e.enabled);
      // Sends the inverse of e.enabled, because e still holds the value from before the toggle.
      send_live(live, format("mixer-fx-enabled %lld %lld %d", (long long)bus.index, (long long)i, e.enabled ? 0 : 1));
      mixer_save(state, false);
    }
    ImGui::SameLine(0, 2);
    std::string label(MIXER_EFFECT_LABELS[int(e.type)]);
    // Gain reduction above 0.5 is added to the label, so 4.2 shows as "<label> -4".
    if (e.gainReduction > 0.5f) label = format("%s -%.0f", label.c_str(), double(e.gainReduction));
    if (!e.enabled) ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_FAINT);
    if (ImGui::Button((label + "##fx").c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 20))) {
      // The click only records the bus and slot and raises a flag; the popup itself is opened in
      // MixerPanel_Render.
      mx.fxBus = bus.index, mx.fxSlot = i, mx.openFxPopup = true;
    }
    if (!e.enabled) ImGui::PopStyleColor();
    Drive_Item("mixer.fx:" + busName + ":" + std::to_string(i));
    if (ImGui::BeginPopupContextItem("##fxctx")) {
      // "Move Up" is disabled on the first effect and "Move Down" on the last.
      if (ImGui::MenuItem("Move Up", nullptr, false, i > 0)) move = i, moveTo = i - 1;
      if (ImGui::MenuItem("Move Down", nullptr, false, i < count - 1)) move = i, moveTo = i + 1;
      ImGui::Separator();
      if (ImGui::MenuItem((std::string(ICON_TRASH_CAN) + "  Remove").c_str())) remove = i;
      Drive_Item("ctx:mixer-fx-remove");
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  if (count < MIXER_MAX_EFFECTS) {
    ImGui::SetNextItemWidth(-1);
    const std::string preview = std::string(ICON_ADD) + " Effect";
    if (ImGui::BeginCombo("##addfx", preview.c_str(), ImGuiComboFlags_NoArrowButton)) {
      // t starts at 1, so type 0 is never offered.
      for (int t = 1; t < MIXER_EFFECT_TYPE_COUNT; ++t) {
        const std::string item(MIXER_EFFECT_LABELS[t]);
        if (ImGui::Selectable(item.c_str())) {
          Mixer_AddEffect(bus.index, static_cast<Mixer_Effect_Type>(t));
          mixer_save(state, true);
        }
        Drive_Item("pick:" + item);
      }
      ImGui::EndCombo();
    }
    Drive_Item("mixer.add-fx:" + busName);
  }
  ImGui::EndChild();
  // The list is not changed while it is drawn.
  if (move >= 0) {
    // These structural changes save with send=true, so the game receives the whole bus setup
    // again.
    Mixer_MoveEffect(bus.index, move, moveTo);
    mixer_save(state, true);
  }
  if (remove >= 0) {
    Mixer_RemoveEffect(bus.index, remove);
    mixer_save(state, true);
  }
}

// Lists every bus except this one. `current` is the list position of bus.output, or -1 when that
// bus is not in the list, and `targets` runs parallel to `items` to map the chosen position back
// to a bus index.
void output_combo(EditorState* state, const Mixer_Bus_Info& bus, const std::vector<Mixer_Bus_Info>& all) {
  std::vector<std::string> items;
  std::vector<int64_t> targets;
  int current = -1;
  for (const Mixer_Bus_Info& other : all) {
    if (other.index == bus.index) continue;
    if (other.index == bus.output) current = static_cast<int>(items.size());
    items.push_back(std::string(ICON_RIGHT_ARROW) + " " + std::string(other.name));
    targets.push_back(other.index);
  }
  ImGui::SetNextItemWidth(-1);
  bool changed = false;
  const int chosen = UI_Combo("mixer.out:" + std::string(bus.name), current, items, false, &changed);
  if (ImGui::IsItemHovered()) UI_Tooltip("Where this bus goes: Master, or another bus (a group)");
  if (!changed || chosen < 0 || chosen >= int(targets.size())) return;
  // A false result is reported as a routing loop and nothing is saved.
  if (Mixer_SetBusOutput(bus.index, targets[size_t(chosen)])) {
    mixer_save(state, true);
  } else {
    std::string targetName;
    for (const Mixer_Bus_Info& other : all)
      if (other.index == targets[size_t(chosen)]) targetName = other.name;
    Editor_Log(state, Editor_LogLevel::Warn, "%s can't output into %s (it would loop)", std::string(bus.name).c_str(),
               targetName.c_str());
  }
}

void pan_slider(EditorState* state, const Mixer_Bus_Info& bus, bool live) {
  float pan = bus.pan;
  std::string shown = "C";
  // The label reads "C" within ±0.005, otherwise a percentage, so -0.25 shows "L 25".
  if (pan < -0.005f) shown = format("L %.0f", double(-100 * pan));
  else if (pan > 0.005f) shown = format("R %.0f", double(100 * pan));
  ImGui::SetNextItemWidth(-1);
  if (ImGui::SliderFloat("##pan", &pan, -1, 1, shown.c_str())) {
    Mixer_SetBusPan(bus.index, std::clamp(pan, -1.0f, 1.0f));
    // The game is updated on every dragged frame, but project.json is written only when the drag
    // ends.
    send_live(live, format("mixer-set %lld pan %.3f", (long long)bus.index, double(pan)));
  }
  if (ImGui::IsItemDeactivatedAfterEdit()) mixer_save(state, false);
  // A double-click recentres the pan to 0 and saves at once.
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    Mixer_SetBusPan(bus.index, 0);
    send_live(live, format("mixer-set %lld pan 0", (long long)bus.index));
    mixer_save(state, false);
  }
  Drive_Item("mixer.pan:" + std::string(bus.name));
  if (ImGui::IsItemHovered()) UI_Tooltip("Pan (double-click: centre)");
}

// Draws two 10 px bars, 13 px apart, filled from mixer_fader_position of each peak. While live and
// once a reply has arrived, the game's peaks replace the local ones.
void meter(const Mixer_Bus_Info& bus, bool live, ImVec2 at, float h) {
  float levels[2] = {bus.peakLeft, bus.peakRight};
  bool clip = bus.clipping;
  if (live && mx.livePeaks && bus.index >= 0 && bus.index < MIXER_MAX_BUSES) {
    levels[0] = mx.peaks[bus.index][0];
    levels[1] = mx.peaks[bus.index][1];
    clip = mx.peaks[bus.index][2] > 0;
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float y = at.y;
  // The marks sit where the fader position is 0.353553 (volume 0.25, about -12 dB) and 0.707107
  // (volume 1, 0 dB). Below -12 dB is green, up to 0 dB yellow, and above 0 dB the danger colour.
  const float mark12 = y + 0.646447f * h, mark0 = y + 0.292893f * h;
  for (int c = 0; c < 2; ++c) {
    const float x = at.x + float(c) * 13;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 10, y + h), ImGui::GetColorU32(UI_BG_APP), 2);
    const float q = mixer_fader_position(levels[c]);
    // A silent channel shows only its background.
    if (q <= 0) continue;
    const float top = y + (1 - q) * h;
    list->AddRectFilled(ImVec2(x, std::max(top, mark12)), ImVec2(x + 10, y + h), IM_COL32(77, 207, 140, 255));
    if (top < mark12)
      list->AddRectFilled(ImVec2(x, std::max(top, mark0)), ImVec2(x + 10, mark12), IM_COL32(245, 199, 77, 255));
    if (top < mark0) list->AddRectFilled(ImVec2(x, top), ImVec2(x + 10, mark0), ImGui::GetColorU32(UI_DANGER));
  }
  // The clip flag lights a bar 4 px tall just above both meters.
  if (clip) list->AddRectFilled(ImVec2(at.x, y - 5), ImVec2(at.x + 23, y - 1), ImGui::GetColorU32(UI_DANGER), 1);
  Drive_ItemRect("mixer.meter:" + std::string(bus.name), true, ImVec2(at.x, y), ImVec2(at.x + 23, y + h));
}

void fader_and_meter(EditorState* state, const Mixer_Bus_Info& bus, bool live) {
  // Leaves 28 px under the fader for the bottom row, and the fader is never shorter than 36 px.
  const float h = std::max(ImGui::GetContentRegionAvail().y - 28, 36.0f);
  float position = mixer_fader_position(bus.volume);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  const bool moved = ImGui::VSliderFloat("##fader", ImVec2(26, h), &position, 0, 1, "");
  ImGui::PopStyleVar();
  // The slider edits a position, which is turned into a volume through the square law before it is
  // applied and sent.
  if (moved) {
    const float volume = mixer_fader_volume(position);
    Mixer_SetBusVolume(bus.index, volume);
    send_live(live, format("mixer-set %lld volume %.4f", (long long)bus.index, double(volume)));
  }
  if (ImGui::IsItemDeactivatedAfterEdit()) mixer_save(state, false);
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    // A double-click resets the volume to 1, which is 0 dB.
    Mixer_SetBusVolume(bus.index, 1);
    send_live(live, format("mixer-set %lld volume 1", (long long)bus.index));
    mixer_save(state, false);
  }
  Drive_Item("mixer.fader:" + std::string(bus.name));
  if (ImGui::IsItemHovered()) UI_Tooltip("Volume (double-click: 0 dB)");
  // The unity line sits (1 - 0.707107) * h below the top, so at h = 200 it is about 58.6 px down.
  const float unity = at.y + (1 - UNITY_POSITION) * h;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x - 2, unity), ImVec2(at.x + 28, unity), line_color(0.6f, 0.96f));
  meter(bus, live, ImVec2(at.x + 26 + 6, at.y), h);
}

void db_field(EditorState* state, const Mixer_Bus_Info& bus, bool live) {
  // These statics are shared by every strip. dbFor names the bus being typed into, so only that
  // field keeps its typed text across frames while the others show the formatted volume.
  static char dbBuf[16] = {};
  static int64_t dbFor = -1;
  char shown[16];
  if (dbFor == bus.index) std::memcpy(shown, dbBuf, sizeof shown);
  else std::snprintf(shown, sizeof shown, "%s dB", vol_db_text(bus.volume).c_str());
  ImGui::SetNextItemWidth(-1);
  const bool enter = ImGui::InputText("##db", shown, sizeof shown,
                                      ImGuiInputTextFlags_CharsScientific | ImGuiInputTextFlags_EnterReturnsTrue |
                                          ImGuiInputTextFlags_AutoSelectAll);
  // Activating the field claims the shared buffer for this bus.
  if (ImGui::IsItemActivated()) dbFor = bus.index;
  if (dbFor == bus.index) std::memcpy(dbBuf, shown, sizeof dbBuf);
  if (enter) {
    float volume = bus.volume;
    // Unparseable text leaves the volume unchanged, and the buffer is released either way.
    if (mixer_parse_db(shown, &volume)) {
      Mixer_SetBusVolume(bus.index, std::max(volume, 0.0f));
      send_live(live, format("mixer-set %lld volume %.4f", (long long)bus.index, double(volume)));
      mixer_save(state, false);
    }
    dbFor = -1;
  } else if (ImGui::IsItemDeactivated() && dbFor == bus.index) {
    dbFor = -1;
  }
  Drive_Item("mixer.db:" + std::string(bus.name));
  if (ImGui::IsItemHovered()) UI_Tooltip("The fader's level - type a value in dB and press Enter");
}

void name_row(EditorState* state, const Mixer_Bus_Info& bus) {
  const std::string name(bus.name);
  // The second font is used for the name only when it is loaded.
  if (GlobalFonts[1]) ImGui::PushFont(GlobalFonts[1]);
  ImGui::TextUnformatted(name.c_str());
  if (GlobalFonts[1]) ImGui::PopFont();
  Drive_Item("mixer.bus:" + name);
  // Bus 0 returns here, so it can be neither renamed nor deleted.
  if (bus.index == 0) return;
  // Copies the current name into the rename buffer and raises the flag that MixerPanel_Render
  // turns into the popup.
  auto rename = [&] {
    mx.renameBus = bus.index;
    std::snprintf(mx.renameText, sizeof mx.renameText, "%s", name.c_str());
    mx.openRenamePopup = true;
  };
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) rename();
  if (ImGui::BeginPopupContextItem("##busctx")) {
    if (ImGui::MenuItem((std::string(ICON_PEN) + "  Rename").c_str())) rename();
    Drive_Item("ctx:mixer-rename");
    if (ImGui::MenuItem((std::string(ICON_TRASH_CAN) + "  Delete Bus").c_str())) {
      // Deletion happens immediately, with no confirmation, and is saved and sent.
      Mixer_RemoveBus(bus.index);
      mixer_save(state, true);
    }
    Drive_Item("ctx:mixer-delete");
    ImGui::EndPopup();
  }
}

}  // namespace

// Draws one fixed-width strip from top to bottom: a colour stripe, the name, the effects, the
// output (not for bus 0), pan, the fader and meter, then Mute and Solo (not for bus 0) and the dB
// field. Bus 0 gets the accent stripe.
void mixer_strip(EditorState* state, const Mixer_Bus_Info& bus, const std::vector<Mixer_Bus_Info>& all, bool live,
                 float height) {
  ImGui::PushID(static_cast<int>(bus.index));
  ImGui::BeginChild("##strip", ImVec2(strip_width(), height), ImGuiChildFlags_Borders,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddRectFilled(
      top, ImVec2(top.x + width, top.y + 3), bus.index == 0 ? ImGui::GetColorU32(UI_ACCENT) : line_color(0.35f, 0.56f));
  // The Dummy is 3 + 4 - ItemSpacing.y tall, so once ItemSpacing is added the name starts 7 px
  // below the strip's top.
  ImGui::Dummy(ImVec2(0, 3 + 4 - ImGui::GetStyle().ItemSpacing.y));
  name_row(state, bus);
  effect_list(state, bus, live);
  if (bus.index != 0) output_combo(state, bus, all);
  pan_slider(state, bus, live);
  fader_and_meter(state, bus, live);
  if (bus.index != 0) {
    const std::string name(bus.name);
    if (mixer_toggle("M", bus.mute, "mixer.mute:" + name, ImVec4(0.95f, 0.55f, 0.25f, 1))) {
      Mixer_SetBusMute(bus.index, !bus.mute);
      // bus is a snapshot from before the click, so the inverse of bus.mute is what gets sent.
      send_live(live, format("mixer-set %lld mute %d", (long long)bus.index, bus.mute ? 0 : 1));
      mixer_save(state, false);
    }
    if (ImGui::IsItemHovered()) UI_Tooltip("Mute");
    ImGui::SameLine(0, 4);
    if (mixer_toggle("S", bus.solo, "mixer.solo:" + name, ImVec4(0.96f, 0.82f, 0.30f, 1))) {
      Mixer_SetBusSolo(bus.index, !bus.solo);
      // Likewise, Solo sends the inverse of the snapshot's value.
      send_live(live, format("mixer-set %lld solo %d", (long long)bus.index, bus.solo ? 0 : 1));
      mixer_save(state, false);
    }
    if (ImGui::IsItemHovered()) UI_Tooltip("Solo: only soloed buses (and what they feed) are heard");
    ImGui::SameLine(0, 4);
  }
  db_field(state, bus, live);
  ImGui::EndChild();
  ImGui::PopID();
}

// --- Popups -------------------------------------------------------------------

namespace {

void effect_popup(EditorState* state, bool live) {
  if (!ImGui::BeginPopup("Effect###mixer_fx")) return;
  // mx.fxBus and mx.fxSlot are checked against the mixer on every frame. The popup closes when the
  // bus is gone, the slot is past effectCount, or Escape is pressed.
  const bool busOk = mx.fxBus >= 0 && mx.fxBus < MIXER_MAX_BUSES && mixer.buses[mx.fxBus].inUse;
  if (!busOk || mx.fxSlot < 0 || mx.fxSlot >= mixer.buses[mx.fxBus].effectCount ||
      ImGui::IsKeyPressed(ImGuiKey_Escape)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const Mixer_Effect& e = mixer.buses[mx.fxBus].effects[mx.fxSlot];
  UI_PanelTitle(ICON_SLIDERS, std::string(MIXER_EFFECT_LABELS[int(e.type)]), "", 0);
  const std::span<const Mixer_Effect_Param> params = Mixer_EffectParams(e.type);
  for (size_t m = 0; m < params.size(); ++m) {
    const Mixer_Effect_Param& p = params[m];
    ImGui::PushID(static_cast<int>(m));
    float value = e.params[m];
    // A range wider than 50 shows whole numbers (20 to 20000 gives 0 decimals), while a range such
    // as 0 to 1 shows 2.
    const int decimals = p.max - p.min > 50 ? 0 : 2;
    // The "%%" leaves a literal "%.Nf" in the result, which then becomes the slider's own format.
    const std::string fmt = format("%s: %%.%df %s", std::string(p.label).c_str(), decimals, std::string(p.unit).c_str());
    ImGui::SetNextItemWidth(220);
    if (ImGui::SliderFloat("##p", &value, p.min, p.max, fmt.c_str(),
                           p.logarithmic ? ImGuiSliderFlags_Logarithmic : ImGuiSliderFlags_None)) {
      // The value is set locally by parameter key, while the live command identifies it by its
      // position m.
      Mixer_SetEffectParam(mx.fxBus, mx.fxSlot, p.key, value);
      send_live(live, format("mixer-fx %lld %lld %d %.4f", (long long)mx.fxBus, (long long)mx.fxSlot, int(m),
                             double(value)));
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) mixer_save(state, false);
    Drive_Item("mixer.param:" + std::string(p.key));
    ImGui::PopID();
  }
  if (e.type == Mixer_Effect_Type::Compressor || e.type == Mixer_Effect_Type::Limiter)
    UI_DimText(format("Gain reduction: %.1f dB", double(e.gainReduction)));
  // Every parameter is reset to its default and sent, and the project is saved once at the end.
  if (UI_Button("Defaults", "mixer.fx-defaults")) {
    for (size_t m = 0; m < params.size(); ++m) {
      Mixer_SetEffectParam(mx.fxBus, mx.fxSlot, params[m].key, params[m].def);
      send_live(live, format("mixer-fx %lld %lld %d %.4f", (long long)mx.fxBus, (long long)mx.fxSlot, int(m),
                             double(params[m].def)));
    }
    mixer_save(state, false);
  }
  ImGui::EndPopup();
}

void rename_popup(EditorState* state) {
  if (!ImGui::BeginPopup("Rename Bus###mixer_rename")) return;
  // Focus goes to the field only on the frame the popup appears.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(180);
  const bool enter = ImGui::InputText("##rn", mx.renameText, sizeof mx.renameText,
                                      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  Drive_Item("mixer.rename");
  // Enter commits and closes; closing the popup any other way leaves the name unchanged.
  if (enter) {
    MixerPanel_CommitRename(state);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

void MixerPanel_Render(EditorState* state) {
  // Mixer_Init is called at the start of every frame.
  Mixer_Init();
  const bool live = MixerPanel_Live(*state);
  if (!live) {
    mx.livePeaks = false;
  } else if (const int64_t now = Frame_Now(); now - mx.lastPeaksRequest > 100'000'000) {
    mx.lastPeaksRequest = now;
    RemoteGame_Send("mixer-peaks");
  }
  // A snapshot taken once per frame; edits made while drawing show up on the next frame.
  const std::vector<Mixer_Bus_Info> buses = Mixer_Buses();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float stripHeight = std::max(avail.y - 18, 190.0f);
  const float masterWidth = strip_width() + 16;
  // The scrolling row leaves room for the master child and a 6 px gap, and is never narrower than
  // 120 px.
  ImGui::BeginChild("##mixer_strips", ImVec2(std::max(avail.x - masterWidth - 6, 120.0f), avail.y), ImGuiChildFlags_None,
                    ImGuiWindowFlags_HorizontalScrollbar);
  for (const Mixer_Bus_Info& bus : buses) {
    // Bus 0 is skipped here, and buses[0] is drawn in the right-hand child below.
    if (bus.index == 0) continue;
    mixer_strip(state, bus, buses, live, stripHeight);
    ImGui::SameLine(0, 4);
  }
  ImGui::BeginGroup();
  const std::string addLabel = std::string(ICON_ADD) + "  Bus";
  const float addWidth = std::max(86.0f, ImGui::CalcTextSize(addLabel.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x + 16);
  if (UI_Button(addLabel, "mixer.add-bus", ImVec2(addWidth, ImGui::GetFrameHeight() + 10))) MixerPanel_AddBus(state);
  if (ImGui::IsItemHovered())
    UI_Tooltip("A new bus into Master - send sounds to it (a Sound / Music node's Bus) to mix them together");
  ImGui::EndGroup();
  ImGui::EndChild();
  ImGui::SameLine(0, 6);
  ImGui::BeginChild("##mixer_master", ImVec2(0, avail.y), ImGuiChildFlags_Borders);
  if (!buses.empty()) mixer_strip(state, buses[0], buses, live, std::max(ImGui::GetContentRegionAvail().y, 190.0f));
  ImGui::EndChild();
  // The popups are opened here, outside the strips' pushed IDs, so the IDs used by OpenPopup match
  // the BeginPopup calls in effect_popup and rename_popup.
  if (mx.openFxPopup) {
    ImGui::OpenPopup("Effect###mixer_fx");
    mx.openFxPopup = false;
  }
  if (mx.openRenamePopup) {
    ImGui::OpenPopup("Rename Bus###mixer_rename");
    mx.openRenamePopup = false;
  }
  effect_popup(state, live);
  rename_popup(state);
}
