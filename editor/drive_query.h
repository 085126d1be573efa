#pragma once
// Read-only answers about the editor's state for test-drive checks: one query
// text in, one answer text out.

#include <string>
#include <string_view>

struct Drive_Answer {
  std::string text;      // empty when the query is unknown
  bool handled = false;  // false: an unknown query
};

// Answers one query (already trimmed of surrounding blanks) about GlobalEditor.
Drive_Answer Drive_Query(std::string_view query);
