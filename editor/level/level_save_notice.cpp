#include "editor/level/level_save_notice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/drive/test_drive.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"

int64_t levelSaveNoticeElements = LEVEL_SAVE_NOTICE_ELEMENTS;

namespace {

// The document whose save waits, nil when none does.
const Ldtk_Doc* waitingDoc = nullptr;
// The GUI frame that drew the notice; -1 while it has not shown.
int shownFrame = -1;
// The waiting save is being made: the request writes at once.
bool writing = false;

bool within_frame() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  return context && context->WithinFrameScope;
}

// A box in the middle of the screen, over every window.
void draw_notice() {
  const std::string text = Text_Format("\uF0C7  Saving %s\u2026", GlobalLevel.path.c_str());
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  const ImVec2 pad(22, 14);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 centre = viewport->GetCenter();
  const ImVec2 min(centre.x - size.x / 2 - pad.x, centre.y - size.y / 2 - pad.y);
  const ImVec2 max(centre.x + size.x / 2 + pad.x, centre.y + size.y / 2 + pad.y);
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddRectFilled(ImVec2(min.x + 3, min.y + 4), ImVec2(max.x + 3, max.y + 4), IM_COL32(0, 0, 0, 90), 8);
  draw->AddRectFilled(min, max, ImGui::GetColorU32(UI_BG_RAISED), 8);
  draw->AddRect(min, max, ImGui::GetColorU32(UI_ACCENT), 8, 0, 1.5f);
  draw->AddText(ImVec2(min.x + pad.x, min.y + pad.y), ImGui::GetColorU32(UI_TEXT), text.c_str());
  Drive_ItemRect("level.saving", false, min, max);
  shownFrame = ImGui::GetFrameCount();
}

}  // namespace

int64_t LevelSave_Elements(const Ldtk_Doc* doc) {
  int64_t count = 0;
  if (!doc) return count;
  for (const Ldtk_DocLevel& level : doc->levels)
    for (const Ldtk_DocLayer& layer : level.layers)
      count += int64_t(layer.intGrid.size() + layer.gridTiles.size() + layer.autoTiles.size());
  return count;
}

bool LevelSave_Defer(EditorState*) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (writing || !doc) return false;
  if (waitingDoc == doc) return true;
  if (LevelSave_Elements(doc) < levelSaveNoticeElements) return false;
  waitingDoc = doc;
  shownFrame = -1;
  // A request made while a frame is built shows in that frame.
  if (within_frame()) draw_notice();
  return true;
}

bool LevelSave_Pending() { return waitingDoc != nullptr; }

void LevelSave_Frame(EditorState* state) {
  if (!waitingDoc) return;
  if (waitingDoc != GlobalLevel.doc) return LevelSave_Forget();
  if (shownFrame >= 0 && shownFrame < ImGui::GetFrameCount()) LevelSave_Finish(state);
  else draw_notice();
}

void LevelSave_Finish(EditorState* state) {
  if (!waitingDoc) return;
  const bool same = waitingDoc == GlobalLevel.doc;
  LevelSave_Forget();
  if (!same) return;
  writing = true;
  LevelEditor_Save(state);
  writing = false;
}

void LevelSave_Forget() {
  waitingDoc = nullptr;
  shownFrame = -1;
}
