/*
 * Draws a tab's right-click popup for each frame it is open. Actions on that tab alone (save,
 * history, usages, pin, copy, reveal) run at once. Closing that one tab is returned to the caller
 * instead of done here. Bulk closes are only recorded in GlobalCode.bulk_anchor and bulk_mode, and
 * code_bulk_close carries them out after the tab bar has finished walking GlobalCode.docs. An
 * anchor of -1 means nothing is pending. -2 matches no tab, mode 0 closes all but the anchor, mode
 * 1 closes tabs after it, and mode 2 closes saved tabs.
 */
#include "editor/code/code_tab_menu.h"

#include <imgui.h>

#include "editor/assets/asset_move.h"
#include "editor/code/code_clipboard.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_history.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"

bool code_tab_menu(EditorState* state, int index) {
  // The id is per tab index, and "##" keeps it out of any shown label.
  const std::string id = "##tabctx" + std::to_string(index);
  if (!ImGui::BeginPopupContextItem(id.c_str())) return false;
  // The document is looked up only once the popup is open, using the index draw_tabs is iterating.
  Code_Doc* doc = GlobalCode.docs[static_cast<size_t>(index)].get();
  const int n = static_cast<int>(GlobalCode.docs.size());
  bool close = false;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  // Save is greyed out unless the document has changes.
  if (ImGui::MenuItem("\uF0C7  Save", nullptr, false, code_doc_modified(*doc))) Code_SaveDoc(state, doc);
  ImGui::Separator();
  if (ImGui::MenuItem("\uF2EA  Local History...")) {
    // The tab is selected and made active first, so the history opens for the tab that was
    // right-clicked.
    GlobalCode.select_tab = GlobalCode.active = index;
    Code_CmdLocalHistory(state, doc);
  }
  Drive_Item("ctx:local-history");
  if (ImGui::MenuItem("\uF002  Find Usages of This Script")) Asset_ShowUsages(state, doc->name, false);
  Drive_Item("ctx:script-usages");
  ImGui::Separator();
  if (ImGui::MenuItem("\uF00D  Close", "Ctrl+W")) close = true;
  Drive_Item("ctx:close-tab");
  // Pinning or unpinning also ends the tab's preview (transient) state.
  if (ImGui::MenuItem(doc->pinned ? "\uF08D  Unpin Tab" : "\uF08D  Pin Tab")) doc->pinned = !doc->pinned, doc->transient = false;
  Drive_Item("ctx:pin-tab");
  if (doc->transient) {
    if (ImGui::MenuItem("Keep Open")) doc->transient = false;
    Drive_Item("ctx:keep-tab");
  }
  // "Close Others" needs at least one other tab; the anchor keeps this one.
  if (ImGui::MenuItem("Close Others", nullptr, false, n >= 2)) GlobalCode.bulk_anchor = index, GlobalCode.bulk_mode = 0;
  Drive_Item("ctx:close-others");
  // Enabled only when there is a tab to the right of this one.
  if (ImGui::MenuItem("Close to the Right", nullptr, false, index + 1 < n))
    GlobalCode.bulk_anchor = index, GlobalCode.bulk_mode = 1;
  Drive_Item("ctx:close-right");
  // An anchor of -2 matches no index, so with mode 2 any unpinned saved tab may close.
  if (ImGui::MenuItem("Close Saved")) GlobalCode.bulk_anchor = -2, GlobalCode.bulk_mode = 2;
  Drive_Item("ctx:close-saved");
  // Mode 0 with no anchor: every unpinned, unmodified tab closes.
  if (ImGui::MenuItem("Close All")) GlobalCode.bulk_anchor = -2, GlobalCode.bulk_mode = 0;
  ImGui::Separator();
  if (ImGui::MenuItem("\uF0C1  Copy Path")) ImGui::SetClipboardText(doc->name.c_str());
  if (ImGui::MenuItem("\uF0C1  Copy Absolute Path")) ImGui::SetClipboardText(doc->path.c_str());
  if (ImGui::MenuItem("\uF07C  Reveal in Assets") && actionSeams.selectAsset) actionSeams.selectAsset(state, doc->path);
  Drive_Item("ctx:tab-reveal-asset");
  ImGui::EndPopup();
  return close;
}

void code_bulk_close(EditorState* state) {
  // -1 means no bulk close was asked for this frame.
  if (GlobalCode.bulk_anchor == -1) return;
  const int anchor_index = GlobalCode.bulk_anchor;
  const int mode = GlobalCode.bulk_mode;
  // The request is cleared before any tab closes, so it runs once.
  GlobalCode.bulk_anchor = -1;
  GlobalCode.bulk_mode = 0;
  const Code_Doc* anchor = anchor_index >= 0 && anchor_index < static_cast<int>(GlobalCode.docs.size())
                               ? GlobalCode.docs[static_cast<size_t>(anchor_index)].get()
                               : nullptr;
  // Walks from the last tab down to index 0.
  for (int i = static_cast<int>(GlobalCode.docs.size()) - 1; i >= 0; --i) {
    const Code_Doc& doc = *GlobalCode.docs[static_cast<size_t>(i)];
    // Skipped: the anchor (except in Close Saved), pinned tabs, and in mode 1 the anchor and
    // everything left of it. With four tabs and anchor 1 in mode 1, only tabs 2 and 3 are
    // considered.
    if ((mode != 2 && &doc == anchor) || doc.pinned || (mode == 1 && i <= anchor_index)) continue;
    // A modified tab never closes here; Close Saved leaves such tabs silently, while the other
    // modes log a warning for each.
    if (!code_doc_modified(doc)) code_close_doc(i);
    else if (mode != 2) Editor_Log(state, Editor_LogLevel::Warn, "%s has unsaved changes; not closed", doc.name.c_str());
  }
}
