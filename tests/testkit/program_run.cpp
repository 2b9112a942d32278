/*
 * Starts a program with its output going to files in a temporary folder, and lets a test watch,
 * signal and reap it. child_ steers it all: it is positive while the process is still to be
 * reaped, and -1 after a failed start or finish(). The waiting methods poll with short sleeps and
 * never reap, so finish() can still collect the exit status afterwards. The destructor kills a
 * child that was not finished, and runProgram() is a start followed directly by finish().
 */
#include "testkit/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fixtures {

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test's environment with the setting's variables added or replaced.
std::vector<std::string> environmentFor(const ProgramSetting& setting)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        // The "=" makes the whole name count: a setting for HOME replaces "HOME=/root" but leaves
        // "HOMEPAGE=x" alone.
        for (const auto& [name, value] : setting.environment) replaced |= variable.starts_with(name + "=");
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : setting.environment) variables.push_back(name + "=" + value);
    return variables;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them unchanged. The
// closing null marks the end of the list for posix_spawn().
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const ProgramSetting& setting,
            const TempFolder& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 become files, so a child with much output does not stall on a full pipe,
    // and waitForOutput() can read while it runs.
    posix_spawn_file_actions_addopen(&actions, 1, folder.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, folder.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!setting.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setting.workingFolder.c_str());
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = environmentFor(setting);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, pointersTo(argumentTexts).data(),
                    pointersTo(environmentTexts).data()) != 0) {
        child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramSetting& setting)
{
    StartedProgram started(program, arguments, setting);
    return started.finish();
}

// The initialiser already passes folder_ to spawn(), so the class must declare folder_ before
// child_.
StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const ProgramSetting& setting)
    : child_(spawn(program, arguments, setting, folder_))
{
}

StartedProgram::~StartedProgram()
{
    if (child_ <= 0) return;
    // SIGKILL cannot be caught and also ends a stopped process, so the waitpid() after it does not
    // hang on a child that ignores other signals.
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
}

bool StartedProgram::waitForOutput(const std::string& text, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (child_ > 0 && std::chrono::steady_clock::now() < end) {
        if (fileText(folder_.file("stdout")).find(text) != std::string::npos) return true;
        siginfo_t facts{};
        // waitid() also returns 0 when nothing has happened yet; si_pid then stays 0, which is why
        // it is compared. WNOWAIT leaves the ended child to be reaped later.
        if (waitid(P_PID, child_, &facts, WEXITED | WNOHANG | WNOWAIT) == 0 && facts.si_pid == child_) {
            // Ended: one last look at what it wrote.
            return fileText(folder_.file("stdout")).find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void StartedProgram::sendSignal(int number) const
{
    // The check matters: kill() with -1 would signal all processes this user may reach.
    if (child_ > 0) kill(child_, number);
}

bool StartedProgram::waitUntilStopped(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (child_ > 0 && std::chrono::steady_clock::now() < end) {
        siginfo_t facts{};
        // WEXITED is asked for as well, so a child that ends instead of stopping gives false at
        // once rather than after the full limit.
        if (waitid(P_PID, child_, &facts, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) == 0 && facts.si_pid == child_) {
            return facts.si_code == CLD_STOPPED;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool StartedProgram::waitForEnd(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (child_ > 0) {
        siginfo_t facts{};
        if (waitid(P_PID, child_, &facts, WEXITED | WNOHANG | WNOWAIT) == 0 && facts.si_pid == child_) return true;
        // Checked after the look at the child, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool StartedProgram::waitUntilNotCatching(int number, std::chrono::seconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Signal n has bit n - 1 in the mask: SIGTERM, 15, is 1 << 14 = 0x4000. The number must
    // therefore be from 1 to 64.
    const unsigned long long bit = 1ULL << (number - 1);
    while (child_ > 0 && std::chrono::steady_clock::now() < end) {
        std::ifstream status("/proc/" + std::to_string(child_) + "/status");
        std::string line;
        // Stays true if the status cannot be read or has no such line, so that does not pass for
        // an answer.
        bool catching = true;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0) catching = (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        }
        if (!catching) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

ProgramResult StartedProgram::finish()
{
    ProgramResult result;
    if (child_ > 0) {
        int status = 0;
        // Waits without a limit; a test that needs one calls waitForEnd() first.
        waitpid(child_, &status, 0);
        // Keeps the destructor from killing a process id that the system may have given to another
        // process.
        child_ = -1;
        // An exit with code 3 sets `status` to 3, while a death by SIGKILL sets `signal` to 9; the
        // other field keeps its default.
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    // Read after the reaping, when the child itself can write no more.
    result.output = fileText(folder_.file("stdout"));
    result.errors = fileText(folder_.file("stderr"));
    return result;
}

}  // namespace fixtures
