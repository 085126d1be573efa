/*
 * Marks the lines of a document that differ from the committed (HEAD) text as added, modified or
 * deleted. code_git_load starts a worker thread that runs `git show` for the file and leaves the
 * output on a Git_Job. Code_ChangedLines first takes over a finished job through code_git_poll,
 * which turns the output into per-line hashes. It then hashes the buffer's lines and diffs the two
 * lists with code_git_diff_hashes. The job belongs to the document until it is taken over, and its
 * thread is joined before the job is destroyed, whichever path drops it; Code_CmdNextChange moves
 * the caret between runs of marks.
 */
#include "editor/code/code_git.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "editor/code/code_docs.h"
#include "editor/code/code_nav.h"
#include "lib/process/child_process.h"

// Passed by value to each job's thread when it starts, so a change affects only later loads.
std::string codeGitProgram = "git";

namespace {

// 250 ms without a new buffer version before a re-diff; it does not delay the first diff after a
// fresh HEAD read.
constexpr int64_t kTypingPauseNs = 250'000'000;
// Upper bound on head plus current lines; past it no diff is tried and no marks are shown.
constexpr size_t kMaxLines = 40000;
// Upper bound on the edit count d; both the lone-line check and the search give up past it.
constexpr int64_t kMaxPasses = 4001;

// Runs on the worker thread. Output and success are written only when the spawn succeeds and git
// exits with code 0, so a path that is not in HEAD, or a folder outside a repository, leaves
// success false.
void run_job(Git_Job* job, std::string program) {
  tovek::process::ChildProcess child;
  tovek::process::SpawnOptions options;
  options.program = std::move(program);
  // "-C folder" runs git in the file's folder, and "./" makes the HEAD path relative to that
  // folder rather than to the repository root.
  options.args = {"-C", job->folder, "show", "HEAD:./" + job->name};
  options.pipe_stdin = false;
  options.pipe_stdout = true;
  options.pipe_stderr = false;  // dropped
  std::string error, out;
  bool ok = child.spawn(options, &error);
  if (ok) {
    while (true) {
      // A negative poll result ends reading; the loop also ends on end of stream or a read error,
      // and the exit code then decides success.
      if (child.poll_stdout(-1) < 0) break;
      const tovek::process::ReadStatus st = child.read_stdout(out, 1 << 16);
      if (st == tovek::process::ReadStatus::EndOfStream || st == tovek::process::ReadStatus::Error) break;
    }
    ok = child.wait(-1) && child.exit_code() == 0;
  }
  if (ok) {
    job->output = std::move(out);
    job->success = true;
  }
  // Set after output and success: the atomic store orders those writes before the flag the main
  // thread loads, so a job seen as done has its results in place.
  job->done.exchange(true);
  job->done.notify_all();  // the job lives until its thread is joined
}

void copy_colour(float* to, const float* from) { std::memcpy(to, from, sizeof(float) * 4); }

void push_mark(std::vector<Code_Change_Mark>* marks, int64_t line, const float* colour) {
  Code_Change_Mark m;
  m.line = line;
  copy_colour(m.colour, colour);
  marks->push_back(m);
}

// Mark kinds are told apart only by colour, and marks copy the constants exactly, so byte equality
// suffices.
bool same_colour(const float* a, const float* b) { return std::memcmp(a, b, sizeof(float) * 4) == 0; }

// Takes over a finished job: its text becomes the HEAD hashes.
void code_git_poll(Code_Doc* doc) {
  Code_Git& g = doc->git;
  // While a read runs, the previous head hashes and marks stay in use.
  if (g.job == nullptr || !g.job->done.load()) return;
  // Leaves g.job empty so code_git_load can start the next read.
  std::unique_ptr<Git_Job> job = std::move(g.job);
  // A failed read ends in state None with no hashes.
  g.head_hashes.clear();
  g.state = Code_Git_State::None;
  if (job->success) {
    std::string_view text(job->output);
    // One final newline is dropped, so "a\nb\n" gives two lines, matching Code_ChangedLines, which
    // drops the buffer's empty last line; empty output still yields one hash, that of the empty
    // line.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    while (true) {
      const size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      g.head_hashes.push_back(code_line_hash(line));
      if (nl == std::string_view::npos) break;
      text.remove_prefix(nl + 1);
    }
    g.state = Code_Git_State::Ready;
  }
  // -1 makes the next Code_ChangedLines diff at once, skipping the typing pause.
  g.diffed_version = -1;
  git_job_free(std::move(job));
}

}  // namespace

// FNV-1a over the bytes left after trailing carriage returns, so "x\r" and "x" hash alike; the
// diff compares these hashes only.
uint64_t code_line_hash(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : line) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

void code_git_load(Code_Doc* doc) {
  Code_Git& g = doc->git;
  // At most one read per document runs at a time; a load during a read is dropped.
  if (g.job != nullptr) return;
  auto job = std::make_unique<Git_Job>();
  // Splits at the last '/': "a/b.lua" gives folder "a" and name "b.lua", "/b.lua" gives "/" and
  // "b.lua", and "b.lua" gives "." and "b.lua".
  const size_t slash = doc->path.rfind('/');
  if (doc->path.empty()) {
    job->folder = ".";
    job->name = ".";
  } else if (slash == std::string::npos) {
    job->folder = ".";
    job->name = doc->path;
  } else {
    job->folder = slash == 0 ? "/" : doc->path.substr(0, slash);
    job->name = doc->path.substr(slash + 1);
  }
  // The raw pointer stays valid for the thread's life because the owning unique_ptr, in g.job or
  // in the poll, is joined before it is destroyed.
  Git_Job* raw = job.get();
  job->thread = std::thread(run_job, raw, codeGitProgram);
  g.job = std::move(job);
  // Only the first load shows Loading; a reload after a result keeps Ready or None, and the old
  // marks, until the new read lands.
  if (g.state == Code_Git_State::Unknown) g.state = Code_Git_State::Loading;
}

void git_job_free(std::unique_ptr<Git_Job> job) {
  // The Git_Job destructor joins too, so a job dropped anywhere waits for its thread.
  if (job != nullptr && job->thread.joinable()) job->thread.join();
}

void code_git_destroy(Code_Doc* doc) {
  // Blocks until a running git finishes, then resets every field.
  git_job_free(std::move(doc->git.job));
  doc->git = Code_Git{};
}

// Clears marks first, so a false result leaves none. The common prefix and suffix are trimmed so
// the search sees only the differing middle, and marks are shifted back by the prefix length p.
// Example: head [1,2,3] and current [1,3] give prefix 1, suffix 1, A=[2] and an empty B, so one
// deletion.
bool code_git_diff_hashes(const std::vector<uint64_t>& head, const std::vector<uint64_t>& current,
                          std::vector<Code_Change_Mark>* marks, size_t* trace_bytes) {
  marks->clear();
  if (trace_bytes != nullptr) *trace_bytes = 0;
  if (head.size() + current.size() > kMaxLines) return false;
  size_t prefix = 0;
  while (prefix < head.size() && prefix < current.size() && head[prefix] == current[prefix]) ++prefix;
  size_t suffix = 0;
  // The suffix is bounded by the shorter remainder, so prefix and suffix never overlap on either
  // side.
  const size_t ha = head.size() - prefix, hb = current.size() - prefix;
  while (suffix < std::min(ha, hb) && head[head.size() - 1 - suffix] == current[current.size() - 1 - suffix]) ++suffix;
  const uint64_t* A = head.data() + prefix;
  const uint64_t* B = current.data() + prefix;
  const int64_t a = static_cast<int64_t>(ha - suffix), c = static_cast<int64_t>(hb - suffix);
  const int64_t p = static_cast<int64_t>(prefix);
  // Identical lists: true with no marks.
  if (a == 0 && c == 0) return true;

  // Every line of one side without a partner on the other must be deleted
  // or inserted: when those alone pass the cut-off, no search can end in
  // time, and the answer (no marks) comes without it.
  {
    std::unordered_map<uint64_t, int64_t> unpaired;
    unpaired.reserve(static_cast<size_t>(a));
    for (int64_t i = 0; i < a; ++i) ++unpaired[A[i]];
    int64_t lone = 0;
    for (int64_t i = 0; i < c; ++i) {
      const auto it = unpaired.find(B[i]);
      if (it != unpaired.end() && it->second > 0) --it->second;
      else ++lone;
    }
    // Example: middles [x, y] and [y, z] leave z without a partner and x unpaired, so lone is 2, a
    // lower bound on the edit count.
    for (const auto& [hash, n] : unpaired) lone += n;
    if (lone > kMaxPasses) return false;
  }

  // Myers' search. Pass d reads only diagonals -d+1..d-1 of the previous
  // pass, so each pass keeps the copy of V[-d..d] alone: memory grows with
  // d squared, never with (a + c) per pass.
  const int64_t max = a + c;
  // For each diagonal k = x - y, v holds the furthest x reached, at index k + off for k from
  // -max-1 to max+1; its zeros give pass 0 the start x = 0.
  std::vector<int32_t> v(static_cast<size_t>(2 * max + 3), 0);
  const int64_t off = max + 1;
  std::vector<std::vector<int32_t>> trace;
  int64_t end_d = -1;
  for (int64_t d = 0; d <= max; ++d) {
    if (d > kMaxPasses) return false;
    // Saved before the pass overwrites v: trace[d] holds the results of pass d-1, which the
    // backtrack reads to find each step's predecessor.
    trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
    // The total is (d+1) squared ints after pass d, e.g. 16 ints (64 bytes) when end_d is 3.
    if (trace_bytes != nullptr) *trace_bytes += static_cast<size_t>(2 * d + 1) * sizeof(int32_t);
    bool found = false;
    // The diagonals reachable in d edits share d's parity, hence the step of 2.
    for (int64_t k = -d; k <= d; k += 2) {
      int64_t x;
      // Moves down from diagonal k+1 (an insertion, same x) when k is the lowest diagonal or k+1
      // got further; otherwise moves right from k-1 (a deletion, x+1).
      if (k == -d || (k != d && v[static_cast<size_t>(k - 1 + off)] < v[static_cast<size_t>(k + 1 + off)]))
        x = v[static_cast<size_t>(k + 1 + off)];
      else
        x = v[static_cast<size_t>(k - 1 + off)] + 1;
      int64_t y = x - k;
      while (x < a && y < c && A[x] == B[y]) ++x, ++y;
      v[static_cast<size_t>(k + off)] = static_cast<int32_t>(x);
      // Reaching both ends makes d the shortest edit count.
      if (x >= a && y >= c) {
        found = true;
        break;
      }
    }
    if (found) {
      end_d = d;
      break;
    }
  }
  if (end_d < 0) return false;

  // Both are keyed by positions in the trimmed current text: inserted holds the current lines
  // added, and deleted holds how many head lines were removed just before each position.
  std::set<int64_t> inserted;
  std::map<int64_t, int64_t> deleted;  // B position -> lines removed before it
  int64_t x = a, y = c;
  // Walks back from (a, c), choosing each step's predecessor diagonal by the same rule as the
  // search, applied to the saved results of pass d-1.
  for (int64_t d = end_d; d >= 1; --d) {
    const std::vector<int32_t>& V = trace[static_cast<size_t>(d)];
    auto at = [&](int64_t k) -> int64_t {
      return (k < -d || k > d) ? 0 : V[static_cast<size_t>(k + d)];
    };
    const int64_t k = x - y;
    const int64_t pk = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    const int64_t px = at(pk), py = px - pk;
    while (x > px && y > py) --x, --y;
    // An unchanged x means the step went down, inserting current line y-1; otherwise a head line
    // was deleted before current position y.
    if (x == px) inserted.insert(y - 1);
    else ++deleted[y];
    x = px, y = py;
  }

  for (const auto& [pos, n] : deleted) {
    int64_t used = 0, line = pos;
    while (used < n && inserted.count(line) != 0) {
      push_mark(marks, line + p, CODE_CHANGE_MODIFIED);
      inserted.erase(line);
      ++line, ++used;
    }
    // Unpaired deletions give one deleted mark on the current line they preceded, however many
    // lines went.
    if (used < n) push_mark(marks, pos + p, CODE_CHANGE_DELETED);
  }
  // Insertions left unpaired are added lines; the marks are not sorted by line overall.
  for (int64_t line : inserted) push_mark(marks, line + p, CODE_CHANGE_ADDED);
  return true;
}

const std::vector<Code_Change_Mark>& Code_ChangedLines(Code_Doc* doc) {
  code_git_poll(doc);
  Code_Git& g = doc->git;
  if (g.state != Code_Git_State::Ready) return g.marks;
  const int64_t version = doc->buffer.version;
  // Each new version restarts the pause timer, which runs from the first call that sees that
  // version.
  if (version != g.seen_version) {
    g.seen_version = version;
    g.last_change_ns = code_now_ns();
  }
  if (version == g.diffed_version) return g.marks;
  // Example: an edit first seen at time t makes calls until t + 250 ms return the older marks; the
  // first call after that diffs.
  if (g.diffed_version >= 0 && code_now_ns() - g.last_change_ns <= kTypingPauseNs) return g.marks;
  g.diffed_version = version;
  g.marks.clear();
  const auto& lines = doc->buffer.lines;
  size_t count = lines.size();
  // An empty last line, the one after a final newline, is left out to match the poll dropping a
  // final "\n".
  if (count > 0 && lines.back().empty()) --count;
  std::vector<uint64_t> current;
  current.reserve(count);
  for (size_t i = 0; i < count; ++i) current.push_back(code_line_hash(lines[i]));
  // The result is ignored: when the diff gives up, the marks stay cleared and the gutter shows
  // nothing.
  code_git_diff_hashes(g.head_hashes, current, &g.marks);
  return g.marks;
}

const char* code_change_kind(const Code_Change_Mark& mark) {
  // Any colour other than the added and modified ones reports "deleted".
  if (same_colour(mark.colour, CODE_CHANGE_ADDED)) return "added";
  if (same_colour(mark.colour, CODE_CHANGE_MODIFIED)) return "modified";
  return "deleted";
}

const char* code_git_state_name(Code_Git_State state) {
  switch (state) {
    case Code_Git_State::Loading: return "Loading";
    case Code_Git_State::None: return "None";
    case Code_Git_State::Ready: return "Ready";
    default: return "Unknown";
  }
}

void Code_CmdNextChange(int direction) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  const std::vector<Code_Change_Mark>& marks = Code_ChangedLines(doc);
  if (marks.empty()) return;
  std::set<int64_t> changed;  // added or modified lines
  for (const Code_Change_Mark& m : marks)
    if (!same_colour(m.colour, CODE_CHANGE_DELETED)) changed.insert(m.line);
  std::set<int64_t> stops;
  for (const Code_Change_Mark& m : marks) {
    if (same_colour(m.colour, CODE_CHANGE_DELETED) || changed.count(m.line - 1) == 0) stops.insert(m.line);
  }
  // The search starts from the last cursor's line.
  const int64_t here = doc->buffer.cursors.back().line;
  int64_t line;
  if (direction > 0) {
    const auto it = stops.upper_bound(here);
    line = it != stops.end() ? *it : *stops.begin();
  } else {
    auto it = stops.lower_bound(here);
    line = it != stops.begin() ? *std::prev(it) : *stops.rbegin();
  }
  code_goto(doc, line, 0);
}
