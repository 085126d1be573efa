#pragma once
// Hands this folder's operations to the command rows that reach them through
// seams: Simulate in Editor and the project-changed marks before a Save.

void Settings_InstallCommands();
