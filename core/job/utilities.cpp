/*
 * Small helpers for file, suffix and temporary directory questions, built on the C and C++
 * standard libraries.
 */
#include "job/utilities.h"
#include <cstdio>
#include <cstdlib>
// Tests by opening for reading, so a file that exists but can't be read gives false.
bool fileExists(const std::string& name, const std::string& folder)
{
    const std::string path = folder.empty() ? name : folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}
bool endsWith(const std::string& text, const std::string& suffix) { return text.ends_with(suffix); }
int chooseWorkingTempDirectory(std::string* out)
{
    if (!out) return -1;
    const char* temp = std::getenv("TEMP");
    *out = temp ? temp : "/tmp";
    return 0;
}
