#pragma once
// Signal handler methods in game scripts: writing a generated handler into a
// script open in the code editor, and removing one when its connection goes.
// Main thread only.

#include <string>
#include <string_view>

struct EditorState;

// The handler text for a signal, each line ending with a line feed:
// "---Signal: <source>.<signal>[ - <description>]", "---@param <arg> any"
// (only with an argument), "---@param source Node",
// "function <class>:<method>(<arg or _>, source)" and "end". The body line
// between the last two is inserted on its own, with the document's indent.
std::string signal_handler_text(std::string_view klass, std::string_view method, std::string_view sourceName,
                                std::string_view signal, std::string_view argName, std::string_view description);

struct Signal_Handler {
  std::string path;  // the script, project-relative
  std::string method;
  std::string signal;
  std::string sourceName;
  std::string argName;      // empty when the signal has no argument
  std::string description;  // may be empty
};

// Writes the handler into the script (opened in the code editor without
// moving its caret elsewhere) before its "return <Class>" line as one undo
// group, leaves the caret on the body line and saves the script when it had
// no unsaved changes. A method that exists already only gets the caret. A
// script without a class return line gets a warning and no handler.
void Code_AddSignalHandler(EditorState* state, const Signal_Handler& handler);

// Removes a handler method with its "---" comment lines and one blank line
// around it when its body is empty or `force` is set, saving the script when
// it had no unsaved changes; the visible code tab stays as it was. A body
// holding code asks first (the Remove Handler prompt) and the method stays.
// False when nothing was removed.
bool Code_RemoveSignalHandler(EditorState* state, const std::string& path, const std::string& method, bool force);

// The Remove Handler prompt's request, filled by Code_RemoveSignalHandler.
struct Signals_RemovePrompt {
  bool open = false;
  std::string path;
  std::string method;
};
Signals_RemovePrompt& Signals_RemoveRequest();
