#pragma once
// Reading a runner's live-link replies in tests: the payload of the next
// reply of a verb (other lines stay for later), and the text of an "eval"
// reply. Every wait is on the runner's output, bounded by 30 s of silence.

#include <gtest/gtest.h>

#include <poll.h>

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.h"
#include "engine/scene_files/editor_link.h"
#include "lib/process/child_process.h"

// The payload of the next reply of `verb` among `lines` and what `out`
// brings; the lines before it are dropped, those after it kept.
inline std::string Runner_NextReply(tovek::process::LinePipe* out, std::vector<std::string>* lines,
                                    const std::string& verb) {
  while (true) {
    for (size_t i = 0; i < lines->size(); ++i) {
      std::string_view v, payload;
      if (Link_ParseReply((*lines)[i], &v, &payload) && v == verb) {
        std::string found(payload);
        lines->erase(lines->begin(), lines->begin() + long(i) + 1);
        return found;
      }
    }
    pollfd p{out->fd(), POLLIN, 0};
    if (!out->open() || poll(&p, 1, 30'000) <= 0) {
      ADD_FAILURE() << "no \"" << verb << "\" reply";
      return "<none>";
    }
    tovek::process::drain_pipe(out, [&](std::string_view line) { lines->emplace_back(line); });
  }
}

// The "text" of an "eval" reply, or the reply itself when it is no object.
inline std::string Runner_EvalText(const std::string& reply) {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* object = Json_Parse(reply, &memory);
  return object ? std::string(sj_string(object, "text", "")) : reply;
}
