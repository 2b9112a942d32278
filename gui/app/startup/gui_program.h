#pragma once
// The graphical program from start to exit: the start-up steps, the event
// loop and the ordered teardown. `main` calls it; so can a test, once per
// process.

#include <functional>

class QQmlApplicationEngine;

// The process exit code: the event loop's result, or -1 when the services
// cannot be created or the main QML file yields no root object.
int runGuiProgram(int argc, char** argv);

// The same, calling `started` with the engine once the main QML file is
// loaded, just before the event loop runs; a tool that drives the pages
// starts from there.
int runGuiProgram(int argc, char** argv, const std::function<void(QQmlApplicationEngine&)>& started);
