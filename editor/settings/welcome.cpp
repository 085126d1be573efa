/*
 * Runs the Welcome window from one global Welcome_State. Welcome_Render opens the window on its
 * first call, then draws recent projects, tips, the template cards and the new-project form. The
 * name and location live in fixed char buffers that ImGui inputs edit in place, and copy_text
 * fills them. The logo and the template previews are raylib textures, loaded on first draw once a
 * window exists and cached in the state until Welcome_Shutdown unloads them. Create builds the
 * folder with welcome_target, calls Project_CreateFromEntry and then switches project; the chosen
 * template is matched by name each time it is needed, falling back to the first entry.
 */
#include "editor/settings/welcome.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "editor/drive/test_drive.h"
#include "editor/services/native_dialog.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/project_templates.h"
#include "editor/settings/recent_dirs.h"
#include "editor/settings/welcome_logo.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

// The one state that every function here and the Browse dialog's callback share; it lives for the
// whole run, so the typed name, location and template choice are still there when the window is
// reopened.
Welcome_State welcome;

namespace {

// Zeroes the whole buffer, then copies at most capacity - 1 bytes, so the text always ends in a
// NUL and a longer one is cut; a 600-byte path written into the 512-byte location keeps its first
// 511 bytes.
void copy_text(char* buffer, size_t capacity, std::string_view text) {
  std::memset(buffer, 0, capacity);
  std::memcpy(buffer, text.data(), std::min(text.size(), capacity - 1));
}

// Called by the native folder dialog; only the first chosen path is used, and an empty list leaves
// the location as it was.
void location_chosen(EditorState*, const std::vector<std::string>& paths) {
  if (!paths.empty()) copy_text(welcome.location, sizeof welcome.location, paths.front());
}

// Trailing slashes are stripped first, keeping a lone "/", so "/games/demo/" gives "demo"; when
// Path_Base yields nothing the label is ".".
std::string last_component(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::string base(Path_Base(p));
  return base.empty() ? "." : base;
}

// Returns the template whose name equals welcome.selected. An empty or stale selection falls back
// to the first entry, so the caller needs a non-empty list; this fallback is also why the first
// card shows as current before any click.
const Template_Entry& current_entry(const std::vector<Template_Entry>& entries) {
  for (const Template_Entry& e : entries)
    if (e.name == welcome.selected) return e;
  return entries.front();
}

// Draws one 58-pixel-high card. A full-width, text-less Selectable takes the click and hover, then
// the icon, name, description and optional preview are drawn over it with the window draw list, at
// offsets from the cursor position taken before the Selectable.
void welcome_card(const Template_Entry& entry, bool current) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  // The "##" label gives each card its own ImGui id, made from the template name, without showing
  // any text.
  if (ImGui::Selectable(Text_Format("##tmpl_%s", entry.name.c_str()).c_str(), current, 0, ImVec2(w, 58)))
    welcome.selected = entry.name;
  Drive_Item("welcome.template:" + entry.name);
  UI_Tooltip(entry.description);
  // right is the description's right clip edge: 4 pixels inside the card, or 99 pixels inside when
  // a preview fills the 89-pixel slot at the card's right end.
  float right = at.x + w - 4;
  // A texture can only be made once the raylib window exists. Each preview path is loaded once and
  // cached even when loading fails (id 0), so a missing file is not tried again every frame.
  if (!entry.preview.empty() && IsWindowReady()) {
    auto it = welcome.previews.find(entry.preview);
    if (it == welcome.previews.end()) {
      Texture2D t = LoadTexture(entry.preview.c_str());
      if (t.id != 0) SetTextureFilter(t, TEXTURE_FILTER_BILINEAR);
      it = welcome.previews.emplace(entry.preview, t).first;
    }
    // The preview box runs from w - 93 to w - 4 across (89 pixels) and from 4 to 54 down (50
    // pixels) inside the card.
    if (it->second.id != 0) {
      ImGui::GetWindowDrawList()->AddImage(ImTextureID(it->second.id), ImVec2(at.x + w - 93, at.y + 4),
                                           ImVec2(at.x + w - 4, at.y + 54));
      right = at.x + w - 99;
    }
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(GlobalFonts[GUI_FONT_REGULAR], 22, ImVec2(at.x + 8, at.y + 16),
                ImGui::GetColorU32(current ? UI_ACCENT : UI_TEXT_DIM), entry.icon.c_str());
  draw->AddText(GlobalFonts[GUI_FONT_BOLD], 15, ImVec2(at.x + 44, at.y + 4), ImGui::GetColorU32(UI_TEXT),
                entry.name.c_str());
  // The clip rectangle and the wrap width right - at.x - 44 keep the description inside the card
  // and left of any preview; with w = 500 and a preview, right is at.x + 401, so the text wraps at
  // 357 pixels.
  const ImVec4 clip(at.x, at.y, right, at.y + 58);
  draw->AddText(GlobalFonts[GUI_FONT_SMALL], 12.5f, ImVec2(at.x + 44, at.y + 24), ImGui::GetColorU32(UI_TEXT_DIM),
                entry.description.c_str(), nullptr, right - at.x - 44, &clip);
}

}  // namespace

// Only spaces in the name become underscores; other characters pass through, and no slash is added
// or removed at the location's end, so "/dev" and "My Game" give "/dev/My_Game" while "/dev/"
// gives "/dev//My_Game".
std::string welcome_target(const char* location, const char* name) {
  std::string n(Text_Trim(name));
  std::replace(n.begin(), n.end(), ' ', '_');
  return std::string(Text_Trim(location)) + "/" + n;
}

// Fills only fields that are empty, so text typed earlier is kept when the Help menu's Welcome row
// reopens the window. One trailing slash is dropped from the project folder so that Path_Dir gives
// its parent and not the folder itself; Editor_StartDir then chooses between a remembered projects
// folder and that parent.
void Welcome_Open(EditorState* state) {
  welcome.open = true;
  if (welcome.name[0] == '\0') copy_text(welcome.name, sizeof welcome.name, "My Game");
  if (welcome.location[0] == '\0') {
    std::string project = state->projectDir;
    if (!project.empty() && project.back() == '/') project.pop_back();
    const std::string fallback = Path_Absolute(Path_Dir(project));
    copy_text(welcome.location, sizeof welcome.location, Editor_StartDir(Dir_Purpose::Projects, fallback));
  }
}

// The trimmed name is only tested for emptiness; welcome_target receives the raw buffers and trims
// them itself. Templates are listed afresh so that the selection resolves against the current set.
// The window closes only on success; a failure leaves it open with an error in the log.
bool welcome_create(EditorState* state) {
  const std::string name(Text_Trim(welcome.name));
  if (name.empty()) return false;
  const std::vector<Template_Entry> entries = Templates_List();
  const Template_Entry& entry = current_entry(entries);
  const std::string target = welcome_target(welcome.location, welcome.name);
  if (!Project_CreateFromEntry(entry, name, target)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create a project in %s (is there one already?)",
               target.c_str());
    return false;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Created %s project %s", entry.name.c_str(), target.c_str());
  welcome.open = false;
  Editor_SwitchProject(state, target);
  return true;
}

void Welcome_Render(EditorState* state) {
  // The started flag limits the show-at-startup check to the first call; while a test drive is
  // active the window does not open by itself.
  if (!welcome.started) {
    welcome.started = true;
    if (GlobalSettings.show_welcome && !GlobalDrive.active) Welcome_Open(state);
  }
  if (!welcome.open) return;
  const ImVec4 bg = UI_THEME_LIGHT ? UI_BG_RAISED : UI_BG_HOVER;
  // The position and size apply only when the window appears, so the user can move and resize it
  // afterwards.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(860, 620), ImGuiCond_Appearing);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, bg);
  ImGui::PushStyleColor(ImGuiCol_TitleBg, bg);
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, bg);
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.45f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  const bool shown = ImGui::Begin("Welcome###WelcomeWindow", &welcome.open,
                                  ImGuiWindowFlags_NoCollapse);
  // The four colours and two style vars pushed above are popped right after Begin, so they shape
  // the frame, title bar and border but not the contents.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
  // ImGui requires End even when Begin reports that nothing is shown.
  if (!shown) {
    ImGui::End();
    return;
  }
  Drive_Window("welcome");
  const ImVec4 frame = UI_THEME_LIGHT ? UI_BG_PANEL : UI_BG_ACTIVE;
  // These two colours stay pushed for the whole body and are popped just before the final End.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
  ImGui::PushStyleColor(ImGuiCol_Button, frame);

  // Header.
  if (welcome.logo.id == 0 && IsWindowReady()) {
    // The logo is drawn at 128 pixels and shown at 48 with bilinear filtering; the CPU image is
    // freed once uploaded, and a failed upload leaves id 0, so the next frame tries again.
    Image image = Welcome_LogoImage(128);
    welcome.logo = LoadTextureFromImage(image);
    UnloadImage(image);
    if (welcome.logo.id != 0) SetTextureFilter(welcome.logo, TEXTURE_FILTER_BILINEAR);
  }
  if (welcome.logo.id != 0) {
    ImGui::Image(ImTextureID(welcome.logo.id), ImVec2(48, 48));
    Drive_Item("welcome.logo");
    ImGui::SameLine(0, 12);
  }
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, 2));
  // PushFont is skipped when the bold font did not load, and PopFont is guarded the same way so
  // the font stack stays balanced.
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD], 0);
  ImGui::TextUnformatted("Welcome to the Tovek editor");
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
  UI_DimText(Text_Format("Editing %s", state->project.name.empty() ? state->projectDir.c_str()
                                                                   : state->project.name.c_str()));
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 6));

  // Left column: recent projects and first steps.
  ImGui::BeginChild("##welcome_left", ImVec2(300, -40));
  if (UI_SectionHeader("Recent Projects", true)) {
    if (GlobalSettings.recent_projects.empty()) UI_DimText("None yet.");
    const std::vector<std::string> recent = GlobalSettings.recent_projects;  // a switch may change the list
    for (const std::string& path : recent) {
      const std::string last = last_component(path);
      // The "##wr_" suffix carries the full path, so two projects whose folders share a name still
      // get distinct ImGui ids.
      if (ImGui::Selectable(Text_Format("\uF07B  %s##wr_%s", last.c_str(), path.c_str()).c_str(), false, 0,
                            ImVec2(0, 24)))
        Editor_SwitchProject(state, path);
      Drive_Item("welcome.recent:" + last);
      UI_Tooltip(path);
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
  // The window closes before the dialog opens, and it stays closed if the dialog is cancelled.
  if (ImGui::Button("\uF07C  Open Project...##welcome.open", ImVec2(-1, 0))) {
    welcome.open = false;
    Editor_OpenProjectDialog(state);
  }
  Drive_Item("welcome.open");
  ImGui::Dummy(ImVec2(0, 8));
  if (UI_SectionHeader("First Steps", true)) {
    static const char* const TIPS[][2] = {
        {"\uF067", "Ctrl+A adds a node; drag images from Assets into the viewport for sprites."},
        {"\uF121", "Attach a Lua script in the Inspector; saving reloads it, even while playing."},
        {"\uF04B", "F5 plays the game; the Game tab shows its live scene tree."},
        {"\uF002", "Ctrl+P finds files and commands; hover a property for help."}};
    // Each tip is an icon glyph and a sentence; the sentence starts at x = 26 and wraps from
    // there, so its lines line up beside the icon.
    for (const auto& tip : TIPS) {
      ImGui::TextColored(UI_ACCENT, "%s", tip[0]);
      ImGui::SameLine(26);
      ImGui::TextWrapped("%s", tip[1]);
    }
  }
  ImGui::EndChild();

  // Right column: a new project.
  ImGui::SameLine();
  ImGui::BeginChild("##welcome_new", ImVec2(0, -40), ImGuiChildFlags_Borders);
  UI_SectionHeader("New Project", true);
  // The list is rebuilt every frame and the current entry is found in that same vector, so cards
  // can be compared by address (&e == &current).
  const std::vector<Template_Entry> entries = Templates_List();
  const Template_Entry& current = current_entry(entries);
  // The -150 height leaves room under the scrolling list for the name and location rows, the
  // target line and the Create button.
  ImGui::BeginChild("##welcome_templates", ImVec2(0, -150));
  bool samplesHeaded = false;
  for (const Template_Entry& e : entries) {
    // The Samples heading is drawn once, before the first entry marked sample; every entry after
    // it is listed under the heading whether it is a sample or not.
    if (e.sample && !samplesHeaded) {
      samplesHeaded = true;
      ImGui::Dummy(ImVec2(0, 4));
      UI_DimText("Samples - complete projects to explore");
    }
    welcome_card(e, &e == &current);
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 6));
  // ImGui::EndTable is called only on UI_BeginProps' true branch.
  if (UI_BeginProps("##newproj")) {
    UI_PropLabel("Name");
    ImGui::InputText("##wname", welcome.name, sizeof welcome.name);
    Drive_Item("welcome.name");
    UI_PropLabel("Location");
    // The field leaves 90 pixels: 4 for the gap and 86 for the Browse button.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 90);
    ImGui::InputText("##wwhere", welcome.location, sizeof welcome.location);
    Drive_Item("welcome.where");
    ImGui::SameLine(0, 4);
    if (ImGui::Button("Browse...##welcome.where.browse", ImVec2(86, 0))) {
      Dialog_Options options;
      options.title = "New Project Location";
      options.folder = true;
      options.startFolder = welcome.location;
      // The dialog answers later through location_chosen, which writes welcome.location; it starts
      // in whatever folder the field holds now.
      NativeDialog_Open(state, options, location_chosen);
    }
    Drive_Item("welcome.where.browse");
    ImGui::EndTable();
  }
  // The folder Create would make, recomputed each frame as the user types.
  UI_DimText(welcome_target(welcome.location, welcome.name));
  if (UI_PrimaryButton("\uF067  Create Project", "welcome.create", ImVec2(-1, 0))) welcome_create(state);
  ImGui::EndChild();

  // Edited through a local copy, so the setting is changed and saved only when the checkbox is
  // clicked, not on every frame.
  bool show = GlobalSettings.show_welcome;
  if (ImGui::Checkbox("Show at startup", &show)) {
    GlobalSettings.show_welcome = show;
    Editor_SaveSettings();
  }
  Drive_Item("welcome.show");
  // Puts the 100-pixel Close button 120 pixels in from the window's right edge.
  ImGui::SameLine(ImGui::GetWindowWidth() - 120);
  if (ImGui::Button("Close##welcome.close", ImVec2(100, 0))) welcome.open = false;
  Drive_Item("welcome.close");
  ImGui::PopStyleColor(2);
  ImGui::End();
}

// Clears the cache and resets the logo to an empty texture, so a later Welcome_Render loads them
// again; the open flags and the name and location buffers are kept.
void Welcome_Shutdown() {
  if (welcome.logo.id != 0) UnloadTexture(welcome.logo);
  welcome.logo = Texture2D{};
  for (auto& [path, texture] : welcome.previews)
    if (texture.id != 0) UnloadTexture(texture);
  welcome.previews.clear();
  welcome.selected.clear();
}
