// Native file dialogs: the dialog program's command line, the chosen paths
// in its output, the worker with a stand-in dialog program on PATH, and the
// prepared answers of test scripts.

#include "editor/services/native_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "editor/shell/editor_state.h"
#include "editor/drive/test_drive.h"
#include "tests/editor/services/opener_test_support.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Every path list handed to record_paths, one entry per call, so a test can check how many
// deliveries came as well as what they held; it is a namespace-level global, so SetUp clears it.
std::vector<std::vector<std::string>> delivered;
void record_paths(EditorState*, const std::vector<std::string>& paths) { delivered.push_back(paths); }

class NativeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    delivered.clear();
    // The prepared answers are a global too, so any left by an earlier test are dropped before
    // this one can take them.
    driveDialogAnswers.clear();
    path.emplace("PATH", std::getenv("PATH"));
    bin = Test_TempDir("tovek_dialog_");
  }
  void TearDown() override {
    // The worker is waited for and polled before PATH is restored and the folder removed, so no
    // dialog job is still pending when the next test starts.
    NativeDialog_Wait();
    NativeDialog_Poll(&state);
    path.reset();
    GlobalDrive.active = false;
    driveDialogAnswers.clear();
    fs::remove_all(bin);
  }
  // A stand-in dialog program in the test's PATH folder.
  void program(const std::string& name, const std::string& script) {
    const fs::path p = bin / name;
    std::ofstream(p) << "#!/bin/sh\n" << script;
    fs::permissions(p, fs::perms::owner_all);
  }
  std::vector<std::string> messages() const { return LogTest_Lines(state); }
  EditorState state;
  std::optional<EnvOverride> path;  // PATH as it was, back at the end
  fs::path bin;
};

using Args = std::vector<std::string>;

}  // namespace

// NativeDialog_Command is told which programs exist: with both it picks zenity, with kdialog alone
// it uses kdialog, and with neither the command is empty; an unset title becomes "Choose Files" or
// "Choose Folder", and zenity gets the start folder with a trailing slash ("/data" becomes
// "/data/").
TEST(NativeDialogCommand, ZenityAndKdialogArguments) {
  struct Case {
    Dialog_Options options;
    bool zenity, kdialog;
    Args command;
  };
  Dialog_Options images;
  images.extensions = {"png", "jpg"};
  Dialog_Options folder;
  folder.folder = true;
  folder.extensions = {"png"};
  folder.startFolder = "/home/u/proj/";
  Dialog_Options many;
  many.title = "Import";
  many.filterName = "Images";
  many.extensions = {"png"};
  many.multiple = true;
  many.startFolder = "/data";
  const Case cases[] = {
      {images, true, true,
       {"zenity", "--file-selection", "--title=Choose Files", "--separator=\n", "--file-filter=Supported | *.png *.jpg",
        "--file-filter=All files | *"}},
      {folder, true, false,
       {"zenity", "--file-selection", "--title=Choose Folder", "--separator=\n", "--directory",
        "--filename=/home/u/proj/"}},
      {many, true, false,
       {"zenity", "--file-selection", "--title=Import", "--separator=\n", "--multiple", "--filename=/data/",
        "--file-filter=Images | *.png", "--file-filter=All files | *"}},
      {images, false, true, {"kdialog", "--title", "Choose Files", "--getopenfilename", ".", "*.png *.jpg"}},
      {folder, false, true, {"kdialog", "--title", "Choose Folder", "--getexistingdirectory", "/home/u/proj/"}},
      {many, false, true,
       {"kdialog", "--title", "Import", "--getopenfilename", "/data", "*.png", "--multiple", "--separate-output"}},
      {Dialog_Options{}, false, true, {"kdialog", "--title", "Choose Files", "--getopenfilename", ".", "*"}},
      {images, false, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeDialog_Command(c.options, c.zenity, c.kdialog), c.command);
}

TEST(NativeDialogOutput, LinesBecomePaths) {
  struct Case {
    const char* output;
    Args paths;
  };
  const Case cases[] = {
      {"/a/b.png\n/home/u/proj/\n", {"/a/b.png", "/home/u/proj"}},
      {"/\n", {"/"}},
      {"C:\\x\\\r\n/y/z//\r\r\n", {"C:\\x", "/y/z"}},
      {"\n\n/one\n\n", {"/one"}},
      {"", {}},
  };
  // Trailing carriage returns and slashes of either kind are stripped from each line, unless only
  // "/" would be left, and empty lines are dropped: "/y/z//\r\r\n" gives "/y/z".
  for (const Case& c : cases) EXPECT_EQ(NativeDialog_SplitOutput(c.output), c.paths) << c.output;
}

TEST_F(NativeDialog, WithoutADialogProgramNothingOpens) {
  // PATH holds only the empty temporary folder, so neither dialog program can be found.
  setenv("PATH", bin.string().c_str(), 1);
  Dialog_Options o;
  o.startFolder = "/start";
  EXPECT_FALSE(on_path("zenity"));
  EXPECT_FALSE(NativeDialog_Open(&state, o, record_paths));
  EXPECT_EQ(messages(), Args{"Error No system file dialog available (install zenity or kdialog)"});
  EXPECT_EQ(nativeDialog.job, nullptr);
  EXPECT_EQ(nativeDialogLastStart, "/start");
  NativeDialog_Poll(&state);
  EXPECT_TRUE(delivered.empty());
}

TEST_F(NativeDialog, ChosenPathsReachTheCallbackOnTheFrame) {
  // The stand-in writes its arguments one a line and answers two paths.
  const fs::path args = bin / "args.txt";
  // Each argument is appended to args.txt followed by '|', so their boundaries survive, and the
  // two paths go to standard output.
  program("zenity", "for a in \"$@\"; do printf '%s|' \"$a\" >> '" + args.string() +
                        "'; done\nprintf '/a/b.png\\n/home/u/proj/\\n'\n");
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  ASSERT_TRUE(on_path("zenity"));
  Dialog_Options o;
  o.title = "Pick it; rm -rf x";
  o.multiple = true;
  ASSERT_TRUE(NativeDialog_Open(&state, o, record_paths));
  EXPECT_FALSE(NativeDialog_Open(&state, o, record_paths));  // one at a time
  EXPECT_EQ(messages(), Args{"Warn A file dialog is already open"});
  NativeDialog_Wait();
  NativeDialog_Poll(&state);
  EXPECT_EQ(nativeDialog.job, nullptr);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], (Args{"/a/b.png", "/home/u/proj"}));
  std::string text;
  std::getline(std::ifstream(args), text, '\0');
  // The title arrives whole as one argument with its ';' untouched, the program's own name is not
  // among "$@", and the separator argument holds a real newline.
  EXPECT_EQ(text, "--file-selection|--title=Pick it; rm -rf x|--separator=\n|--multiple|");
}

TEST_F(NativeDialog, CancelledDialogCallsNothing) {
  // Exiting with 1 counts as a cancelled dialog: the printed path is never delivered, yet the poll
  // still clears the job.
  program("zenity", "printf '/not/taken\\n'\nexit 1\n");
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  ASSERT_TRUE(NativeDialog_Open(&state, Dialog_Options{}, record_paths));
  NativeDialog_Wait();
  NativeDialog_Poll(&state);
  EXPECT_EQ(nativeDialog.job, nullptr);
  EXPECT_TRUE(delivered.empty());
}

TEST_F(NativeDialog, ScriptAnswersServeDialogsInOrder) {
  setenv("PATH", bin.string().c_str(), 1);  // no program needed while a script runs
  // With script mode on, each open takes the next prepared answer instead of starting a program.
  GlobalDrive.active = true;
  driveDialogAnswers = {{"/p/one.png", "/p/two.png"}, {"/q/"}};
  for (int i = 0; i < 3; ++i) {
    Dialog_Options o;
    o.startFolder = "/s" + std::to_string(i);
    ASSERT_TRUE(NativeDialog_Open(&state, o, record_paths)) << i;
    EXPECT_EQ(nativeDialogLastStart, o.startFolder);
    NativeDialog_Poll(&state);
  }
  // Three opens but two deliveries: the third open found the list empty, still succeeded and
  // delivered nothing; "/q/" is trimmed to "/q" as program output is, and nothing is logged.
  EXPECT_EQ(delivered, (std::vector<Args>{{"/p/one.png", "/p/two.png"}, {"/q"}}));
  EXPECT_TRUE(driveDialogAnswers.empty());
  EXPECT_TRUE(state.log.empty());
}
