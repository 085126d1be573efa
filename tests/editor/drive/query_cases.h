#pragma once
// For the tests of a driver query procedure ("code.", "level." …): one
// query's answer, and a table of queries each checked against its answer.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>

using Drive_QueryProc = bool (*)(std::string_view query, std::string* answer);

// `proc`'s answer to `query`, written over `before`; `handled` (when given)
// tells whether it knew the query.
inline std::string Drive_Ask(Drive_QueryProc proc, std::string_view query, bool* handled = nullptr,
                             std::string before = {}) {
  std::string answer = std::move(before);
  const bool known = proc(query, &answer);
  if (handled) *handled = known;
  return answer;
}

// A query and the answer it must get.
struct Drive_QueryCase {
  const char* query;
  const char* answer;
};

// Each query is known to `proc` and gets its answer, written over a stale
// text.
inline void Drive_ExpectAnswers(Drive_QueryProc proc, std::span<const Drive_QueryCase> cases) {
  for (const Drive_QueryCase& c : cases) {
    bool handled = false;
    EXPECT_EQ(Drive_Ask(proc, c.query, &handled, "stale"), c.answer) << c.query;
    EXPECT_TRUE(handled) << c.query;
  }
}
