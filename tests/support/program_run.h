#pragma once
// Runs a program of this project and collects its exit status and output.

#include <string>
#include <vector>

namespace fixtures {

struct ProgramResult {
    int status = -1;     // the exit status, or -1 when the program did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace fixtures
