#include "player/editor_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <raylib.h>

#include "engine/audio/mixer_commands.h"
#include "engine/base/arena.h"
#include "engine/base/json_writer.h"
#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/signals.h"
#include "engine/project/asset_manager.h"
#include "engine/render/camera_node.h"
#include "engine/scene_files/editor_link.h"
#include "engine/sprites/state_machine_node.h"
#include "engine/script/script_debugger.h"
#include "engine/script/script_format.h"
#include "engine/script/script_manager.h"

namespace {

// At most this much input is read in one frame.
constexpr size_t MAX_READ_PER_FRAME = 256 * 1024;
// A pipe holds its bytes in pages.
constexpr size_t PIPE_PAGE = 4096;
// The size the reply pipe is asked to grow to, so that most replies fit whole.
constexpr int OUTPUT_PIPE_SIZE = 1 << 20;

// The poll has run its share of commands or replied its share of bytes.
bool poll_spent(const Player_Link* link) {
  return link->commandsLeft <= 0 || link->replyBytes >= PLAYER_LINK_REPLY_BYTES;
}

// A pipe's size in bytes, or 0 when the descriptor is not a pipe.
size_t pipe_size(int fd) {
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? size_t(size) : 0;
}

// A descriptor that writes to the same pipe as `fd` without ever waiting:
// the pipe opened again, so the flag leaves `fd` (shared with the game's
// other output) as it is. -1 when `fd` is not a pipe or cannot be opened.
int open_nonblocking(int fd) {
  if (pipe_size(fd) == 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

Scene* current_scene(Player_Link* link) {
  return link->game ? link->game->sceneManager.currentScene : nullptr;
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// --- Tree ------------------------------------------------------------------------

void write_node(std::string* out, Node* node) {
  *out += "{\"name\":";
  Json_String(out, node->name);
  *out += ",\"type\":";
  Json_String(out, Node_TypeName(node));
  *out += ",\"enabled\":" + bool_text(node->enabled) + ",\"visible\":" + bool_text(node->renderable);
  bool first = true;
  for (Node* child : node->children) {
    if (!child || child->removing) continue;
    *out += first ? ",\"children\":[" : ",";
    first = false;
    write_node(out, child);
  }
  if (!first) *out += ']';
  *out += '}';
}

std::string root_json(Scene* scene) {
  std::string out;
  if (scene && scene->rootNode) write_node(&out, scene->rootNode);
  else out = "null";
  return out;
}

std::string fnv_hex(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%016llx", (unsigned long long)h);
  return buffer;
}

std::string status_json(Player_Link* link) {
  return "\"frame\":" + std::to_string(link->frame) + ",\"frozen\":" + bool_text(link->game && link->game->frozen) +
         ",\"paused\":" + bool_text(link->paused);
}

std::string path_of(Node* node) {
  std::string path;
  for (; node && node->parent; node = node->parent) path = path.empty() ? std::string(node->name) : std::string(node->name) + "/" + path;
  return path;
}

// --- Verbs -----------------------------------------------------------------------

void verb_hello(Player_Link* link, std::string_view) { PlayerLink_Reply(link, "hello", ""); }

void verb_tree(Player_Link* link, std::string_view args) {
  Scene* scene = current_scene(link);
  const std::string root = root_json(scene);
  const std::string hash = fnv_hex(root);
  if (!args.empty() && args == hash) {
    PlayerLink_Reply(link, "tree-same", "{" + status_json(link) + "}");
    return;
  }
  std::string payload = "{" + status_json(link) + ",\"scene\":";
  Json_String(&payload, scene ? std::string_view(scene->filePath) : std::string_view());
  payload += ",\"hash\":";
  Json_String(&payload, hash);
  payload += ",\"root\":" + root + "}";
  PlayerLink_Reply(link, "tree", payload);
}

void verb_inspect(Player_Link* link, std::string_view path) {
  std::string payload = "{\"path\":";
  Json_String(&payload, path);
  payload += ",\"props\":[";
  if (Node* node = PlayerLink_FindNode(current_scene(link), path)) {
    bool first = true;
    for (const Link_Prop& prop : Link_NodeProps(node)) {
      payload += first ? "[" : ",[";
      first = false;
      for (const std::string* field : {&prop.name, &prop.value, &prop.kind, &prop.extra}) {
        if (field != &prop.name) payload += ',';
        Json_String(&payload, *field);
      }
      payload += ']';
    }
  }
  payload += "]}";
  PlayerLink_Reply(link, "node", payload);
}

// "set <path> <name> <value>": the path and the name are encoded words.
void verb_set(Player_Link* link, std::string_view args) {
  const std::vector<std::string> parts = Link_SplitArgs(args, 3);
  Node* node = PlayerLink_FindNode(current_scene(link), parts[0]);
  const bool ok = node && Node_SetFromText(node, parts[1], parts[2]);
  if (ok && node->parent) Node_SetGlobalPositions(node, node->parent->globalPosition, node->parent->globalScale,
                                                  node->parent->globalRotation);
  PlayerLink_Reply(link, "set", Link_EncodeArg(parts[0]) + " " + Link_EncodeArg(parts[1]) + " " + bool_text(ok));
}

void verb_pause(Player_Link* link, std::string_view) {
  link->paused = true;
  PlayerLink_Reply(link, "paused", "");
}

void verb_resume(Player_Link* link, std::string_view) {
  link->paused = false;
  link->stepsLeft = 0;
  PlayerLink_Reply(link, "resumed", "");
}

// "step [n]": n frames more while paused (1 when not given).
void verb_step(Player_Link* link, std::string_view args) {
  int64_t count = 1;
  if (!args.empty()) {
    const auto [end, error] = std::from_chars(args.data(), args.data() + args.size(), count);
    if (error != std::errc() || end != args.data() + args.size() || count < 1 || count > PLAYER_LINK_MAX_STEPS) {
      Log_Warning("[Player] step refused: \"%.*s\" is not a count from 1 to %lld", int(args.size()), args.data(),
                  (long long)PLAYER_LINK_MAX_STEPS);
      return;
    }
  }
  if (link->stepsLeft + count > PLAYER_LINK_MAX_STEPS) {
    Log_Warning("[Player] step refused: more than %lld steps would be pending", (long long)PLAYER_LINK_MAX_STEPS);
    return;
  }
  link->stepsLeft += int(count);
}

void verb_pick(Player_Link* link, std::string_view args) { link->picking = args != "off"; }

void verb_highlight(Player_Link* link, std::string_view path) { link->highlight = std::string(path); }

// "raise": the game's window comes to the front (the editor's was over it).
void verb_raise(Player_Link*, std::string_view) {
  if (IsWindowReady() && !IsWindowHidden()) SetWindowFocused();
}

void verb_remove(Player_Link* link, std::string_view path) {
  Scene* scene = current_scene(link);
  Node* node = PlayerLink_FindNode(scene, path);
  const bool ok = node && node != scene->rootNode && !node->removing;
  if (ok) remove_tree(scene->manager, node);
  PlayerLink_Reply(link, "removed", Link_EncodeArg(path) + " " + bool_text(ok));
}

// "reload-scene <file>": the scene of that file reads its file again; the
// current one is loaded anew.
void verb_reload_scene(Player_Link* link, std::string_view file) {
  Game* game = link->game;
  Scene* scene = game ? Game_FindSceneByFile(game, std::string(file)) : nullptr;
  std::string text;
  if (!scene || !AssetManager_ReadFileBytes(&game->assetManager, file, &text)) {
    Log_Warning("[Player] cannot reload %.*s", int(file.size()), file.data());
    return;
  }
  scene->sourceJson = std::move(text);
  if (scene == game->sceneManager.currentScene) Scene_Load(scene, &game->gameContext);
  link->heldBack = true;
  PlayerLink_Reply(link, "reloaded", file);
}

void verb_debug_draw(Player_Link* link, std::string_view args) {
  const bool on = args == "true";
  if (link->game) link->game->physicsWorld.drawPhysicsDebug = on;
  PlayerLink_Reply(link, "debug-draw", bool_text(on));
}

void verb_eval(Player_Link* link, std::string_view code) {
  lua_State* L = link->game ? link->game->scriptManager.L : nullptr;
  Lua_EvalResult result;
  if (L) result = Lua_Eval(L, code);
  else result.text = "no script runtime in the game";
  std::string payload = "{\"ok\":" + bool_text(result.ok) + ",\"text\":";
  Json_String(&payload, result.text);
  PlayerLink_Reply(link, "eval", payload + "}");
}

// The Mixer tab's commands; each changes the engine mixer through its
// setters. A command the mixer refuses changes nothing and is logged.
void mixer_command(std::string_view verb, std::string_view args) {
  if (Mixer_RunCommand(verb, args)) return;
  const std::string_view shown = args.substr(0, 200);
  Log_Warning("[Player] %.*s refused: \"%.*s\"", int(verb.size()), verb.data(), int(shown.size()), shown.data());
}
void verb_mixer_set(Player_Link*, std::string_view args) { mixer_command("mixer-set", args); }
void verb_mixer_fx(Player_Link*, std::string_view args) { mixer_command("mixer-fx", args); }
void verb_mixer_fx_enabled(Player_Link*, std::string_view args) { mixer_command("mixer-fx-enabled", args); }
void verb_mixer_load(Player_Link*, std::string_view args) { mixer_command("mixer-load", args); }
void verb_mixer_peaks(Player_Link* link, std::string_view) { PlayerLink_Reply(link, "mixer-peaks", Mixer_PeaksJSON()); }

// The link a break-on-enter state reports to (one player, one link).
Player_Link* breakLink = nullptr;

// A state with break-on-enter was entered: the game pauses and tells the editor.
void sm_break_hook(StateMachineNode* machine, std::string_view state) {
  const int64_t index = StateMachine_FindState(machine, state);
  if (!breakLink || index < 0 || !machine->states[size_t(index)].breakOnEnter) return;
  breakLink->paused = true;
  Scene* scene = current_scene(breakLink);
  const Node* root = scene ? scene->rootNode : nullptr;
  std::string path = root ? std::string(Node_RelativePath(root, machine, Temp_Allocator())) : std::string(machine->name);
  PlayerLink_Reply(breakLink, "sm-break", Link_EncodeArg(path) + " " + Link_EncodeArg(state));
}

// "sm <path>": the machine's live state for the editor's graph.
void verb_sm(Player_Link* link, std::string_view path) {
  std::string payload = "{\"path\":";
  Json_String(&payload, path);
  auto* machine = Node_As<StateMachineNode>(PlayerLink_FindNode(current_scene(link), path));
  if (!machine) {
    PlayerLink_Reply(link, "sm", payload + ",\"missing\":true}");
    return;
  }
  machine->explain = true;  // the ways out are worked out from the next update on
  const bool current = machine->running && machine->current >= 0 && machine->current < int64_t(machine->states.size());
  payload += ",\"running\":" + bool_text(machine->running) + ",\"current\":";
  Json_String(&payload, current ? machine->states[size_t(machine->current)].name : std::string_view());
  payload += Text_Format(",\"time\":%.4f,\"fired\":%lld,\"leave\":%u,\"history\":[", double(machine->timeInState),
                         (long long)machine->lastFired, unsigned(machine->leaveMask));
  bool first = true;
  for (const SM_Change& change : StateMachine_History(machine, Temp_Allocator())) {
    payload += first ? "[" : ",[";
    first = false;
    Json_String(&payload, change.from);
    payload += ',';
    Json_String(&payload, change.to);
    payload += Text_Format(",%.4f,", double(change.time));
    Json_String(&payload, change.why);
    payload += ']';
  }
  payload += "],\"ways\":[";
  const int64_t ways = std::clamp<int64_t>(machine->wayCount, 0, SM_WAYS);
  for (int64_t i = 0; i < ways; ++i) {
    const SM_Way& way = machine->ways[i];
    payload += Text_Format("%s[%d,%d,%d,%u,%u]", i ? "," : "", int(way.transition), way.arrow ? 1 : 0,
                           int(way.block), unsigned(way.mask), unsigned(way.enterMask));
  }
  PlayerLink_Reply(link, "sm", payload + "]}");
}

// "sm-break <path> <state> <0|1>": marks or clears a break-on-enter state.
void verb_sm_break(Player_Link* link, std::string_view args) {
  const std::vector<std::string> parts = Link_SplitArgs(args, 3);
  auto* machine = Node_As<StateMachineNode>(PlayerLink_FindNode(current_scene(link), parts[0]));
  const int64_t index = machine ? StateMachine_FindState(machine, parts[1]) : -1;
  if (index < 0) return;
  machine->states[size_t(index)].breakOnEnter = parts[2] == "1";
  breakLink = link;
  machine->onEnterHook = sm_break_hook;
}

// --- Script debugger ------------------------------------------------------------

// A decimal integer that is the whole text; false otherwise.
bool whole_int(std::string_view text, int* out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "break-set <file> <line,line,...>": the file is an encoded word.
void verb_break_set(Player_Link*, std::string_view args) {
  const std::vector<std::string> parts = Link_SplitArgs(args, 2);
  std::vector<int> lines;
  std::string_view list = parts[1];
  while (!list.empty()) {
    const size_t comma = list.find(',');
    int line = 0;
    if (whole_int(list.substr(0, comma), &line)) lines.push_back(line);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  if (!parts[0].empty()) ScriptDebugger_SetBreaks(parts[0], std::move(lines));
}

// "break-cond <file> <line> <condition>": an empty condition clears it.
void verb_break_cond(Player_Link*, std::string_view args) {
  const std::vector<std::string> parts = Link_SplitArgs(args, 3);
  int line = 0;
  if (!parts[0].empty() && whole_int(parts[1], &line)) ScriptDebugger_SetCondition(parts[0], line, parts[2]);
}

void verb_continue(Player_Link*, std::string_view) { ScriptDebugger_Resume(Script_DebugResume::Continue); }
void verb_step_over(Player_Link*, std::string_view) { ScriptDebugger_Resume(Script_DebugResume::StepOver); }
void verb_step_in(Player_Link*, std::string_view) { ScriptDebugger_Resume(Script_DebugResume::StepIn); }
void verb_step_out(Player_Link*, std::string_view) { ScriptDebugger_Resume(Script_DebugResume::StepOut); }

void verb_locals(Player_Link*, std::string_view args) {
  int level = 0;
  if (whole_int(args, &level)) ScriptDebugger_Locals(level);
}

// "watch <level> <expression>".
void verb_watch(Player_Link*, std::string_view args) {
  const std::vector<std::string> parts = Link_SplitArgs(args, 2);
  int level = 0;
  if (whole_int(parts[0], &level)) ScriptDebugger_Watch(level, parts[1]);
}

struct Link_Verb {
  std::string_view verb;
  void (*run)(Player_Link* link, std::string_view args);
};

// The commands the player answers, by verb.
constexpr Link_Verb VERBS[] = {
    {"hello", verb_hello},
    {"tree", verb_tree},
    {"inspect", verb_inspect},
    {"node", verb_inspect},
    {"set", verb_set},
    {"pause", verb_pause},
    {"resume", verb_resume},
    {"step", verb_step},
    {"pick", verb_pick},
    {"highlight", verb_highlight},
    {"raise", verb_raise},
    {"remove", verb_remove},
    {"reload-scene", verb_reload_scene},
    {"debug-draw", verb_debug_draw},
    {"eval", verb_eval},
    {"sm", verb_sm},
    {"sm-break", verb_sm_break},
    {"mixer-set", verb_mixer_set},
    {"mixer-fx", verb_mixer_fx},
    {"mixer-fx-enabled", verb_mixer_fx_enabled},
    {"mixer-load", verb_mixer_load},
    {"mixer-peaks", verb_mixer_peaks},
};

// The debugger's verbs: they also run while a script is stopped.
constexpr Link_Verb DEBUG_VERBS[] = {
    {"break-set", verb_break_set}, {"break-cond", verb_break_cond}, {"continue", verb_continue},
    {"step-over", verb_step_over}, {"step-in", verb_step_in},       {"step-out", verb_step_out},
    {"locals", verb_locals},       {"watch", verb_watch},
};

// Runs a debugger command line; false for any other line.
bool run_debug_verb(Player_Link* link, std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  std::string_view verb, args;
  Link_SplitVerb(line, &verb, &args);
  for (const Link_Verb& row : DEBUG_VERBS) {
    if (row.verb == verb) {
      row.run(link, args);
      return true;
    }
  }
  return false;
}

// While a script is stopped: the next command line, read from what was held
// back and then from the input, waiting for it. False once the input ends or
// the process is asked to stop.
bool wait_line(Player_Link* link, std::string* line) {
  if (!link->pending.empty()) {
    link->held.insert(0, link->pending);
    link->pending.clear();
  }
  while (true) {
    if (const size_t nl = link->held.find('\n'); nl != std::string::npos) {
      line->assign(link->held, 0, nl);
      link->held.erase(0, nl + 1);
      if (line->size() > PLAYER_LINK_MAX_LINE) continue;
      return true;
    }
    PlayerLink_Flush(link);
    if (link->inputFd < 0 || link->inputEnded) return false;
    if (link->stopRequested && link->stopRequested()) return false;
    pollfd p{link->inputFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready <= 0) continue;  // a time-out or a signal: look at the flags again
    char buffer[16384];
    const ssize_t n = ::read(link->inputFd, buffer, sizeof buffer);
    if (n > 0) link->held.append(buffer, size_t(n));
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) link->inputEnded = true;
  }
}

// Waits up to PLAYER_LINK_FIRST_LINE_MS for lines that come after the
// hello (the editor answers it with the breakpoints), and then until they
// stop coming for a moment, without reading them.
void wait_first_lines(int fd) {
  constexpr int STEP_MS = 2, QUIET_MS = 20;
  int before = 0;
  if (::ioctl(fd, FIONREAD, &before) < 0) return;
  int seen = before, quiet = 0;
  for (int waited = 0; waited < PLAYER_LINK_FIRST_LINE_MS; waited += STEP_MS) {
    ::poll(nullptr, 0, STEP_MS);
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) < 0) return;
    if (unread != seen) {
      seen = unread;
      quiet = 0;
    } else if (seen != before && (quiet += STEP_MS) >= QUIET_MS) {
      return;
    }
  }
}

void take_lines(Player_Link* link, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, nl);
    if (!link->skippingLine) {
      if (link->pending.size() + piece.size() > PLAYER_LINK_MAX_LINE) {
        link->pending.clear();
        link->skippingLine = true;
      } else {
        link->pending.append(piece);
      }
    }
    if (nl == std::string_view::npos) return;
    if (!link->skippingLine) {
      const std::string line = std::move(link->pending);
      link->pending.clear();
      --link->commandsLeft;
      PlayerLink_Handle(link, line);
    }
    link->skippingLine = false;
    bytes.remove_prefix(nl + 1);
    // After a reload, or once the poll has done its share, the rest waits.
    if (link->heldBack || poll_spent(link)) {
      link->held.append(bytes);
      return;
    }
  }
}

}  // namespace

void PlayerLink_Reply(Player_Link* link, std::string_view verb, std::string_view payload) {
  std::string line(LINK_REPLY_PREFIX);
  line += verb;
  if (!payload.empty()) {
    line += ' ';
    line += payload;
  }
  link->replyBytes += line.size() + 1;
  if (link->write) {
    link->write(line);
    return;
  }
  if (link->out.size() + line.size() + 1 > PLAYER_LINK_QUEUE_LIMIT) {
    if (!link->outDropped) Log_Warning("[Player] the editor is not reading replies: dropping them");
    link->outDropped = true;
    return;
  }
  link->outDropped = false;
  link->out += line;
  link->out += '\n';
  PlayerLink_Flush(link);
}

bool PlayerLink_Flush(Player_Link* link) {
  std::string& out = link->out;
  // Without a descriptor that never waits, a pipe is written only when the
  // editor has emptied it, and no more than it holds.
  const int fd = link->outputCopy >= 0 ? link->outputCopy : link->outputFd;
  size_t limit = out.size();
  if (link->outputCopy < 0 && fd >= 0) {
    if (const size_t size = pipe_size(fd); size > 0) {
      int unread = 0;
      if (::ioctl(fd, FIONREAD, &unread) < 0 || unread != 0) return !out.empty();
      limit = std::min(limit, size - PIPE_PAGE);
    }
  }
  size_t done = 0;
  while (done < limit && fd >= 0) {
    const ssize_t written = ::write(fd, out.data() + done, limit - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) done = out.size();  // the output is gone
      break;
    }
    done += size_t(written);
  }
  out.erase(0, std::min(done, out.size()));
  return !out.empty();
}

void PlayerLink_Start(Player_Link* link, Game* game, int fd) {
  link->game = game;
  link->inputFd = fd;
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  // A larger reply pipe takes large replies in fewer pieces.
  if (!link->write && pipe_size(link->outputFd) > 0) {
    ::fcntl(link->outputFd, F_SETPIPE_SZ, OUTPUT_PIPE_SIZE);
    if (link->outputCopy < 0) link->outputCopy = open_nonblocking(link->outputFd);
  }
  if (game) {
    // Saved scripts reloaded by the running game are reported to the editor.
    game->scriptManager.onReloaded = [link](std::string_view path) { PlayerLink_Reply(link, "reloaded", path); };
    ScriptDebugger_SetLink(Script_DebugLink{
        [link](std::string* line) { return wait_line(link, line); },
        [link](std::string_view line) { return run_debug_verb(link, line); },
        [link](std::string_view line) {
          link->stopHeld.append(line);
          link->stopHeld += '\n';
        },
        [link](std::string_view verb, std::string_view payload) {
          // The time from a stop to the game going on is no part of the
          // next frame time: a stop is not handed to the game as one step.
          if (verb == "stopped") link->stoppedSince = Time_MonotonicNs();
          if (verb == "running" && link->stoppedSince != 0) {
            Game_SkipFrameTime(link->game, Time_MonotonicNs() - link->stoppedSince);
            link->stoppedSince = 0;
          }
          PlayerLink_Reply(link, verb, payload);
        }});
  }
  PlayerLink_Reply(link, "hello", "");
  if (!game || fd < 0) return;
  // The breakpoints the editor answers with are set before any script runs;
  // its other first lines wait for the first poll.
  wait_first_lines(fd);
  std::string line;
  char buffer[16384];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) link->held.append(buffer, size_t(n));
  for (size_t nl; (nl = link->held.find('\n')) != std::string::npos;) {
    line.assign(link->held, 0, nl);
    link->held.erase(0, nl + 1);
    if (!run_debug_verb(link, line)) link->stopHeld += line + '\n';
  }
}

void PlayerLink_Handle(Player_Link* link, std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty() || run_debug_verb(link, line)) return;
  std::string_view verb, args;
  Link_SplitVerb(line, &verb, &args);
  for (const Link_Verb& row : VERBS) {
    if (row.verb == verb) {
      // A command's own Lua code never stops in the debugger.
      ScriptDebugger_Inhibit(true);
      row.run(link, args);
      ScriptDebugger_Inhibit(false);
      return;
    }
  }
}

void PlayerLink_Poll(Player_Link* link) {
  if (link->game) ScriptDebugger_Bind(link->game->scriptManager.L);
  // Lines that waited out a stop come before anything read after them.
  if (!link->stopHeld.empty()) {
    link->held.insert(0, link->stopHeld);
    link->stopHeld.clear();
  }
  link->heldBack = false;
  link->commandsLeft = PLAYER_LINK_COMMANDS_PER_POLL;
  link->replyBytes = 0;
  PlayerLink_Flush(link);
  if (!link->held.empty()) {
    const std::string held = std::move(link->held);
    link->held.clear();
    take_lines(link, held);
    if (link->heldBack || !link->held.empty()) return;
  }
  if (link->inputFd < 0 || link->inputEnded) return;
  char buffer[16384];
  size_t taken = 0;
  while (taken < MAX_READ_PER_FRAME && !poll_spent(link)) {
    const ssize_t n = ::read(link->inputFd, buffer, sizeof buffer);
    if (n > 0) {
      taken += size_t(n);
      take_lines(link, std::string_view(buffer, size_t(n)));
      if (link->heldBack || !link->held.empty()) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) link->inputEnded = true;
    break;
  }
}

void PlayerLink_BeginFrame(Player_Link* link) {
  link->stepping = false;
  if (!link->game) return;
  if (link->paused && link->stepsLeft > 0) {
    --link->stepsLeft;
    link->stepping = true;
  }
  link->game->frozen = link->paused && !link->stepping;
}

void PlayerLink_EndFrame(Player_Link* link) {
  ++link->frame;
  if (link->stepping) PlayerLink_Reply(link, "stepped", "");
  PlayerLink_Flush(link);
}

Node* PlayerLink_FindNode(Scene* scene, std::string_view path) {
  Node* node = scene ? scene->rootNode : nullptr;
  while (node && !path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    Node* next = nullptr;
    for (Node* child : node->children) {
      if (child && !child->removing && child->name == name) {
        next = child;
        break;
      }
    }
    node = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return node;
}

void PlayerLink_Draw(Player_Link* link) {
  Scene* scene = current_scene(link);
  if (!scene) return;
  const Vector2 size = Game_VirtualSize(link->game);
  Camera2D view{};
  view.zoom = 1;
  if (scene->camera) view = CameraNode_View(scene->camera, 0, size);
  if (!link->highlight.empty()) {
    Rectangle bounds{};
    if (Node* node = PlayerLink_FindNode(scene, link->highlight); node && Node_RenderBounds(node, &bounds)) {
      BeginMode2D(view);
      DrawRectangleLinesEx(bounds, 2 / (view.zoom > 0 ? view.zoom : 1), Color{255, 200, 0, 255});
      EndMode2D();
    }
  }
  if (!link->picking || !IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) return;
  link->picking = false;
  const Vector2 point = GetScreenToWorld2D(GetMousePosition(), view);
  // The last node drawn under the point, in tree order.
  Node* hit = nullptr;
  std::vector<Node*> stack{scene->rootNode};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (!node || !node->enabled || node->removing) continue;
    Rectangle bounds{};
    if (node != scene->rootNode && node->renderable && Node_RenderBounds(node, &bounds) &&
        CheckCollisionPointRec(point, bounds))
      hit = node;
    for (int32_t i = node->children.len - 1; i >= 0; --i) stack.push_back(node->children[i]);
  }
  PlayerLink_Reply(link, "picked", hit ? path_of(hit) : std::string());
}
