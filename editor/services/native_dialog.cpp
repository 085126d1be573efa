/*
 * Runs a desktop file dialog program on a worker thread and hands the chosen paths back on the
 * main thread. NativeDialog_Open builds the command line and starts the worker. While a test drive
 * runs, it instead fills an already finished job from driveDialogAnswers and starts no thread. The
 * worker stores the program's output and then sets done. NativeDialog_Poll, called each frame,
 * joins the thread, splits the output into paths, frees the job and calls the callback. At most
 * one job exists at a time, held in nativeDialog.
 */
#include "editor/services/native_dialog.h"

#include <cstdlib>

#include "editor/shell/console_log.h"
#include "editor/services/system_run.h"
#include "editor/drive/test_drive.h"
#include "engine/osx/files.h"

NativeDialog_State nativeDialog;
std::string nativeDialogLastStart;

namespace {

// command[0] is the program, and NativeDialog_Open starts a worker only for a non-empty command.
// Output is stored before done is set, so a main thread that sees done as true also sees the
// output. notify_all wakes NativeDialog_Wait.
void dialog_worker(Dialog_Job* job) {
  std::vector<std::string> args(job->command.begin() + 1, job->command.end());
  System_RunResult r = System_Run(job->command[0], args);
  // A cancelled dialog ends with a non-zero code.
  if (r.started && r.exitCode == 0) job->output = std::move(r.out);
  job->done.exchange(true);
  job->done.notify_all();
}

}  // namespace

// Splits PATH at each ':'. Empty pieces, as in "/usr/bin::/bin" or after a trailing colon, are
// skipped.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && Path_Exists(Path_Join(dir, program))) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Extensions {"png","jpg"} give the patterns "*.png *.jpg". zenity gets one trailing '/' added
// after one is removed, so "assets" and "assets/" both give "--filename=assets/". kdialog starts
// in "." without a start folder, and in folder mode it ignores multiple and the extensions. Both
// print one path a line, the form NativeDialog_SplitOutput reads.
std::vector<std::string> NativeDialog_Command(const Dialog_Options& o, bool haveZenity, bool haveKdialog) {
  const std::string title = !o.title.empty() ? o.title : o.folder ? "Choose Folder" : "Choose Files";
  std::string patterns;
  for (const std::string& ext : o.extensions) {
    if (!patterns.empty()) patterns += ' ';
    patterns += "*." + ext;
  }
  std::vector<std::string> cmd;
  if (haveZenity) {
    cmd = {"zenity", "--file-selection", "--title=" + title, "--separator=\n"};
    if (o.multiple) cmd.emplace_back("--multiple");
    if (o.folder) cmd.emplace_back("--directory");
    if (!o.startFolder.empty()) {
      std::string start = o.startFolder;
      if (start.ends_with('/')) start.pop_back();
      cmd.push_back("--filename=" + start + "/");
    }
    if (!o.folder && !o.extensions.empty()) {
      cmd.push_back("--file-filter=" + (o.filterName.empty() ? std::string("Supported") : o.filterName) + " | " +
                    patterns);
      cmd.emplace_back("--file-filter=All files | *");
    }
  } else if (haveKdialog) {
    const std::string start = o.startFolder.empty() ? "." : o.startFolder;
    cmd = {"kdialog", "--title", title};
    if (o.folder) {
      cmd.insert(cmd.end(), {"--getexistingdirectory", start});
    } else {
      cmd.insert(cmd.end(), {"--getopenfilename", start, patterns.empty() ? "*" : patterns});
      if (o.multiple) cmd.insert(cmd.end(), {"--multiple", "--separate-output"});
    }
  }
  return cmd;
}

std::vector<std::string> NativeDialog_SplitOutput(const std::string& output) {
  std::vector<std::string> paths;
  size_t start = 0;
  // The <= keeps a last piece that has no final line feed; after a final line feed, start passes
  // the end and the loop stops. For example, "a/\nb\r\n" gives "a" and "b", while a lone "/" keeps
  // its slash.
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    while (line.ends_with('\r')) line.pop_back();
    if (line.size() >= 2) {
      while (line.ends_with('/') || line.ends_with('\\')) line.pop_back();
    }
    if (!line.empty()) paths.push_back(std::move(line));
    start = end + 1;
  }
  return paths;
}

bool NativeDialog_Open(EditorState* state, const Dialog_Options& options, Dialog_Callback callback) {
  if (nativeDialog.job) {
    Editor_Log(state, Editor_LogLevel::Warn, "A file dialog is already open");
    return false;
  }
  nativeDialogLastStart = options.startFolder;
  if (GlobalDrive.active) {
    auto* job = new Dialog_Job;
    // With no answer queued the output stays empty, which the poll treats as a cancel.
    if (!driveDialogAnswers.empty()) {
      for (const std::string& p : driveDialogAnswers.front()) {
        if (!job->output.empty()) job->output += '\n';
        job->output += p;
      }
      driveDialogAnswers.pop_front();
    }
    job->done = true;
    nativeDialog.job = job;
    nativeDialog.callback = callback;
    return true;
  }
  std::vector<std::string> cmd = NativeDialog_Command(options, on_path("zenity"), on_path("kdialog"));
  if (cmd.empty()) {
    Editor_Log(state, Editor_LogLevel::Error, "No system file dialog available (install zenity or kdialog)");
    return false;
  }
  auto* job = new Dialog_Job;
  job->command = std::move(cmd);
  try {
    nativeDialog.thread = std::thread(dialog_worker, job);
  } catch (const std::system_error&) {
    delete job;
    Editor_Log(state, Editor_LogLevel::Error, "Could not start the file dialog");
    return false;
  }
  nativeDialog.job = job;
  nativeDialog.callback = callback;
  return true;
}

void NativeDialog_Poll(EditorState* state) {
  Dialog_Job* job = nativeDialog.job;
  if (!job || !job->done.load()) return;
  // The thread is joined before the output is read and the job freed. In test-drive mode no thread
  // was started, so joinable is false.
  if (nativeDialog.thread.joinable()) nativeDialog.thread.join();
  const std::vector<std::string> paths = NativeDialog_SplitOutput(job->output);
  delete job;
  nativeDialog.job = nullptr;
  // The state is cleared before the callback runs, so the callback may open another dialog.
  const Dialog_Callback callback = nativeDialog.callback;
  nativeDialog.callback = nullptr;
  if (!paths.empty() && callback) callback(state, paths);
}

void NativeDialog_Wait() {
  // Returns at once when there is no job or the job is already done.
  if (Dialog_Job* job = nativeDialog.job) job->done.wait(false);
}
