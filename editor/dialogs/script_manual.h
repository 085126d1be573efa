#pragma once
// The scripting manual built into the editor, as Markdown: its prose and an
// API chapter listing every node method and global table member from the
// engine's registration rows.

#include <string>

const std::string& ScriptManual_Text();
