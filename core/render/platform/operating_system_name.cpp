/*
 * Builds a one-line system name from os-release and uname. operatingSystemName takes the
 * distribution from the first os-release file that yields a name, then adds the kernel release and
 * a bitness derived from the machine name. Without a distribution it falls back to the kernel's
 * name.
 */
#include <sys/utsname.h>

#include <fstream>
#include <string_view>

#include "render/platform/platform.h"

namespace {

// A shell-style value of os-release: quotes removed, backslash escapes
// resolved inside double quotes.
std::string unquoteValue(std::string_view value)
{
    // Inside single quotes a backslash is an ordinary character, so this value is returned without
    // resolving escapes.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // Skips the backslash and copies what follows unchanged, so an escaped quote cannot be
        // lost; a backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
    }
    return text;
}

std::string distributionName()
{
    // The second file is tried not only when the first cannot be opened but also when it has no
    // usable name.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (!file) continue;
        std::string name = prettyNameFromOsRelease(file);
        if (!name.empty()) return name;
    }
    return {};
}

// " 64-bit", " 32-bit" or nothing, from the machine name the kernel reports.
std::string bitnessSuffix(std::string_view machine)
{
    // Must come before the 32-bit test, as "arm64" also starts with "arm". "s390x" is a 64-bit
    // name without "64" in it.
    if (machine.find("64") != std::string_view::npos || machine == "s390x") return " 64-bit";
    if (machine.starts_with("arm") || machine == "x86" || machine == "i386" || machine == "i486" ||
        machine == "i586" || machine == "i686" || machine == "s390" || machine == "ppc" ||
        machine == "mips" || machine == "riscv32")
        return " 32-bit";
    return {};
}

}  // namespace

std::string prettyNameFromOsRelease(std::istream& osRelease)
{
    static constexpr std::string_view key = "PRETTY_NAME=";
    std::string line;
    while (std::getline(osRelease, line)) {
        if (line.starts_with(key)) return unquoteValue(std::string_view(line).substr(key.size()));
    }
    return {};
}

std::string operatingSystemName()
{
    struct utsname system {};
    // Without uname there is neither release nor machine, so the distribution stands alone.
    if (::uname(&system) != 0) {
        const std::string name = distributionName();
        return name.empty() ? "Unknown OS" : name;
    }
    std::string name = distributionName();
    if (name.empty()) name = system.sysname;
    name += " (kernel ";
    name += system.release;
    name += ")";
    name += bitnessSuffix(system.machine);
    return name;
}
