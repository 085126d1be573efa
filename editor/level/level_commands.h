#pragma once
// The LDtk project's own commands ("customCommands"): after loading, before
// and after saving, or on demand. Each runs as a child process in the
// project file's folder, without a shell, one at a time; its output is read
// without blocking and shown in a small window. Nothing runs until the user
// trusts the project as it is: the decision is stored under the project's
// trust key, which changes with its file's place and its commands.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Ldtk_Doc;

inline constexpr const char* LDTK_COMMAND_WHEN[4] = {"Manual", "AfterLoad", "BeforeSave", "AfterSave"};
inline constexpr const char* LDTK_COMMAND_WHEN_LABELS[4] = {"Run manually (Ctrl+R)", "Run after loading",
                                                            "Run before saving", "Run after saving"};

// Queues the project's commands of that "when" (after the trust check);
// with `saveAfter` the project is saved once they ran.
void LevelCommands_Run(EditorState* state, std::string_view when, bool saveAfter);
// The pump: reads the running command's output, reaps it, starts the next
// one, and runs a save that waited for the queue. Every frame.
void LevelCommands_Update(EditorState* state);
// The trust prompt and the output window (Level tab frame).
void LevelCommands_Window(EditorState* state);
// A command runs or waits in the queue (saving is refused meanwhile).
bool LevelCommands_Busy();
// A save waits for the queue to run out.
bool LevelCommands_SavePending();
// Program and arguments of a command text, split without a shell.
std::vector<std::string> LevelCommands_ParseArgs(std::string_view text);
// Every output line, each followed by a line feed.
std::string LevelCommands_Output();
// The key the trust decision is stored under: "<iid>#<digest>", the digest
// over the project file's canonical path and its commands.
std::string LevelCommands_TrustKey(const Ldtk_Doc* doc);
// Kills a running command and empties everything (exit, tests).
void LevelCommands_Shutdown();
