// velmora-gui-walkthrough COMMAND [OPTION]... [ARGUMENT]...: runs the
// graphical program's real services and QML in this process and acts on its
// pages as a user would, printing what the pages show. The commands are in
// the command table, one file each.

#include "walkthrough/driven_program.h"

int main(int argc, char** argv) { return runDrivenProgram(argc, argv, "velmora-gui-walkthrough"); }
