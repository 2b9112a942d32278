#pragma once
// Runs a program of this project and collects its exit status and output.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testkit/fixtures.h"

namespace fixtures {

struct ProgramResult {
    int status = -1;     // the exit status, or -1 when the program did not exit normally
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Where and with what environment a program runs; empty means as the test.
struct ProgramSetting {
    std::string workingFolder;
    std::vector<std::pair<std::string, std::string>> environment;  // added or replaced
};

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramSetting& setting = {});

// A program started in the background, its output going to files that the
// test can watch. The destructor kills and reaps it when it still runs.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const ProgramSetting& setting = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool started() const { return child_ > 0; }
    // Waits until the standard output holds the text; false after the limit
    // or when the program ended first.
    bool waitForOutput(const std::string& text, std::chrono::seconds limit);
    void sendSignal(int number) const;
    // Waits until the program has stopped itself (SIGSTOP); false after the
    // limit or when it ended.
    bool waitUntilStopped(std::chrono::seconds limit);
    // Waits until the program no longer catches the signal (its handler was
    // replaced by the default one); false after the limit or at its end.
    bool waitUntilNotCatching(int number, std::chrono::seconds limit) const;
    // Waits until the program has ended (it is not reaped yet); false after
    // the limit.
    bool waitForEnd(std::chrono::seconds limit);
    // Waits for the end and collects status and output.
    ProgramResult finish();

private:
    TempFolder folder_;
    pid_t child_ = -1;
};

}  // namespace fixtures
