#pragma once
// The console uploader's output: each write goes out at once (progress
// lines are rewritten in place, so nothing may wait in a buffer).

#include <QByteArray>

namespace console {

void writeOut(const QByteArray& text);
void writeError(const QByteArray& text);

}  // namespace console
