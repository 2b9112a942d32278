/*
 * Works out chunk sizes and writes and reads the range headers of a resumable upload, keeping no
 * state.
 */
#include "cloud/network/resumable_ranges.h"

#include <algorithm>

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace ResumableRanges {

qint64 chunkSize(qint64 fileSize)
{
    if (fileSize >= kLargeChunk) return kLargeChunk;
    const qint64 half = fileSize / 2;
    if (half <= kChunkUnit) return kChunkUnit;
    // Rounds up to a whole unit: a file of 1,000,000 bytes has a half of 500,000, which gives
    // 524,288, two units.
    return (half + kChunkUnit - 1) / kChunkUnit * kChunkUnit;
}

QByteArray contentRange(qint64 start, qint64 length, qint64 total)
{
    if (length <= 0) return statusQueryRange(total);
    // The last position is inclusive: 100 bytes from 262144 end at 262243.
    return "bytes " + QByteArray::number(start) + '-' + QByteArray::number(start + length - 1) + '/'
           + QByteArray::number(total);
}

QByteArray statusQueryRange(qint64 total)
{
    return "bytes */" + QByteArray::number(total);
}

std::optional<qint64> heldBytes(const QByteArray& rangeHeader, qint64 total)
{
    const QByteArray text = rangeHeader.trimmed();
    if (text.isEmpty()) return 0;
    if (!text.startsWith("bytes=0-")) return std::nullopt;
    const QByteArray lastText = text.mid(8);
    // The digits are checked first because the conversion would also accept a sign, as in "+5".
    if (lastText.isEmpty() || !std::all_of(lastText.begin(), lastText.end(), isAsciiDigit)) return std::nullopt;
    bool fits = false;
    const qint64 last = lastText.toLongLong(&fits);
    // last < total, so the count below cannot overflow.
    if (!fits || last >= total) return std::nullopt;
    return last + 1;
}

}  // namespace ResumableRanges
