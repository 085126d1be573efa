#pragma once

// The editor's main procedure; its result is the process exit status.
int editor_main(int argc, char** argv);
