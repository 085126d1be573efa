#pragma once
// The plugins' modal popups: Project Plugins, which asks once whether the
// project's editor plugins may run, and the plugin dialog, which shows the
// questions plugins ask from Lua one at a time and hands each answer to the
// plugin's Lua callback.

struct EditorState;

// Answers the dialog at the head of the queue and removes it: a Confirm's
// callback gets the boolean, a Prompt's the typed text when accepted and nil
// when refused. A plugin that stopped meanwhile gets no callback.
void PluginDialog_Answer(EditorState* state, bool accepted);
// The head dialog's "Stop Plugin": the dialog goes without a callback and its
// plugin is switched off (Plugin_SetOff), which also drops its other dialogs.
void PluginDialog_StopPlugin(EditorState* state);
// Draws Project Plugins when it is asked for, then the head plugin dialog
// (OK, Cancel and Stop Plugin).
void PluginDialogs_Render(EditorState* state);
