/*
 * Holds one process-wide check in a function-local static, built on first use; while that is
 * empty, a query lets the file through.
 */
#include "job/input_check.h"

#include <utility>

namespace {

InputCheck& installedCheck()
{
    static InputCheck check;
    return check;
}

}  // namespace

void installInputCheck(InputCheck check) { installedCheck() = std::move(check); }

const InputCheck& installedInputCheck() { return installedCheck(); }

int askInstalledInputCheck(const std::string& path, ErrorInfo* error)
{
    const InputCheck& check = installedCheck();
    return check ? check(path, error) : 0;
}
