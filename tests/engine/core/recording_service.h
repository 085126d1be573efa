#pragma once
// A service row for tests that writes down every hook call it gets, in
// order, with what it sees of the game at its start and end. While a
// RecordingService lives its row is the last one of the table.

#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/services.h"

class RecordingService {
 public:
  RecordingService() {
    current() = &calls;
    Services_AddRow(&ROW);
  }
  ~RecordingService() {
    Services_RemoveRow(&ROW);
    current() = nullptr;
  }
  RecordingService(const RecordingService&) = delete;
  RecordingService& operator=(const RecordingService&) = delete;

  std::vector<std::string> calls;

  // Adds a call of the test's own (an update procedure's) to the list.
  static void Note(const std::string& what) {
    if (current()) current()->push_back(what);
  }

 private:
  static std::vector<std::string>*& current() {
    static std::vector<std::string>* list = nullptr;
    return list;
  }
  static std::string seen(Game* game) {
    return std::string(game->sceneManager.scenes.empty() ? "" : " with scenes") +
           (game->scriptManager.isReady ? " with Lua" : "");
  }

  static constexpr Engine_Service ROW{
      .name = "recording",
      .start = [](Game*) { Note("start"); },
      .stop = [](Game* game) { Note("stop" + seen(game)); },
      .shutdown = [](Game* game) { Note("shutdown" + seen(game)); },
      .reload = [](Game*) { Note("reload"); },
      .poll = [](Game*, float) { Note("poll"); },
      .dispatch = [](Game*) { Note("dispatch"); },
      .step = [](Game*, float) { Note("step"); },
      .beforeTree = [](Scene*, GameContext*, float) { Note("before tree"); },
      .afterTree = [](Scene*, GameContext*, float) { Note("after tree"); },
      .prepareDraw = [](Scene*, GameContext*, const Render_Camera&, bool lit) { Note(lit ? "prepare lit" : "prepare"); },
      .beginMaterial =
          [](Node*, GameContext*) {
            Note("begin material");
            return true;
          },
      .endMaterial = [](Node*) { Note("end material"); },
      .composite = [] { Note("composite"); },
      .drawOver = [](GameContext*) { Note("draw over"); },
  };
};
