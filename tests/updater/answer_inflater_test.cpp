#include <gtest/gtest.h>

#include "answer_inflater.h"
#include "support/updater_fixtures.h"

namespace {

struct InflateCase {
    const char* name;
    QByteArray expanded;  // what the compressed stream holds
    qsizetype pieceSize;  // the stream is fed in pieces of this size
    qint64 limit;
    AnswerInflater::Result result;
};

TEST(AnswerInflater, ExpandsPieceByPieceAndNeverPastItsBound)
{
    constexpr qint64 bound = 1 << 20;
    // A bomb: 64 MiB of zeros in about 64 KiB.
    const QByteArray zeros(64 << 20, '\0');
    QByteArray archive(3 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>((i * 7919) % 251);
    const InflateCase cases[] = {
        {"bomb in one piece", zeros, 1 << 30, bound, AnswerInflater::Result::TooLarge},
        {"bomb in small pieces", zeros, 1000, bound, AnswerInflater::Result::TooLarge},
        {"archive byte by byte", archive, 1, archive.size(), AnswerInflater::Result::Expanded},
        {"archive one byte past its bound", archive, 4096, archive.size() - 1, AnswerInflater::Result::TooLarge},
    };
    for (const InflateCase& c : cases) {
        const QByteArray stream = updatertest::compressed(c.expanded, 31);
        AnswerInflater inflater("gzip");
        QByteArray out;
        AnswerInflater::Result result = AnswerInflater::Result::Expanded;
        for (qsizetype at = 0; at < stream.size() && result == AnswerInflater::Result::Expanded; at += c.pieceSize)
            result = inflater.expand(QByteArrayView(stream).sliced(at, std::min(c.pieceSize, stream.size() - at)), out,
                                     c.limit);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result == AnswerInflater::Result::TooLarge) {
            EXPECT_EQ(out.size(), c.limit + 1) << c.name << ": the bytes made are counted as they are made";
            EXPECT_EQ(out, c.expanded.first(c.limit + 1)) << c.name;
        } else {
            EXPECT_TRUE(inflater.isComplete()) << c.name;
            EXPECT_EQ(out, c.expanded) << c.name;
        }
    }
}

}  // namespace
