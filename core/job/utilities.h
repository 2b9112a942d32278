/*
 * Declares helpers for file checks, suffix tests and the temporary directory.
 */
#pragma once
#include <string>
bool fileExists(const std::string& name, const std::string& folder);
bool endsWith(const std::string& text, const std::string& suffix);
int chooseWorkingTempDirectory(std::string* out);
