#pragma once
// The node documentation file of `--dump-docs`: one JSON object describing
// every node kind of the registry (its catalogue texts, search keywords and
// tagged properties with kinds, defaults, ranges, choices and help texts),
// written without a window for documentation tools outside the editor.

#include <span>
#include <string>

#include "editor/services/node_catalog.h"
#include "engine/scene_files/node_property.h"

struct Json_Writer;

// Writes the documentation file at `path` (replacing it only once the whole
// text is in) and gives the process exit status: 0, or 1 when the file could
// not be written ("[docs] cannot write ..." on standard error, the old file
// left as it was) or when a kind had no row in `catalog` (it is still
// written, with its type name, "Other" and an empty description).
int DocsDump_Run(const std::string& path, std::span<const Node_Catalog_Entry> catalog = NODE_CATALOG);

// Appends a JSON array of property objects, one object per line indented one
// level deeper than `writer->depth`, and the closing "]" on a line of its own
// at the writer's depth; "[]" when there are none.
void docs_write_props(Json_Writer* writer, std::span<const Node_Property> props);
