// The player: plays a project folder or a ".tovek" package frame by frame.
//
//   runner --project <folder|file.tovek> [--scene <scene path>]
//          [--user-data <folder>] [--hidden] [--editor-link]
//
// Exits 0 when the game quits or its window closes, 1 with one error line when
// the project cannot be opened, and within a frame of SIGTERM or SIGINT.

#include "player/player.h"

int main(int argc, char** argv) { return Player_Main(argc, argv); }
