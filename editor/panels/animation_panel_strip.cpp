// The timeline's header (frame numbers, played range and its handles), the
// frame strip with its selection, drag, menu and drop zone, the frame
// clipboard, and the playhead. Only the columns in view are drawn: the strip
// has a fixed pitch and long animations scroll.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/assets/asset_import.h"
#include "editor/assets/file_drops.h"
#include "editor/drive/test_drive.h"
#include "editor/panels/animation_panel_parts.h"
#include "editor/panels/bottom_panel.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"

// --- Frame clipboard and selection --------------------------------------------------

void frames_copy(EditorState* state, Animation* animation, std::vector<int64_t> indices) {
  // The clipboard is emptied first so it holds only this copy. The logged count adds image paths
  // and sheet cells together.
  if (indices.empty() || !animation) return;
  Frame_ClipClear(&frameClip);
  Animation_CopyFrames(animation, indices, &frameClip);
  Editor_Log(state, Editor_LogLevel::Info, "Copied %d frame(s)", int(frameClip.paths.size() + frameClip.cells.size()));
}

// Pastes after the highest selected frame, or at the end when nothing is selected. Example: a
// selection {2, 5} in 8 frames pastes at 6. The clamp keeps p within 0..n.
void frames_paste(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  if (!animation || (frameClip.paths.empty() && frameClip.cells.empty())) return;
  const int64_t n = Animation_SourceCount(animation);
  int64_t p = n;
  if (!animPanel.selection.empty())
    p = *std::max_element(animPanel.selection.begin(), animPanel.selection.end()) + 1;
  p = std::clamp<int64_t>(p, 0, std::max<int64_t>(n, 0));
  // Recorded before the paste, so the undo step exists even when nothing is inserted.
  Editor_RecordUndo(state, "Paste frames");
  const int64_t k = Animation_PasteFrames(animation, p, &frameClip, anim_resources(state));
  (void)player;
  // The k inserted frames become the selection, with the anchor on the first. When k is 0, nothing
  // fit, and the warning explains why.
  if (k > 0) {
    animPanel.selection.clear();
    for (int64_t i = 0; i < k; ++i) animPanel.selection.push_back(p + i);
    animPanel.anchor = p;
    Editor_Log(state, Editor_LogLevel::Info, "Pasted %d frame(s)", int(k));
  } else {
    Editor_Log(state, Editor_LogLevel::Warn,
               "Those frames don't fit this animation (images go into frame animations, cells into the same sprite "
               "sheet)");
  }
}

// indices is a by-value copy, so the selection passed in stays valid while this function clears
// animPanel.selection.
void frames_delete(EditorState* state, AnimationPlayerNode* player, Animation* animation,
                   std::vector<int64_t> indices) {
  if (indices.empty() || !animation) return;
  Editor_RecordUndo(state, "Delete frames");
  const int64_t removed = Animation_RemoveFrames(animation, indices, anim_resources(state));
  // The player's frame is pulled back into the range as it stands after the removal.
  if (player)
    player->currentFrame = std::clamp<int64_t>(player->currentFrame, animation->startFrame, animation->endFrame);
  animPanel.selection.clear();
  Editor_Log(state, Editor_LogLevel::Info, "Deleted %d frame(s)", int(removed));
}

// With Shift and an existing selection, the frames from the anchor to m are selected inclusively
// and the anchor stays put; for example anchor 3 and m 1 give {1, 2, 3}. With toggle, m is added
// or removed, and the anchor moves only when m is added. Otherwise m is selected alone and
// anchored. Shift on an empty selection falls through to these last two rules.
void frame_select(int64_t m, bool shift, bool toggle) {
  std::vector<int64_t>& sel = animPanel.selection;
  if (shift && !sel.empty()) {
    sel.clear();
    for (int64_t i = std::min(animPanel.anchor, m); i <= std::max(animPanel.anchor, m); ++i) sel.push_back(i);
  } else if (toggle) {
    auto it = std::find(sel.begin(), sel.end(), m);
    if (it != sel.end()) {
      sel.erase(it);
    } else {
      sel.push_back(m);
      animPanel.anchor = m;
    }
  } else {
    sel.assign(1, m);
    animPanel.anchor = m;
  }
}

// Clears the selection when a different animation is shown, so its indices never refer to another
// animation's frames. Keys are handled only while this window or its children have focus and no
// text field takes input. At most one action runs per frame, with delete taking precedence; Ctrl
// or Super counts as the command key, and held keys repeat.
void strip_before(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  if (animPanel.selectionAnim != animation) {
    animPanel.selection.clear();
    animPanel.selectionAnim = animation;
  }
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) || io.WantTextInput) return;
  animTimelineFocused = true;
  const bool command = io.KeyCtrl || io.KeySuper;
  if (!animPanel.selection.empty() &&
      (ImGui::IsKeyPressed(ImGuiKey_Delete, true) || ImGui::IsKeyPressed(ImGuiKey_Backspace, true))) {
    frames_delete(state, player, animation, animPanel.selection);
  } else if (command && ImGui::IsKeyPressed(ImGuiKey_C, true) && !animPanel.selection.empty()) {
    frames_copy(state, animation, animPanel.selection);
  } else if (command && ImGui::IsKeyPressed(ImGuiKey_V, true) &&
             !(frameClip.paths.empty() && frameClip.cells.empty())) {
    frames_paste(state, player, animation);
  }
}

// --- Thumbnails -----------------------------------------------------------------------

void draw_frame_thumb(ImDrawList* list, Animation* animation, int64_t m, ImVec2 min, ImVec2 max) {
  // Draws frame m fitted and centred in min..max. Nothing is drawn when m is out of range, the
  // texture is missing or has GPU id 0, the sheet grid is empty, or the animation is neither kind.
  const SharedTexture* texture = nullptr;
  ImVec2 uv0(0, 0), uv1(1, 1), pixels(0, 0);
  if (FrameAnimation* frames = Animation_AsFrameList(animation)) {
    if (m < 0 || m >= int64_t(frames->frames.size())) return;
    texture = frames->frames[size_t(m)];
    if (!texture || texture->gpu.id == 0) return;
    const Vector2 size = SharedTexture_Size(texture), at = SharedTexture_SourcePosition(texture);
    // The full texture size, at least 1 so the UV divisions never divide by zero. The UVs cover
    // the texture's source rectangle inside it.
    const ImVec2 T(float(std::max(texture->gpu.width, 1)), float(std::max(texture->gpu.height, 1)));
    uv0 = ImVec2(at.x / T.x, at.y / T.y);
    uv1 = ImVec2((at.x + size.x) / T.x, (at.y + size.y) / T.y);
    pixels = ImVec2(size.x, size.y);
  } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
    texture = sheet->sheet;
    if (!texture || texture->gpu.id == 0 || sheet->grid[0] < 1 || sheet->grid[1] < 1) return;
    // A sheet frame index in range is first mapped through cells to a cell number. Otherwise m
    // itself is used as the cell number.
    if (m >= 0 && m < int64_t(sheet->cells.size())) m = sheet->cells[size_t(m)];
    if (m < 0) return;
    const int64_t cols = sheet->grid[0], rows = sheet->grid[1];
    // Cells are numbered row by row; for example with 4 columns, cell 6 is column 2 of row 1.
    const float col = float(m % cols), row = float(m / cols);
    const Vector2 T = SharedTexture_Size(texture), at = SharedTexture_SourcePosition(texture);
    const ImVec2 G(float(std::max(texture->gpu.width, 1)), float(std::max(texture->gpu.height, 1)));
    // The texture size minus two margins and the spacings between cells, shared equally. Example:
    // width 100, margin 2, spacing 1 and 4 columns give (100 - 4 - 3) / 4 = 23.25.
    const ImVec2 cell((T.x - 2 * float(sheet->margin[0]) - float(cols - 1) * float(sheet->spacing[0])) / float(cols),
                      (T.y - 2 * float(sheet->margin[1]) - float(rows - 1) * float(sheet->spacing[1])) / float(rows));
    const ImVec2 p(at.x + float(sheet->margin[0]) + (cell.x + float(sheet->spacing[0])) * col,
                   at.y + float(sheet->margin[1]) + (cell.y + float(sheet->spacing[1])) * row);
    uv0 = ImVec2(p.x / G.x, p.y / G.y);
    uv1 = ImVec2((p.x + cell.x) / G.x, (p.y + cell.y) / G.y);
    pixels = cell;
  } else {
    return;
  }
  // Keeps the aspect ratio within the box less 4 pixels, and may enlarge. Example: a 32×40 box
  // with a 16×16 image gives min(28/16, 36/16) = 1.75.
  const float scale = std::min((max.x - min.x - 4) / std::max(pixels.x, 1.0f), (max.y - min.y - 4) / std::max(pixels.y, 1.0f));
  const ImVec2 drawn(pixels.x * scale, pixels.y * scale);
  const ImVec2 a((min.x + max.x - drawn.x) / 2, (min.y + max.y - drawn.y) / 2);
  list->AddImage(ImTextureRef(ImTextureID(texture->gpu.id)), a, ImVec2(a.x + drawn.x, a.y + drawn.y), uv0, uv1);
}

// --- The timeline child ---------------------------------------------------------------

namespace {

// A range handle centred on x; true while it is held.
bool range_handle(const char* id, float x, float y) {
  // The hit area is 8×20 centred on x, while the drawn bar is 4 pixels wide. The bar is dimmed to
  // 70% alpha unless hovered or held.
  ImGui::SetCursorScreenPos(ImVec2(x - 4, y));
  ImGui::InvisibleButton(id, ImVec2(8, 20));
  Drive_Item(id);
  const bool held = ImGui::IsItemActive();
  const bool hot = held || ImGui::IsItemHovered();
  ImVec4 colour = UI_ACCENT;
  if (!hot) colour.w *= 0.7f;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x - 2, y), ImVec2(x + 2, y + 20), ImGui::GetColorU32(colour), 2);
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  return held;
}

void label(ImDrawList* list, const char* text, ImVec2 at, ImVec4 colour) {
  list->AddText(ImVec2(at.x + 8, at.y), ImGui::GetColorU32(colour), text);
}

// Two drags edit the 1-based start and end, bounded to 1..max(n, 1), with one undo step recorded
// when each drag starts. The changes are applied after both widgets: n below 1 zeroes the range,
// and a new start pushes the end up to at least the start. Example: with n 10 and the end on frame
// 4, dragging "from" to 7 sets both indices to 6.
void range_fields(EditorState* state, Animation* animation, int64_t n, ImVec2 at) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 1));
  ImGui::SetCursorScreenPos(at);
  const int hi = int(std::max<int64_t>(n, 1));
  int from = int(animation->startFrame + 1), to = int(animation->endFrame + 1);
  ImGui::SetNextItemWidth(56);
  const bool fromChanged = ImGui::DragInt("##anim_start", &from, 0.1f, 1, hi, "from %d");
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit range");
  Drive_Item("anim.start");
  UI_Tooltip("First frame played (or drag the range handles in the header)");
  ImGui::SameLine(0, 3);
  ImGui::SetNextItemWidth(56);
  const bool toChanged = ImGui::DragInt("##anim_end", &to, 0.1f, 1, hi, "to %d");
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit range");
  Drive_Item("anim.end");
  UI_Tooltip("Last frame played");
  ImGui::SameLine(0, 4);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1);
  UI_DimText(Text_Format("/ %d", int(n)));
  ImGui::PopStyleVar();
  // When both fields change in the same frame, only the "from" branch below runs.
  if (!fromChanged && !toChanged) return;
  if (n < 1) {
    animation->startFrame = animation->endFrame = 0;
  } else if (fromChanged) {
    animation->startFrame = std::clamp<int64_t>(from - 1, 0, n - 1);
    animation->endFrame = std::min(std::max(animation->startFrame, animation->endFrame), n - 1);
  } else {
    animation->startFrame = std::clamp<int64_t>(animation->startFrame, 0, n - 1);
    animation->endFrame = std::min<int64_t>(std::max<int64_t>(animation->startFrame, to - 1), n - 1);
  }
}

// The range items use the anchor, which is the right-clicked frame. "Start Here" keeps the end
// unless it lies before the anchor; "End Here" does the same for the start.
void frame_menu(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  if (!ImGui::BeginPopup("##frame_ctx")) return;
  UI_DimText(Text_Format("%d frame(s) selected", int(animPanel.selection.size())));
  ImGui::Separator();
  if (ImGui::MenuItem(Text_Format("%s  Copy", ANIM_ICON_COPY).c_str(), "Ctrl+C"))
    frames_copy(state, animation, animPanel.selection);
  Drive_Item("anim.ctx-copy");
  if (ImGui::MenuItem(Text_Format("%s  Paste After", ANIM_ICON_PASTE).c_str(), "Ctrl+V", false,
                      !(frameClip.paths.empty() && frameClip.cells.empty())))
    frames_paste(state, player, animation);
  Drive_Item("anim.ctx-paste");
  if (ImGui::MenuItem(Text_Format("%s  Delete", ANIM_ICON_TRASH).c_str(), "Del"))
    frames_delete(state, player, animation, animPanel.selection);
  Drive_Item("anim.ctx-delete");
  ImGui::Separator();
  const int64_t a = animPanel.anchor;
  if (ImGui::MenuItem(Text_Format("Start the Range Here (frame %d)", int(a + 1)).c_str())) {
    Editor_RecordUndo(state, "Edit range");
    Animation_SetRange(animation, a, std::max(a, animation->endFrame));
  }
  Drive_Item("anim.ctx-range-start");
  if (ImGui::MenuItem(Text_Format("End the Range Here (frame %d)", int(a + 1)).c_str())) {
    Editor_RecordUndo(state, "Edit range");
    Animation_SetRange(animation, std::min(animation->startFrame, a), a);
  }
  Drive_Item("anim.ctx-range-end");
  ImGui::EndPopup();
}

// Draws cells first..last-1, cut at n. Each cell is 32 pixels wide on the 34-pixel pitch and spans
// y0+20 to y0+60. The current frame is tinted, and frames outside the played range are shaded.
void frame_cells(EditorState* state, AnimationPlayerNode* player, Animation* animation, const Anim_Timeline& t,
                 int64_t first, int64_t last) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  FrameAnimation* frames = Animation_AsFrameList(animation);
  const int64_t n = Animation_SourceCount(animation);
  const ImGuiIO& io = ImGui::GetIO();
  bool openMenu = false;
  for (int64_t m = std::max<int64_t>(first, 0); m < std::min(last, n); ++m) {
    // Every cell uses the same "##frame" id, so the pushed index keeps them apart.
    ImGui::PushID(int(m));
    const ImVec2 a(t.X0 + ANIM_CELL * float(m) + 1, t.y0 + 20), b(t.X0 + ANIM_CELL * float(m) + 33, t.y0 + 60);
    list->AddRectFilled(a, b, ImGui::GetColorU32(m == player->currentFrame ? UI_ACCENT_SOFT : UI_BG_RAISED), 4);
    draw_frame_thumb(list, animation, m, a, b);
    if (m < animation->startFrame || m > animation->endFrame) {
      ImVec4 shade = UI_BG_PANEL;
      shade.w = 0.65f;
      list->AddRectFilled(a, b, ImGui::GetColorU32(shade), 4);
    }
    const bool selected = std::find(animPanel.selection.begin(), animPanel.selection.end(), m) != animPanel.selection.end();
    if (selected) list->AddRect(a, b, ImGui::GetColorU32(UI_ACCENT), 4, 0, 2);
    ImGui::SetCursorScreenPos(a);
    if (ImGui::InvisibleButton("##frame", ImVec2(b.x - a.x, b.y - a.y))) {
      frame_select(m, io.KeyShift, io.KeyCtrl || io.KeySuper);
      animPanel.playing = false;
      // Inside the range, a click scrubs to the index relative to startFrame. Outside it, the
      // frame is only set and no tracks are applied.
      if (m >= animation->startFrame && m <= animation->endFrame) scrub(state, player, animation, m - animation->startFrame);
      else player->currentFrame = m;
    }
    // Registered only while the drive runs, which avoids formatting a name for every cell each
    // frame.
    if (GlobalDrive.active) Drive_Item(Text_Format("anim.frame:%d", int(m + 1)));
    // A right click on an unselected frame selects it alone, while one on a selected frame keeps
    // the whole selection. The popup is opened after the loop, outside PushID, so its id matches
    // the one frame_menu begins.
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      if (!selected) animPanel.selection.assign(1, m);
      animPanel.anchor = m;
      openMenu = true;
    }
    // Only frame-list animations reorder by drag. The payload is the source index as int32; the
    // target checks the payload's size and the index bounds, moves frame s to m and selects m.
    // Undo is recorded before the bounds check.
    if (frames) {
      if (ImGui::BeginDragDropSource()) {
        const int32_t index = int32_t(m);
        ImGui::SetDragDropPayload("TOVEK_ANIM_FRAME", &index, sizeof index);
        ImGui::Text("Frame %d", int(m + 1));
        ImGui::EndDragDropSource();
      }
      if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_ANIM_FRAME");
            payload && payload->DataSize == sizeof(int32_t)) {
          const int32_t s = *static_cast<const int32_t*>(payload->Data);
          if (s != m) {
            Editor_RecordUndo(state, "Move frame");
            const int64_t count = int64_t(frames->frames.size());
            if (s >= 0 && s < count && m < count) Animation_MoveFrame(animation, s, m);
            animPanel.selection.assign(1, m);
          }
        }
        ImGui::EndDragDropTarget();
      }
    }
    ImGui::PopID();
  }
  if (openMenu) ImGui::OpenPopup("##frame_ctx");
  frame_menu(state, player, animation);

  if (frames) {
    // A 68×40 drop zone just after the last frame. It takes asset payloads of at least 520 bytes
    // whose path is a texture, and adds each one as a frame with its own undo step.
    const ImVec2 a(t.X0 + ANIM_CELL * float(n) + 1, t.y0 + 20), b(a.x + 68, a.y + 40);
    list->AddRect(a, b, anim_line(0.15f), 4, 0, 1);
    list->AddText(ImVec2(a.x + 28, t.y0 + 32), ImGui::GetColorU32(UI_TEXT_FAINT), ANIM_ICON_PLUS);
    ImGui::SetCursorScreenPos(a);
    ImGui::InvisibleButton("##frame_drop", ImVec2(68, 40));
    Drive_Item("anim.frame-drop");
    UI_Tooltip("Drop textures from Assets here to add frames");
    if (ImGui::BeginDragDropTarget()) {
      if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_ASSET"); payload && payload->DataSize >= 520) {
        const std::string path = Drops_AssetPayloadPath(payload->Data, payload->DataSize);
        if (!path.empty() && Asset_KindOf(path) == Asset_Kind::Texture) {
          Editor_Log(state, Editor_LogLevel::Info, "Added frame %s", path.c_str());
          Editor_RecordUndo(state, "Add frame");
          FrameAnimation_AddFrame(frames, anim_resources(state), Project_ResolveAssetPath(Editor_GameContext(state), path));
        }
      }
      ImGui::EndDragDropTarget();
    }
  }
}

}  // namespace

void timeline_draw(EditorState* state, AnimationPlayerNode* player, Animation* animation, float width, float height) {
  if (!ImGui::BeginChild("##anim_timeline", ImVec2(width, height), ImGuiChildFlags_None,
                         ImGuiWindowFlags_HorizontalScrollbar)) {
    ImGui::EndChild();
    return;
  }
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) animTimelineFocused = true;
  ImDrawList* list = ImGui::GetWindowDrawList();
  Anim_Timeline t;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  t.x0 = origin.x;
  t.y0 = origin.y;
  t.scroll = ImGui::GetScrollX();
  // Stored so code outside this child can read the scroll.
  animPanel.scrollX = t.scroll;
  // X0 is the screen x of column 0, right after the label column.
  t.X0 = t.x0 + ANIM_LABEL_W;
  const int64_t n = Animation_SourceCount(animation);
  const int64_t L = anim_length(animation);
  const int64_t start = animation->startFrame;
  // There are enough columns for both the end of the played range and every source frame.
  t.columns = std::max(start + L, n);
  const int64_t C = t.columns;
  const int64_t tracks = int64_t(animation->tracks.size());
  const float viewW = ImGui::GetWindowWidth();
  // The columns in view (one more on each side for partly shown ones).
  const int64_t first = std::max<int64_t>(int64_t(std::floor(t.scroll / ANIM_CELL)) - 1, 0);
  // Example: scroll 340 and a view 600 wide give first = 10 - 1 = 9 and last = ceil(750 / 34) + 1
  // = 24, at most C.
  const int64_t last = std::min<int64_t>(int64_t(std::ceil((t.scroll + viewW - ANIM_LABEL_W) / ANIM_CELL)) + 1, C);
  // The left edge of the scrolling area on screen. Adding the scroll keeps the label column
  // pinned, and the clip rects start here so scrolled columns disappear under the labels.
  const float labelRight = t.x0 + t.scroll + ANIM_LABEL_W;
  const ImVec2 winMin = ImGui::GetWindowPos();
  const ImVec2 winMax(winMin.x + viewW, winMin.y + ImGui::GetWindowHeight());

  // Header.
  list->PushClipRect(ImVec2(labelRight, winMin.y), winMax, true);
  list->AddRectFilled(ImVec2(std::max(t.X0, labelRight - 8), t.y0), ImVec2(t.X0 + ANIM_CELL * float(C), t.y0 + 18),
                      ImGui::GetColorU32(UI_BG_RAISED), 4);
  // The played range is tinted over the header bar.
  list->AddRectFilled(ImVec2(t.X0 + ANIM_CELL * float(start), t.y0), ImVec2(t.X0 + ANIM_CELL * float(start + L), t.y0 + 18),
                      ImGui::GetColorU32(UI_ACCENT_SOFT), 4);
  const ImU32 dimColour = ImGui::GetColorU32(UI_TEXT_DIM), faintColour = ImGui::GetColorU32(UI_TEXT_FAINT);
  const ImU32 tickColour = anim_line(0.12f);
  for (int64_t c = first; c < last; ++c) {
    const float x = t.X0 + ANIM_CELL * float(c);
    // Frame numbers appear on every fifth column, or on every column when there are fewer than 21.
    // Numbers inside the played range use the dim colour and the rest the faint one.
    if (c % 5 == 0 || C < 21) {
      const bool inside = c >= start && c < start + L;
      char number[24];
      std::snprintf(number, sizeof number, "%d", int(c + 1));
      list->AddText(ImVec2(x + 4, t.y0 + 3), inside ? dimColour : faintColour, number);
    }
    list->AddLine(ImVec2(x, t.y0 + 14), ImVec2(x, t.y0 + 20), tickColour);
  }
  list->PopClipRect();

  // The label column first: its items take the mouse before the columns
  // scrolled under it.
  // Frame buttons over the label column.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 1));
  // Offset by the scroll so the buttons stay fixed over the label column.
  ImGui::SetCursorScreenPos(ImVec2(t.x0 + t.scroll + 6, t.y0));
  const bool hasSel = !animPanel.selection.empty();
  if (anim_flat_button(ANIM_ICON_COPY, "anim.copy", "Copy the selected frames (Ctrl+C)", ImVec2(20, 20),
                       ImVec4(0, 0, 0, 0), hasSel))
    frames_copy(state, animation, animPanel.selection);
  ImGui::SameLine(0, 2);
  if (anim_flat_button(ANIM_ICON_PASTE, "anim.paste", "Paste frames after the selection, else at the end (Ctrl+V)",
                       ImVec2(20, 20), ImVec4(0, 0, 0, 0), !(frameClip.paths.empty() && frameClip.cells.empty())))
    frames_paste(state, player, animation);
  ImGui::SameLine(0, 2);
  if (anim_flat_button(ANIM_ICON_TRASH, "anim.delete", "Delete the selected frames (Delete)", ImVec2(20, 20), UI_DANGER,
                       hasSel))
    frames_delete(state, player, animation, animPanel.selection);
  if (hasSel) {
    ImGui::SameLine(0, 6);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    UI_DimText(Text_Format("%d selected", int(animPanel.selection.size())));
  }
  ImGui::PopStyleVar();

  // Frame row.
  label(list, Text_Format("%s  Frames", ANIM_ICON_IMAGE).c_str(), ImVec2(t.x0 + t.scroll, t.y0 + 21), UI_TEXT);
  range_fields(state, animation, n, ImVec2(t.x0 + t.scroll + 8, t.y0 + 39));
  // Header scrub zone and range handles.
  bool headHeld = false;
  int64_t headFrame = 0;
  {
    // zx is the left edge of the played range in the header.
    const float zx = t.X0 + ANIM_CELL * float(start);
    const float mx = ImGui::GetIO().MousePos.x;
    // The handles before the zone they overlap, so that they take the mouse.
    const bool startHeld = range_handle("anim.range-start", zx, t.y0);
    // When the start handle is held, the end handle is not drawn this frame, so the two can never
    // both be held.
    const bool endHeld = !startHeld && range_handle("anim.range-end", zx + ANIM_CELL * float(L), t.y0);
    ImGui::SetCursorScreenPos(ImVec2(zx, t.y0));
    // At least 1 pixel wide, since an invisible button needs a size.
    ImGui::InvisibleButton("##anim_head", ImVec2(std::max(ANIM_CELL * float(L), 1.0f), 20));
    Drive_Item("anim.header");
    headHeld = ImGui::IsItemActive();
    if (startHeld || endHeld) {
      // One undo step per handle drag. The flags reset only when the mouse is up, so while the
      // button stays down after a handle is let go, rangeDrag blocks header scrubbing.
      if (animPanel.rangeDrag == 0 || !animPanel.rangeRecorded) {
        Editor_RecordUndo(state, "Edit range");
        animPanel.rangeRecorded = true;
      }
      animPanel.rangeDrag = startHeld ? 1 : 2;
      // g is the column boundary nearest the mouse. The start handle moves the start to g; the end
      // handle puts the end at g - 1, the frame before that boundary. Example: the mouse at 4.6
      // cells gives g 5, so the end becomes index 4.
      const int64_t g = int64_t(std::round((mx - t.X0) / ANIM_CELL));
      if (startHeld) {
        if (n < 1) {
          animation->startFrame = animation->endFrame = 0;
        } else {
          animation->startFrame = std::clamp<int64_t>(g, 0, n - 1);
          animation->endFrame = std::min(std::max(animation->startFrame, animation->endFrame), n - 1);
        }
      } else {
        Animation_SetRange(animation, animation->startFrame, g - 1);
      }
    } else if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      animPanel.rangeDrag = 0;
      animPanel.rangeRecorded = false;
    }
    // headFrame is relative to startFrame and may fall outside the range, so scrub and shown both
    // clamp it to 0..L-1.
    if (headHeld && animPanel.rangeDrag == 0) {
      headFrame = int64_t(std::floor((mx - zx) / ANIM_CELL));
      scrub(state, player, animation, headFrame);
      animPanel.playing = false;
      animPanel.shown = std::clamp<int64_t>(headFrame, 0, L - 1);
    }
  }

  list->PushClipRect(ImVec2(labelRight, winMin.y), winMax, true);
  frame_cells(state, player, animation, t, first, last);
  list->PopClipRect();

  // Tracks.
  t.P = float(animPanel.shown);
  const int64_t removal = track_rows(state, player, animation, t);

  // The curve popup is drawn after the track rows that can ask for it. Track removal waits until
  // track_rows has returned and the popup has drawn, so neither runs while the track list changes;
  // the animation is then looked up again.
  CurveEditor_Render(state, animation);
  if (removal >= 0) remove_track(state, animation, removal);
  animation = anim_current(player);

  // The playhead.
  if (animation) {
    // While the header is being scrubbed, the playhead follows the mouse this frame. It is drawn
    // at the centre of column startFrame + P, down through every track row.
    const int64_t P = headHeld && animPanel.rangeDrag == 0 ? std::clamp<int64_t>(headFrame, 0, L - 1) : animPanel.shown;
    const float x = t.X0 + ANIM_CELL * (float(P + animation->startFrame) + 0.5f);
    list->PushClipRect(ImVec2(labelRight, winMin.y), winMax, true);
    list->AddLine(ImVec2(x, t.y0), ImVec2(x, t.y0 + ANIM_TRACKS_TOP + ANIM_TRACK_H * float(animation->tracks.size())),
                  ImGui::GetColorU32(UI_ACCENT), 2);
    list->PopClipRect();
  }

  ImGui::SetCursorScreenPos(origin);
  // Sets the content size to all columns plus 4 spare ones and the label column, with a height
  // covering every track row, so the horizontal scrollbar spans the whole strip.
  ImGui::Dummy(ImVec2(float(C + 4) * ANIM_CELL + ANIM_LABEL_W, float(tracks) * ANIM_TRACK_H + ANIM_TRACKS_TOP));
  ImGui::EndChild();
}
