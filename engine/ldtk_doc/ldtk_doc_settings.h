#pragma once
// Two project-wide conversions of an LDtk document: moving every level
// between the project file and a level file of its own, and rewriting every
// identifier of the project in another identifier style. Neither records
// undo; the caller makes the step first.

#include <cstdint>

struct Ldtk_Doc;

// Levels in their own files (on) or inside the project file (off); the
// files on disk follow at the next save.
void Ldtk_Doc_SetExternalLevels(Ldtk_Doc* doc, bool on);
// Sets the style (an index into LDTK_IDENTIFIER_STYLES) and cleans every
// enum, enum value, layer, entity, tileset, world and level identifier in it.
void Ldtk_Doc_SetIdentifierStyle(Ldtk_Doc* doc, int style);
