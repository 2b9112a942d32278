/*
 * Spawns a program with its standard output and error redirected into two files of a temporary
 * folder, waits for it to end, then reads both files back. Because files take the output instead
 * of pipes, a child that prints a lot can't block on a full pipe while the parent waits.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/fixtures.h"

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

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    TempFolder folder;
    const std::string outputPath = folder.file("stdout");
    const std::string errorPath = folder.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // These pointers borrow from `program` and `arguments`, and the closing null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ProgramResult result;
    pid_t child = 0;
    // The program path is used as given, without a PATH search; a failed spawn leaves the status
    // at -1.
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.output = fileText(outputPath);
    result.errors = fileText(errorPath);
    return result;
}

}  // namespace fixtures
