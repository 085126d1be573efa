#pragma once
// Aseprite files as shared resources: one parsed document per path with a
// reference count, hot reload when the file changes on disk, and frame
// sheets (every frame composed side by side into one texture) per
// combination of hidden and shown layers.

#include <memory_resource>
#include <span>
#include <string_view>

#include <raylib.h>

#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/aseprite_render.h"
#include "engine/base/text_case.h"

struct ResourceManager;

// The resource of a path with one more reference; loaded and parsed when the
// manager does not hold it yet. Nil (and an error logged) when the file is
// missing or cannot be read; later calls for that path answer nil without
// reading or logging until Ase_CheckForChanges sees the file appear or change.
Ase_Resource* ResourceManager_LoadAseprite(ResourceManager* resources, std::string_view path);
// Makes texture loading of ".aseprite"/".ase" paths take frame 0 of the file
// through this reader (the resource manager's hook).
void Ase_BindTextureLoading();
// Re-reads every resource whose file on disk changed since it was loaded;
// a file that does not read or parse keeps the old document. Failed paths
// whose file appeared or changed are let through to load again.
void Ase_CheckForChanges(ResourceManager* resources);

// Calls `each` with every entry of a comma-separated layer list, trimmed,
// skipping blank ones.
template <typename F>
void Ase_ForEachName(std::string_view list, F&& each) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view entry = Text_Trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (!entry.empty()) each(entry);
  }
}

// Frames per sheet row for `frames` frames: the smallest c with c × c at least
// max(frames, 1).
int64_t Ase_SheetColumns(int64_t frames);
// One visibility flag per layer from comma-separated hide and show lists
// (show wins), allocated from `memory`; empty when both lists are blank.
std::span<bool> Ase_LayerOverrides(const Ase_Document* doc, std::string_view hide, std::string_view show,
                                   std::pmr::memory_resource* memory);
// Every frame composed into its cell of one image; `cols` gets the frames per
// row. An empty image when the document is empty or the image too large.
Image Ase_SheetImage(const Ase_Document* doc, std::string_view hide, std::string_view show, int64_t* cols);
// The sheet of a layer combination, built or rebuilt when missing or stale;
// nil without a window.
Ase_Sheet* Ase_ResourceSheet(Ase_Resource* res, std::string_view hide, std::string_view show);
// Frame 0 composed into a new image of the document's size (transparent
// when there are no frames).
Image Ase_FrameImage(const Ase_Document* doc, const Ase_Render_Options* options);
// Frame 0 of a file on disk; an empty image when it cannot be read.
Image Ase_LoadFileImage(std::string_view path);
