/*
 * Writes the bytes as they are, with the length taken from the array, and flushes the stream after
 * each call.
 */
#include "upload/console_output.h"

#include <cstdio>

namespace console {

namespace {

void write(std::FILE* stream, const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fflush(stream);
}

}  // namespace

void writeOut(const QByteArray& text) { write(stdout, text); }

void writeError(const QByteArray& text) { write(stderr, text); }

}  // namespace console
