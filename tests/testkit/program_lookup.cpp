/*
 * Tries the folders of PATH in order, or three usual ones when PATH is unset, and returns the
 * first match that this process may execute.
 */
#include "testkit/program_lookup.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace fixtures {

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace fixtures
