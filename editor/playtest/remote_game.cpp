/*
 * Keeps the editor's side of the live link with a running player. Commands go out as
 * newline-terminated lines through a queue written without blocking; replies come in one line at a
 * time through RemoteGame_TakeLine, which splits verb and payload and updates the shared remote
 * state: connection, pause, frame, the node tree as flat rows, and the selected node's properties.
 * RemoteGame_Install hands the process service the line, attach, detach and update procedures.
 * Attach opens the link, and Detach closes it and resets the link's state. Update polls the tree
 * and the selection's properties on timers, and per-verb hooks registered by other modules run
 * after the built-in handling of each reply.
 */
#include "editor/playtest/remote_game.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory_resource>

#include "editor/services/game_processes.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json.h"
#include "engine/base/text_case.h"
#include "engine/base/ticker.h"
#include "engine/scene_files/editor_link.h"

Remote_Game remote;
// Set when a pick in the game selects a node; cleared on detach.
bool remoteView = false;

namespace {

// The tree is asked for at most every half second, the selected node's properties every quarter
// second.
constexpr int64_t TREE_INTERVAL_NS = 500'000'000;
constexpr int64_t INSPECT_INTERVAL_NS = 250'000'000;

std::map<std::string, Remote_ReplyProc, std::less<>>& reply_hooks() {
  // A function-local map exists before its first registration whatever the order of start-up.
  // std::less<> allows lookup by string_view without building a string.
  static std::map<std::string, Remote_ReplyProc, std::less<>> hooks;
  return hooks;
}

// A parsed payload that lives as long as its memory.
struct Remote_Parsed {
  // Every parsed node lives in this buffer and is freed with it, so value must not outlive the
  // Remote_Parsed. A failed parse leaves value null, which callers check.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* value = nullptr;
  explicit Remote_Parsed(std::string_view text) { value = Json_Parse(text, &memory, nullptr); }
};

std::string remote_text_of(const JsonValue* value) { return value ? std::string(value->String()) : std::string(); }

// Frame numbers up to 2^53 read exactly.
constexpr double MAX_FRAME = 9007199254740992.0;

void read_status(const JsonValue* object, EditorState* state) {
  if (!object || object->kind != JsonKind::Object) return;
  // Any status object counts as a sign of life, so a status can connect the link even without a
  // hello.
  remote.connected = true;
  double frame = 0;
  if (Json_GetNumber(object, "frame", &frame)) {
    // A refused frame keeps the previous number.
    if (Link_NumberIn(frame, 0, MAX_FRAME)) remote.frame = int64_t(frame);
    else Editor_Log(state, Editor_LogLevel::Warn, "Game status refused: \"frame\" %g is not a frame number", frame);
  }
  // Absent keys read as false.
  remote.frozen = sj_bool(object, "frozen", false);
  remote.paused = sj_bool(object, "paused", false);
}

// Flattens the tree in preorder: each row records its parent's index, which is always smaller than
// its own. Nodes that are not objects, children included, are skipped whole. A missing or
// non-string name shows as "?", and enabled and visible default to true.
void walk(const JsonValue* value, int depth, int32_t parent) {
  if (!value || value->kind != JsonKind::Object) return;
  Remote_Row row;
  row.depth = depth;
  row.parent = parent;
  const JsonValue* name = Json_Get(value, "name");
  row.name = name && name->kind == JsonKind::String ? std::string(name->String()) : "?";
  row.type = std::string(sj_string(value, "type", ""));
  row.enabled = sj_bool(value, "enabled", true);
  row.visible = sj_bool(value, "visible", true);
  const JsonValue* children = sj_arr(value, "children");
  // Counts array entries, so children that are not objects still mark a row as having children.
  row.hasChildren = children && children->Length() > 0;
  const int32_t index = int32_t(remote.rows.size());
  remote.rows.push_back(std::move(row));
  if (!children) return;
  for (const JsonValue& child : *children) walk(&child, depth + 1, index);
}

// A number of a node reply's value or range text, by the property's kind.
bool prop_numbers_fit(const Remote_Prop& prop) {
  auto fits = [](std::string_view text, double lo, double hi) {
    // The text splits at ',' or '|' and each trimmed part is read with strtod; only parts that
    // parse completely are range-checked. Example: "1.5, 2|abc" checks 1.5 and 2 and lets "abc"
    // through. The <= bound also visits the part after a trailing separator, and an empty part
    // passes.
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find_first_of(",|", at), text.size());
      const std::string part(Text_Trim(text.substr(at, end - at)));
      char* stop = nullptr;
      const double value = std::strtod(part.c_str(), &stop);
      if (!part.empty() && stop == part.c_str() + part.size() && !Link_NumberIn(value, lo, hi)) return false;
      at = end + 1;
    }
    return true;
  };
  const double maxFloat = std::numeric_limits<float>::max();
  // An int's value must fit in 32 bits, and its extra text within float range; vec2 and color01
  // check only the value, and other kinds always pass.
  if (prop.kind == "int") return fits(prop.value, INT32_MIN, INT32_MAX) && fits(prop.extra, -maxFloat, maxFloat);
  if (prop.kind == "float") return fits(prop.value, -maxFloat, maxFloat) && fits(prop.extra, -maxFloat, maxFloat);
  if (prop.kind == "vec2" || prop.kind == "color01") return fits(prop.value, -maxFloat, maxFloat);
  return true;
}

// Only real errors drop the link: a full pipe or an interrupted call does not, and a zero-byte
// write is left to the caller.
bool write_error_drops(ssize_t n) { return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR; }

}  // namespace

void RemoteGame_Install() {
  procsLinkLine = RemoteGame_TakeLine;
  procsLinkAttach = RemoteGame_Attach;
  procsLinkDetach = RemoteGame_Detach;
  procsLinkUpdate = RemoteGame_Update;
}

void RemoteGame_Attach(int writer) {
  // Detaching first closes any earlier writer and resets the old session's state.
  RemoteGame_Detach();
  remote.writer = writer;
  // A write to a game that has gone fails instead of raising a signal.
  tovek::process::ignore_sigpipe();
}

bool RemoteGame_Flush() {
  while (remote.writer >= 0 && !remote.queue.empty()) {
    // A partial write removes just the written prefix, so the next call resumes mid-command.
    const ssize_t n = ::write(remote.writer, remote.queue.data(), remote.queue.size());
    if (n > 0) {
      remote.queue.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (write_error_drops(n)) {
      RemoteGame_Detach();
      return false;
    }
    break;  // the pipe is full: the rest waits for a later frame
  }
  // True while the link is still open, even when bytes remain queued.
  return remote.writer >= 0;
}

void RemoteGame_Send(std::string_view command) {
  // Without a link, commands are dropped silently.
  if (remote.writer < 0) return;
  // The newline is counted too. A queue that would pass the limit drops the whole link rather than
  // losing part of a command.
  if (remote.queue.size() + command.size() + 1 > REMOTE_QUEUE_LIMIT) {
    RemoteGame_Detach();  // the game has stopped reading its commands
    return;
  }
  remote.queue.append(command);
  remote.queue += '\n';
  RemoteGame_Flush();
}

void RemoteGame_Detach() {
  // The selection, the remembered collapsed paths, the frame, step and reload counts, and the
  // debug-draw text are not cleared here and carry over to the next session.
  if (remote.writer >= 0) ::close(remote.writer);
  remote.writer = -1;
  remote.queue.clear();
  remote.connected = false;
  remote.picking = false;
  remote.frozen = false;
  remote.paused = false;
  remoteView = false;
  remote.rows.clear();
  remote.props.clear();
  remote.hash.clear();
  remote.highlighted.clear();
  // The callback runs last, after the state is already reset.
  if (remoteOnDetach) remoteOnDetach();
}

void RemoteGame_Select(std::string_view path) {
  // The same path does nothing, so the properties shown are not cleared every frame.
  if (path == remote.selected) return;
  remote.selected = std::string(path);
  // Zero makes the next Update send "inspect" at once, since now minus zero passes the interval.
  remote.lastInspect = 0;
  remote.editBuffers.clear();
  remote.props.clear();
}

// Both a writer and a reply from the game are needed.
bool RemoteGame_Connected() { return remote.writer >= 0 && remote.connected; }

std::string RemoteGame_RowPath(size_t index) {
  std::vector<const std::string*> names;
  // Climbs parent links and stops before the root, so the root's path is empty and a root child's
  // path is its name alone. Example: root, then "level", then "player" gives "level/player". An
  // index out of range gives an empty path.
  for (int32_t at = index < remote.rows.size() ? int32_t(index) : -1; at >= 0 && remote.rows[size_t(at)].parent >= 0;
       at = remote.rows[size_t(at)].parent) {
    names.push_back(&remote.rows[size_t(at)].name);
  }
  std::string path;
  for (size_t i = names.size(); i-- > 0;) {
    path += *names[i];
    if (i > 0) path += '/';
  }
  return path;
}

std::vector<int32_t> RemoteGame_RowsAt(std::string_view path) {
  // How much of `path` each row's own path spells from the start (-1: it
  // does not); a row's is its parent's, then "/" (below the root's
  // children), then its name.
  std::vector<int32_t> matched(remote.rows.size(), -1);
  std::vector<int32_t> found;
  for (size_t i = 0; i < remote.rows.size(); ++i) {
    const Remote_Row& row = remote.rows[i];
    size_t start = 0;
    if (row.parent < 0) {
      matched[i] = 0;
    } else if (size_t(row.parent) < i && matched[size_t(row.parent)] >= 0) {
      const Remote_Row& parent = remote.rows[size_t(row.parent)];
      start = size_t(matched[size_t(row.parent)]);
      if (parent.parent >= 0) {
        if (start >= path.size() || path[start] != '/') continue;
        ++start;
      }
      // A name that is only a prefix, such as "lev", matches 3 here but fails at its child's slash
      // check and is not found unless the path ends there.
      if (path.substr(start, row.name.size()) != row.name) continue;
      matched[i] = int32_t(start + row.name.size());
    }
    if (matched[i] >= 0 && size_t(matched[i]) == path.size()) found.push_back(int32_t(i));
  }
  return found;
}

void RemoteGame_SetCollapsed(size_t index, bool collapsed) {
  if (index >= remote.rows.size()) return;
  const std::string path = RemoteGame_RowPath(index);
  // Every row sharing the path changes, and the path is remembered so a rebuilt tree reapplies it.
  for (int32_t at : RemoteGame_RowsAt(path)) remote.rows[size_t(at)].collapsed = collapsed;
  if (collapsed) remote.collapsed[path] = true;
  else remote.collapsed.erase(path);
}

void remote_parse_status(std::string_view payload, EditorState* state) {
  Remote_Parsed parsed(payload);
  read_status(parsed.value, state);
}

void remote_parse_tree(std::string_view payload, EditorState* state) {
  Remote_Parsed parsed(payload);
  const JsonValue* object = parsed.value;
  if (!object || object->kind != JsonKind::Object) return;
  read_status(object, state);
  remote.scene = remote_text_of(Json_Get(object, "scene"));
  // The stored hash goes back with the next tree request; a "tree-same" reply refreshes only the
  // status and keeps these rows.
  remote.hash = remote_text_of(Json_Get(object, "hash"));
  remote.rows.clear();
  walk(Json_Get(object, "root"), 0, -1);
  // Collapsing is stored by path rather than by row index, because the indices change with every
  // rebuild.
  for (const auto& [path, shut] : remote.collapsed) {
    if (!shut) continue;
    for (int32_t at : RemoteGame_RowsAt(path)) remote.rows[size_t(at)].collapsed = true;
  }
}

void remote_parse_node(std::string_view payload, EditorState* state) {
  Remote_Parsed parsed(payload);
  const JsonValue* object = parsed.value;
  if (!object || object->kind != JsonKind::Object) return;
  // A reply for a node other than the current selection is stale after a selection change and is
  // ignored.
  if (remote_text_of(Json_Get(object, "path")) != remote.selected) return;
  remote.props.clear();
  const JsonValue* props = sj_arr(object, "props");
  if (!props) return;
  auto str = [](const JsonValue& entry, uint32_t index, const char* missing) {
    if (index >= entry.Length()) return std::string(missing);
    return std::string(entry.Items()[index].String());
  };
  for (const JsonValue& entry : *props) {
    // An entry needs at least a name and a value; a missing kind reads as "string" and missing
    // extra text as empty.
    if (entry.kind != JsonKind::Array || entry.Length() < 2) continue;
    Remote_Prop prop{str(entry, 0, ""), str(entry, 1, ""), str(entry, 2, "string"), str(entry, 3, "")};
    // Each out-of-range property is dropped alone; the others still show.
    if (!prop_numbers_fit(prop)) {
      Editor_Log(state, Editor_LogLevel::Warn, "Live property refused: %s = \"%.60s\" is not a finite %s in range",
                 prop.name.c_str(), prop.value.c_str(), prop.kind.c_str());
      continue;
    }
    remote.props.push_back(std::move(prop));
  }
}

void (*remoteOnDetach)() = nullptr;

// A later registration for a verb replaces the earlier one.
void RemoteGame_OnReply(std::string_view verb, Remote_ReplyProc proc) { reply_hooks()[std::string(verb)] = proc; }

void RemoteGame_HandleLine(EditorState* state, std::string_view verb, std::string_view payload) {
  if (verb == "hello") {
    remote.connected = true;
  } else if (verb == "tree") {
    remote_parse_tree(payload, state);
  } else if (verb == "tree-same") {
    remote_parse_status(payload, state);
  } else if (verb == "node") {
    remote_parse_node(payload, state);
  } else if (verb == "picked") {
    // Picking ends whether or not something was hit.
    remote.picking = false;
    if (payload.empty()) {
      Editor_Log(state, Editor_LogLevel::Info, "Nothing drawn there");
    } else {
      RemoteGame_Select(payload);
      remoteView = true;
      Editor_Log(state, Editor_LogLevel::Info, "Picked %.*s in the game", int(payload.size()), payload.data());
    }
  } else if (verb == "removed") {
    // Exactly two words: the path (blanks and "%" escaped) and "true".
    const size_t blank = payload.find(' ');
    const bool twoWords = blank != std::string_view::npos && blank > 0 &&
                          payload.find(' ', blank + 1) == std::string_view::npos;
    // Example: "level/crate true" removes "level/crate". A leading blank, a third word or anything
    // but "true" is ignored.
    if (twoWords && payload.substr(blank + 1) == "true") {
      const std::string path = Link_DecodeArg(payload.substr(0, blank));
      Editor_Log(state, Editor_LogLevel::Info, "Removed %s from the running game", path.c_str());
      // Removing the selected node clears the selection so it is no longer inspected.
      if (path == remote.selected) RemoteGame_Select("");
    }
  } else if (verb == "paused") {
    remote.paused = true;
  } else if (verb == "resumed") {
    remote.paused = false;
  } else if (verb == "stepped") {
    ++remote.steps;
  } else if (verb == "reloaded") {
    ++remote.reloads;
    Editor_Log(state, Editor_LogLevel::Info, "Reloaded in the running game: %.*s", int(payload.size()), payload.data());
  } else if (verb == "debug-draw") {
    remote.debugDraw = std::string(payload);
  } else if (verb == "sm-break") {
    // A break pauses the game, so the pause state is set here without waiting for a separate
    // "paused" reply.
    remote.paused = true;
    const std::vector<std::string> where = Link_SplitArgs(payload, 3);  // path, state: both encoded words
    Editor_Log(state, Editor_LogLevel::Info, "Game paused: a state machine entered a break-on-enter state %s %s",
               where[0].c_str(), where[1].c_str());
  }
  // Verbs read elsewhere ("eval", "sm", "mixer-peaks", the debugger's).
  const auto& hooks = reply_hooks();
  // Hooks run after the built-in handling, so they see the state it updated; verbs not handled
  // above reach only their hook.
  if (auto it = hooks.find(verb); it != hooks.end() && it->second) it->second(state, payload);
}

bool RemoteGame_TakeLine(EditorState* state, std::string_view line) {
  std::string_view verb, payload;
  // False tells the caller the line is not a link reply; a reply with an empty verb is accepted
  // but does nothing.
  if (!Link_ParseReply(line, &verb, &payload)) return false;
  if (!verb.empty()) RemoteGame_HandleLine(state, verb, payload);
  return true;
}

void RemoteGame_Update(EditorState* state) {
  if (!state->gameRunning) {
    // Once the game has stopped, the link closes and its state resets.
    if (remote.writer >= 0) RemoteGame_Detach();
    return;
  }
  // Queued commands are flushed first; if flushing drops the link, nothing more is sent.
  if (remote.writer < 0 || !RemoteGame_Flush()) return;
  // While the debugger holds the game, nothing is polled.
  if (procsDebuggerStopped && procsDebuggerStopped()) return;
  const int64_t now = Time_MonotonicNs();
  // The tree is asked for once the game has said hello, after what answers it.
  if (remote.connected && now - remote.lastTree > TREE_INTERVAL_NS) {
    remote.lastTree = now;
    // With no hash yet, the whole tree is asked for.
    RemoteGame_Send(remote.hash.empty() ? std::string("tree") : "tree " + remote.hash);
  }
  // Runs whenever a node is selected, whether or not the game has said hello.
  if (!remote.selected.empty() && now - remote.lastInspect > INSPECT_INTERVAL_NS) {
    remote.lastInspect = now;
    RemoteGame_Send("inspect " + remote.selected);
  }
  // A send above may have dropped the link.
  const std::string wanted = remote.connected ? remote.selected : std::string();
  // Not connected means an empty highlight, so a highlight is cleared. Because Detach clears
  // highlighted, it is sent again after a reconnect.
  if (remote.writer >= 0 && wanted != remote.highlighted) {
    RemoteGame_Send("highlight " + wanted);
    remote.highlighted = wanted;
  }
}

bool RemoteGame_Query(std::string_view query, std::string* answer) {
  auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  if (query.starts_with("remote-prop:")) {
    const std::string_view name = query.substr(12);
    *answer = "<none>";
    for (const Remote_Prop& prop : remote.props) {
      if (prop.name == name) {
        *answer = prop.value;
        break;
      }
    }
    return true;
  }
  if (query == "remote-connected") *answer = flag(RemoteGame_Connected());
  else if (query == "remote-paused") *answer = flag(remote.paused);
  else if (query == "remote-frame") *answer = std::to_string(remote.frame);
  else if (query == "remote-steps") *answer = std::to_string(remote.steps);
  else if (query == "remote-reloads") *answer = std::to_string(remote.reloads);
  else if (query == "remote-nodes") *answer = std::to_string(remote.rows.size());
  else if (query == "remote-names") {
    answer->clear();
    for (size_t i = 0; i < remote.rows.size(); ++i) {
      if (i > 0) *answer += ',';
      *answer += remote.rows[i].name;
    }
  } else if (query == "remote-view") *answer = flag(remoteView);
  else if (query == "remote-selected") *answer = remote.selected;
  else if (query == "remote-debug-draw") *answer = remote.debugDraw;
  else return false;
  // Only known queries return true; any other leaves the answer untouched and returns false.
  return true;
}
