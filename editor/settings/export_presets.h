#pragma once
// The Export page's Presets section: a list of export presets with add,
// duplicate and remove, the selected preset's editor, and the multi-line
// editor of include and exclude patterns.

#include <string>
#include <string_view>
#include <vector>

#include "engine/project/export_layout.h"
#include "engine/project/export_presets.h"

struct EditorState;
struct ProjectConfig;

// The preset shown in the editor; kept through the editor's run.
extern int presetSel;

void export_presets_section(EditorState* state, ProjectConfig* project);
// A new preset for the target, named after its word, made unique with " 2",
// " 3"...; appended and selected.
void preset_add(Export_Settings* settings, Export_Target target);
// One preset per export the targets give, each named after its target.
void presets_from_targets(Export_Settings* settings);
// Pattern text as the list stores it: one pattern a line, carriage returns
// and blanks around dropped, empty lines skipped.
std::vector<std::string> pattern_lines(std::string_view text);
