#pragma once
// Captures the warnings (and critical messages) written to the Qt log during
// a test. A test takes the warnings it expects; any other left at the end of
// the test fails it.

#include <QString>
#include <QStringList>

namespace guitest {

// Installs the capturing handler (once, from main).
void installMessageCapture();
// Removes the captured warnings that contain `part`; returns how many there were.
int takeWarnings(const QString& part);
// The captured warnings not taken yet, then forgets them.
QStringList drainWarnings();

}  // namespace guitest
