/*
 * Writes by length, so the text is never read as a format string.
 */
#include "job/options/console_output.h"

#include <cstdio>

void printToConsole(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
