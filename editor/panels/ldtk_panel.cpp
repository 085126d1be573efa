#include "editor/panels/ldtk_panel.h"

Ldtk_EntityHighlight ldtkHighlight;

std::string_view Ldtk_HighlightedIid(int64_t nowNs) {
  return nowNs <= ldtkHighlight.deadlineNs ? std::string_view(ldtkHighlight.iid) : std::string_view();
}
