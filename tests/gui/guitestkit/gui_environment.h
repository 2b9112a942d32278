#pragma once
// Each GUI test runs with fresh HOME and XDG folders (so a fresh settings
// store) and fails on any warning it did not take (see message_capture.h).

#include <QString>

namespace guitest {

// Registers the per-test environment with GoogleTest (once, from main).
void installPerTestEnvironment();
// The current test's home folder.
QString testHome();

}  // namespace guitest
