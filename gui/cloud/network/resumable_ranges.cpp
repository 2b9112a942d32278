#include "cloud/network/resumable_ranges.h"

#include <QList>

namespace ResumableRanges {

qint64 chunkSize(qint64 fileSize)
{
    if (fileSize >= kLargeChunk) return kLargeChunk;
    const qint64 half = fileSize / 2;
    if (half <= kChunkUnit) return kChunkUnit;
    return (half + kChunkUnit - 1) / kChunkUnit * kChunkUnit;
}

QByteArray contentRange(qint64 start, qint64 length, qint64 total)
{
    if (length <= 0) return statusQueryRange(total);
    return "bytes " + QByteArray::number(start) + '-' + QByteArray::number(start + length - 1) + '/'
           + QByteArray::number(total);
}

QByteArray statusQueryRange(qint64 total)
{
    return "bytes */" + QByteArray::number(total);
}

std::optional<qint64> heldBytes(const QByteArray& rangeHeader)
{
    const QByteArray text = rangeHeader.trimmed();
    if (text.isEmpty()) return 0;
    if (!text.startsWith("bytes=")) return std::nullopt;
    const QList<QByteArray> bounds = text.mid(6).split('-');
    if (bounds.size() != 2) return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = bounds[0].toLongLong(&firstOk);
    const qint64 last = bounds[1].toLongLong(&lastOk);
    if (!firstOk || !lastOk || first != 0 || last < 0) return std::nullopt;
    return last + 1;
}

}  // namespace ResumableRanges
