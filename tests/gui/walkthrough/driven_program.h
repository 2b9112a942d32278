#pragma once
// A tool that drives the graphical program: runs the program's real services
// and QML in this process and, once the main window is loaded, the command of
// the command table named by the first argument, with the arguments after it.
// A message shown while the program starts is printed and answered first, as
// the commands' message answers do ("message: ...").

// The tool's exit status: the command's result, or the program's when the
// command closed the main window. 2 with the usage text for an unknown command.
int runDrivenProgram(int argc, char** argv, const char* toolName);
