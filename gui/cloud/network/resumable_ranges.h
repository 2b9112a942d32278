#pragma once
// The arithmetic of a resumable upload: how large the chunks are, how a
// chunk's bytes are labelled, and what a "Range" answer of the endpoint
// says is already held.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace ResumableRanges {

constexpr qint64 kLargeChunk = 4194304;  // 4 MiB
constexpr qint64 kChunkUnit = 262144;    // 256 KiB: every chunk but the last is a multiple

// 4 MiB from 4 MiB on; else the smallest multiple of 256 KiB that holds half
// the file, at least 256 KiB, so a small file goes in at most two requests.
qint64 chunkSize(qint64 fileSize);

// "bytes FIRST-LAST/TOTAL" for `length` bytes from `start`; "bytes */TOTAL"
// when there are no bytes to label (a zero-byte file, a status query).
QByteArray contentRange(qint64 start, qint64 length, qint64 total);
QByteArray statusQueryRange(qint64 total);

// The count of leading bytes the endpoint holds of a file of `total` bytes
// after a 308 answer: "bytes=0-N" gives N + 1; no header gives 0. A header
// that is malformed, does not start at 0, names a last byte that is not
// below `total` or does not fit a 64-bit count gives nothing.
std::optional<qint64> heldBytes(const QByteArray& rangeHeader, qint64 total);

}  // namespace ResumableRanges
