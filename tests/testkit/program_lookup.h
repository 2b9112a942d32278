#pragma once
// Finds programs of the machine for the tests that drive them.

#include <string>

namespace fixtures {

// The full path of an executable named `name` in a folder of PATH, or an
// empty text when there is none.
std::string findProgram(const std::string& name);

}  // namespace fixtures
