// velmora-engine-gui: every argument is a file or folder to open.

#include "app/startup/gui_program.h"

int main(int argc, char** argv) { return runGuiProgram(argc, argv); }
