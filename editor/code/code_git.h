#pragma once
// The git change gutter: for a script inside a git working tree, which lines
// were added, changed or removed against the committed version (HEAD). A
// worker thread runs `git show` once per open and save; the line diff on
// hashes runs on the main thread when the marks are asked for, at most once
// per text version and only after typing has paused for 250 ms.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct Code_Doc;

enum class Code_Git_State : int { Unknown = 0, Loading = 1, None = 2, Ready = 3 };

// One read of the committed text, owned by its document until taken over.
struct Git_Job {
  std::string folder;
  std::string name;
  std::string output;  // set only on success
  bool success = false;
  std::atomic<bool> done{false};  // the worker's last write
  std::thread thread;
  // A job freed before its thread ended waits for it.
  ~Git_Job() {
    if (thread.joinable()) thread.join();
  }
};

struct Code_Change_Mark {
  int64_t line = 0;  // 0-based line of the current text
  float colour[4] = {0, 0, 0, 0};
};

// What every code document carries for the gutter.
struct Code_Git {
  Code_Git_State state = Code_Git_State::Unknown;
  std::vector<uint64_t> head_hashes;
  std::unique_ptr<Git_Job> job;
  std::vector<Code_Change_Mark> marks;
  int64_t diffed_version = -1;
  int64_t last_change_ns = 0;
  int64_t seen_version = -1;
};

// The three kinds, told apart by colour.
inline constexpr float CODE_CHANGE_ADDED[4] = {0.298f, 0.808f, 0.553f, 0.9f};
inline constexpr float CODE_CHANGE_MODIFIED[4] = {0.361f, 0.553f, 1.0f, 0.9f};
inline constexpr float CODE_CHANGE_DELETED[4] = {0.937f, 0.373f, 0.373f, 0.9f};

// The program the jobs run ("git"); tests point it elsewhere.
extern std::string codeGitProgram;

// FNV-1a of a line without its trailing carriage returns.
uint64_t code_line_hash(std::string_view line);

// Starts the document's read of HEAD unless one is pending.
void code_git_load(Code_Doc* doc);
// Takes over a finished job, then diffs when due; the document's marks.
const std::vector<Code_Change_Mark>& Code_ChangedLines(Code_Doc* doc);
// Joins the job's thread and frees it.
void git_job_free(std::unique_ptr<Git_Job> job);
// A closing document: joins a pending job and forgets everything.
void code_git_destroy(Code_Doc* doc);

// The marks of `current` against `head` (both line hashes), lines offset by
// nothing; false when the texts are too large or too different for marks.
// `trace_bytes`, when given, receives the bytes the search's saved diagonals
// took at their largest (they grow with the square of the edit count, never
// with the text's length per pass).
bool code_git_diff_hashes(const std::vector<uint64_t>& head, const std::vector<uint64_t>& current,
                          std::vector<Code_Change_Mark>* marks, size_t* trace_bytes = nullptr);

// "added", "modified" or "deleted".
const char* code_change_kind(const Code_Change_Mark& mark);
const char* code_git_state_name(Code_Git_State state);

// Alt+F8 and Alt+Shift+F8: the next (+1) or previous (-1) change, wrapping.
void Code_CmdNextChange(int direction);
