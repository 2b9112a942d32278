#include "answer_inflater.h"

#include <algorithm>

#include <zlib.h>

namespace {

// Expanded at most this much at a time, so that what is produced is counted
// before more is.
constexpr qint64 kInflateStepBytes = 256 * 1024;
// The largest window; with 32 added, a zlib or a gzip wrapper is recognised.
constexpr int kWrappedWindowBits = MAX_WBITS + 32;
constexpr int kRawWindowBits = -MAX_WBITS;

QByteArray encodingName(const QByteArray& contentEncoding)
{
    return contentEncoding.trimmed().toLower();
}

}  // namespace

struct AnswerInflater::Stream {
    z_stream z{};
    bool started = false;

    explicit Stream(int windowBits) { started = inflateInit2(&z, windowBits) == Z_OK; }
    ~Stream()
    {
        if (started) inflateEnd(&z);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

bool AnswerInflater::isPlain(const QByteArray& contentEncoding)
{
    const QByteArray name = encodingName(contentEncoding);
    return name.isEmpty() || name == "identity";
}

AnswerInflater::AnswerInflater(const QByteArray& contentEncoding)
{
    const QByteArray name = encodingName(contentEncoding);
    deflate_ = name == "deflate";
    if (!deflate_ && name != "gzip" && name != "x-gzip") return;
    auto stream = std::make_unique<Stream>(kWrappedWindowBits);
    if (stream->started) stream_ = std::move(stream);
}

AnswerInflater::~AnswerInflater() = default;

// A "deflate" answer without the zlib wrapper, as some servers send it.
bool AnswerInflater::startRawDeflate()
{
    deflate_ = false;
    auto stream = std::make_unique<Stream>(kRawWindowBits);
    if (!stream->started) return false;
    stream_ = std::move(stream);
    return true;
}

AnswerInflater::Result AnswerInflater::expand(QByteArrayView compressed, QByteArray& out, qint64 limit)
{
    if (!stream_) return Result::Broken;
    taken_ += compressed.size();
    if (taken_ > compressedBound(limit)) return Result::TooLarge;
    // Pieces come from the network layer's bounded buffer, far below zlib's
    // 4 GiB a call.
    const auto input = [&compressed](z_stream& z) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        z.avail_in = static_cast<uInt>(compressed.size());
    };
    input(stream_->z);
    bool full = true;  // the last step filled its room: zlib may hold more
    while (stream_->z.avail_in > 0 || full) {
        z_stream& z = stream_->z;
        if (ended_) {
            if (z.avail_in == 0) break;
            // Another gzip member follows the one that ended.
            if (inflateReset(&z) != Z_OK) return Result::Broken;
            ended_ = false;
        }
        const qint64 room = limit + 1 - out.size();  // one byte past the limit shows the excess
        if (room <= 0) return Result::TooLarge;
        const qsizetype before = out.size();
        const auto step = static_cast<qsizetype>(std::min(room, kInflateStepBytes));
        out.resize(before + step);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = static_cast<uInt>(step);
        const int code = inflate(&z, Z_NO_FLUSH);
        out.resize(before + step - static_cast<qsizetype>(z.avail_out));
        if (out.size() > limit) return Result::TooLarge;
        if (code == Z_DATA_ERROR && deflate_ && z.total_out == 0 && z.total_in <= uLong(compressed.size())) {
            if (!startRawDeflate()) return Result::Broken;
            input(stream_->z);
            continue;
        }
        if (code == Z_STREAM_END)
            ended_ = true;
        else if (code != Z_OK && code != Z_BUF_ERROR)
            return Result::Broken;
        full = z.avail_out == 0;
        if (code == Z_BUF_ERROR && !full) break;  // nothing more can come of this input
    }
    return Result::Expanded;
}
