#pragma once
// Messages of the option language and the task-file report go to the
// standard output at once, so they keep their place among other output.

#include <string>

void printToConsole(const std::string& text);
