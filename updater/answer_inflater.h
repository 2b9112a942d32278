#pragma once
// Expands an answer that a server sent compressed, as its Content-Encoding
// says ("gzip", "x-gzip" or "deflate", with or without the zlib wrapper),
// piece by piece as the compressed bytes arrive. The bytes are counted as
// they are produced and never beyond the room given: an answer that would
// expand without end stops one byte past its bound, having cost no more
// memory than a plain answer of that size, and is expanded once only. The
// compressed bytes are counted too, against what the bound's bytes may take
// compressed at worst: an answer that never expands (gzip members without
// content, one after the other without end) stops there.

#include <memory>

#include <QByteArray>
#include <QByteArrayView>

class AnswerInflater {
public:
    enum class Result { Expanded, TooLarge, Broken };

    // Whether an answer with this Content-Encoding comes as it is (none, or
    // "identity").
    static bool isPlain(const QByteArray& contentEncoding);

    // An inflater for the encoding named; not valid for an encoding it does
    // not know.
    explicit AnswerInflater(const QByteArray& contentEncoding);
    ~AnswerInflater();
    AnswerInflater(const AnswerInflater&) = delete;
    AnswerInflater& operator=(const AnswerInflater&) = delete;

    bool isValid() const { return stream_ != nullptr; }
    // The most bytes that `expanded` bytes may take compressed: stored
    // blocks, or literals coded at up to 9 bits each, and room for the
    // wrappers, member headers and flush marks of a sane server.
    static constexpr qint64 compressedBound(qint64 expanded) { return expanded + expanded / 8 + 64 * 1024; }

    // Expands all of `compressed` onto the end of `out`. TooLarge as soon as
    // `out` would hold more than `limit` bytes (it then holds one more), or
    // when more than `compressedBound(limit)` compressed bytes have come in
    // all (nothing of that piece is expanded); Broken when the data cannot
    // be decompressed.
    Result expand(QByteArrayView compressed, QByteArray& out, qint64 limit);
    // Whether the compressed data has come to its end.
    bool isComplete() const { return ended_; }

private:
    struct Stream;

    bool startRawDeflate();

    std::unique_ptr<Stream> stream_;
    bool deflate_ = false;  // the encoding says "deflate": it may lack its wrapper
    bool ended_ = false;
    qint64 taken_ = 0;  // compressed bytes given so far
};
