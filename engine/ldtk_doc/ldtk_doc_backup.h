#pragma once
// Backups of an LDtk project: before a save the project file and its level
// files are copied from disk into a folder named after the project and the
// time (UTC), and the oldest backups beyond the project's "backupLimit" are
// deleted. Only folders whose whole name is "<base>_YYYY-MM-DD_HH-MM-SS" of
// this project's base name are ever deleted.

#include <cstdint>
#include <string>

struct Ldtk_Doc;

// The backup folder: the project folder joined with "backupRelPath", or
// "<stem>/backups" beside the project file.
std::string Ldtk_Doc_BackupDir(const Ldtk_Doc* doc);
// Whether the backup folder lies inside the project's folder.
bool Ldtk_Doc_BackupDirInside(const Ldtk_Doc* doc);
// The base name of the backups: the root's "iid" reduced to the characters
// 0-9, a-f and "-"; "backup" when that leaves nothing.
std::string ldtk_backup_base(const Ldtk_Doc* doc);
// Makes a backup; gives its folder, or "" with `error` (when given) saying
// why. A backup folder outside the project folder is used only when
// `outsideConfirmed` (the user agreed to it).
std::string Ldtk_Doc_Backup(const Ldtk_Doc* doc, bool outsideConfirmed, std::string* error = nullptr);

// The wall clock backups are named by, in seconds since 1970 (UTC); nil
// restores the system clock. Tests install a fixed one.
using Ldtk_ClockFn = int64_t (*)(void* user);
void Ldtk_Doc_SetBackupClock(Ldtk_ClockFn clock, void* user);
