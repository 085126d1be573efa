#pragma once
// The operations that command rows call whose owners are other parts of the
// editor still to come: the play-test link, the code editor, the level editor
// and the asset browser. Each is nil until its owner installs it; a row whose
// operation is nil does nothing, and a query that is nil answers as if the
// thing it asks about were absent. Main thread only.

#include <raylib.h>

#include <string>
#include <string_view>

struct EditorState;
struct Node;

// The code editor's commands as the code rows name them; the argument of
// `Action_Seams::codeCommand` carries the row's kind, direction or flag.
enum class Code_Cmd : int {
  Reference, ClipboardHistory, CopyPath, CopyMarkdown, Wrap, ExpandSelection, ShrinkSelection, SkipOccurrence,
  CursorsAtLineEnds, UndoCursor, SelectInside, MatchingBracket, Fold, Unfold, FoldAll, UnfoldAll, ToggleSoftWrap,
  NavBack, NavForward, NextDiagnostic, NextChange, Outline, WorkspaceSymbols, FindInFiles, Peek, CodeActions,
  ExtractLocal, ExtractMethod, InlineVariable, TogglePropertyAccess, ToggleVec2, LocalHistory, ShowInInspector,
  Save, Close, Reopen, StepTab, Undo, Redo, Copy, Paste, SelectAll, SelectLine, ToggleComment, Indent, Outdent,
  MoveLines, Duplicate, DeleteLine, InsertLine, JoinLines, DeleteToLineStart, SelectNextOccurrence,
  SelectAllOccurrences, AddCursor, Find, FindStep, Complete, Signature, Definition, References, Rename, Format,
};

using State_Proc = void (*)(EditorState* state);
using State_Query = bool (*)(EditorState* state);

struct Action_Seams {
  // Play-testing and export.
  void (*playRequest)(EditorState* state, bool currentSceneOnly) = nullptr;
  State_Proc stopGame = nullptr;
  State_Proc togglePause = nullptr;
  State_Proc stepGame = nullptr;
  State_Proc restartGame = nullptr;
  State_Proc toggleGameColliders = nullptr;
  State_Query gameColliders = nullptr;  // the project's physics debug drawing
  State_Query gamePaused = nullptr;     // the running game reports it is paused
  State_Query playedSinceStart = nullptr;
  State_Proc openSaveDataFolder = nullptr;
  State_Proc deleteSaveData = nullptr;
  State_Proc openWebExport = nullptr;
  State_Query webExportKnown = nullptr;  // a Web export was written since start-up
  State_Proc exportStandalone = nullptr;  // every export preset
  State_Proc toggleSimulation = nullptr;  // Simulate in Editor
  // Asset thumbnails and the Lua project types are due for a rebuild (a
  // plain Save).
  State_Proc projectChanged = nullptr;
  // The level editor: its document's save, undo and redo.
  State_Proc levelSave = nullptr;
  State_Proc levelUndo = nullptr;
  State_Proc levelRedo = nullptr;
  State_Query levelCanUndo = nullptr;
  State_Query levelCanRedo = nullptr;
  // The level editor's open document: false when none is open; else its
  // project-relative path and whether it has unsaved changes.
  bool (*levelDocument)(std::string_view* path, bool* modified) = nullptr;
  // A level save waits for the project's before-save commands or for its
  // notice to have shown.
  State_Query levelSaving = nullptr;
  // Makes a level save that waits for its notice now.
  State_Proc levelFinishSave = nullptr;
  // Writes the open level document now (before the game plays it); false
  // when it could not (the log says why).
  State_Query levelSaveNow = nullptr;
  // A custom command of the level project runs (it may be writing the
  // project's files).
  State_Query levelCommandRunning = nullptr;
  // Shows a line about the level document on the Level tab's status line
  // until the next click on its canvas (the caller logs it).
  void (*levelNotice)(EditorState* state, const std::string& text) = nullptr;
  // Runs every frame, whichever root tab shows: the level editor's child
  // process pump and its deferred unloads.
  State_Proc levelFrame = nullptr;
  // Draws a group of the Level tab's toolbar items on the current line:
  // 0 the tools, 1 the view toggles, fit and zoom.
  void (*levelToolbar)(EditorState* state, int group) = nullptr;
  // The Level tab's keys, before the shortcut dispatch; true when one matched
  // (the dispatch is then skipped for this frame).
  State_Query levelKeys = nullptr;
  // Opens the level editor's reference at the first section whose topic
  // names include `topic`.
  void (*levelReference)(EditorState* state, const char* topic) = nullptr;
  // The code editor.
  int (*scriptCount)() = nullptr;  // open scripts
  bool (*codeFocused)() = nullptr;  // its text area or find bar has the keyboard
  bool (*findFocused)() = nullptr;  // its find bar has the keyboard
  // The animation timeline or the state-machine graph has the keyboard.
  bool (*graphFocused)() = nullptr;
  void (*codeCommand)(EditorState* state, Code_Cmd command, int argument) = nullptr;
  State_Proc focusCode = nullptr;
  // Saves every open script whose text differs from its file; gives how many.
  int (*saveModifiedScripts)(EditorState* state) = nullptr;
  void (*openScript)(EditorState* state, const std::string& path) = nullptr;
  State_Proc openScriptingReference = nullptr;
  // Opens the scripting reference at the API card and section of a symbol
  // ("name" or "Owner.name").
  void (*scriptingReferenceFor)(EditorState* state, const std::string& symbol) = nullptr;
  void (*newScriptDialog)(EditorState* state, const char* name) = nullptr;
  // Assets and levels.
  State_Proc openSpriteSlicer = nullptr;
  void (*selectAsset)(EditorState* state, const std::string& fullPath) = nullptr;
  void (*openComponent)(EditorState* state, const std::string& path) = nullptr;
  void (*addLevel)(EditorState* state, const std::string& path, Vector2 at) = nullptr;
  // Opens an LDtk project in the Level tab.
  void (*openLevel)(EditorState* state, const std::string& path) = nullptr;
  // Opens an LDtk project in the Level tab at the level of that identifier.
  void (*openLevelAt)(EditorState* state, const std::string& path, const std::string& level) = nullptr;
  // A node picked by a click in the Scene panel or the viewport (the Preview
  // panel follows it).
  void (*nodePicked)(EditorState* state, Node* node) = nullptr;
  // Scene editing.
  State_Proc addNodeDialog = nullptr;
};

extern Action_Seams actionSeams;

// Calls a seam when it is installed.
inline void Seam_Call(State_Proc proc, EditorState* state) {
  if (proc) proc(state);
}
inline bool Seam_Ask(State_Query query, EditorState* state) { return query && query(state); }
