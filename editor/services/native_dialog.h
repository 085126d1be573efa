#pragma once
// Native file dialogs: the desktop's dialog program (zenity, else kdialog)
// runs on a worker thread while the GUI goes on; the frame hands the chosen
// paths to the caller's callback (NativeDialog_Poll). While a test script
// runs no program starts: answers come from driveDialogAnswers
// (editor/drive/test_drive.h).

#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct EditorState;

struct Dialog_Options {
  std::string title;       // empty: "Choose Files", or "Choose Folder" in folder mode
  std::string filterName;  // empty: "Supported"
  std::vector<std::string> extensions;  // without dots: "png", "jpg"
  bool multiple = false;
  bool folder = false;
  std::string startFolder;  // may be empty
};

using Dialog_Callback = void (*)(EditorState* state, const std::vector<std::string>& paths);

struct Dialog_Job {
  std::vector<std::string> command;  // program and arguments
  std::string output;                // the program's standard output
  std::atomic<bool> done{false};
};

struct NativeDialog_State {
  std::thread thread;
  Dialog_Job* job = nullptr;  // the running dialog
  Dialog_Callback callback = nullptr;
  // A dialog still open when the editor exits is left to end with it.
  ~NativeDialog_State() {
    if (thread.joinable()) thread.detach();
  }
};

extern NativeDialog_State nativeDialog;
// The start folder of the most recent request.
extern std::string nativeDialogLastStart;

// Whether a file of that name is in one of the PATH folders.
bool on_path(const std::string& program);
// The dialog program's command line for the options; empty when neither
// program is there (zenity wins over kdialog).
std::vector<std::string> NativeDialog_Command(const Dialog_Options& options, bool haveZenity, bool haveKdialog);
// The chosen paths in a dialog's output: one a line, trailing carriage
// returns dropped, trailing "/" and "\" dropped from lines of two or more
// characters, empty lines skipped.
std::vector<std::string> NativeDialog_SplitOutput(const std::string& output);

// Shows a dialog (or takes the next prepared answer while a test script
// runs); false when one is already open ("A file dialog is already open",
// Warn) or no dialog program exists ("No system file dialog available
// (install zenity or kdialog)", Error).
bool NativeDialog_Open(EditorState* state, const Dialog_Options& options, Dialog_Callback callback);
// Delivers a finished dialog's paths to its callback (none for a cancel).
// Main thread, once per frame.
void NativeDialog_Poll(EditorState* state);
// Blocks until the running dialog's worker is done (tests and shutdown).
void NativeDialog_Wait();
