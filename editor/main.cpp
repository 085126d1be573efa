/*
 * Entry point: passes argc and argv unchanged to editor_main and returns its status.
 */
#include "editor/editor_main.h"

int main(int argc, char** argv) { return editor_main(argc, argv); }
