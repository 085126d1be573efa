/*
 * Answers only the "scene" query, with the editor's scene path; others stay unhandled.
 */
#include "editor/drive_query.h"

#include "editor/editor_state.h"

Drive_Answer Drive_Query(std::string_view query) {
  Drive_Answer answer;
  if (query == "scene") {
    answer.text = GlobalEditor.scenePath;
    answer.handled = true;
  }
  return answer;
}
