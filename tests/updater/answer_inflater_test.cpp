#include <gtest/gtest.h>

#include "answer_inflater.h"
#include "support/updater_fixtures.h"

namespace {

struct InflateCase {
    const char* name;
    QByteArray stream;    // compressed
    qsizetype pieceSize;  // the stream is fed in pieces of this size
    qint64 limit;
    AnswerInflater::Result result;
    QByteArray out;  // what is held at the end
};

TEST(AnswerInflater, ExpandsPieceByPieceAndNeverPastItsBound)
{
    constexpr qint64 bound = 1 << 20;
    // A bomb: 64 MiB of zeros in about 64 KiB.
    const QByteArray zeros(64 << 20, '\0');
    const QByteArray archive = updatertest::patterned(3 << 20);
    const QByteArray archiveGzip = updatertest::compressed(archive, 31);
    // Two gzip members, as a server that compresses piece by piece sends them.
    const QByteArray twoMembers = updatertest::compressed(archive.first(1 << 20), 31) +
                                  updatertest::compressed(archive.sliced(1 << 20), 31);
    // Members without content (20 bytes each) past what the bound's bytes
    // may take compressed: nothing ever expands.
    const QByteArray emptyMember = updatertest::compressed({}, 31);
    const QByteArray emptyMembers = emptyMember.repeated(AnswerInflater::compressedBound(bound) / emptyMember.size() + 1);
    const InflateCase cases[] = {
        {"bomb in one piece", updatertest::compressed(zeros, 31), 1 << 30, bound, AnswerInflater::Result::TooLarge,
         zeros.first(bound + 1)},
        {"bomb in small pieces", updatertest::compressed(zeros, 31), 1000, bound, AnswerInflater::Result::TooLarge,
         zeros.first(bound + 1)},
        {"archive byte by byte", archiveGzip, 1, archive.size(), AnswerInflater::Result::Expanded, archive},
        {"archive one byte past its bound", archiveGzip, 4096, archive.size() - 1, AnswerInflater::Result::TooLarge,
         archive},
        {"archive in two members", twoMembers, 4096, archive.size(), AnswerInflater::Result::Expanded, archive},
        {"archive in two members, in one piece", twoMembers, 1 << 30, archive.size(),
         AnswerInflater::Result::Expanded, archive},
        {"empty members past the compressed bound", emptyMembers, 64 * 1024, bound,
         AnswerInflater::Result::TooLarge, {}},
    };
    for (const InflateCase& c : cases) {
        ASSERT_FALSE(c.stream.isEmpty()) << c.name;
        AnswerInflater inflater("gzip");
        QByteArray out;
        AnswerInflater::Result result = AnswerInflater::Result::Expanded;
        for (qsizetype at = 0; at < c.stream.size() && result == AnswerInflater::Result::Expanded; at += c.pieceSize)
            result = inflater.expand(QByteArrayView(c.stream).sliced(at, std::min(c.pieceSize, c.stream.size() - at)),
                                     out, c.limit);
        EXPECT_EQ(result, c.result) << c.name;
        // The bytes made are counted as they are made.
        EXPECT_EQ(out, c.out) << c.name << ": " << out.size() << " bytes held";
        if (c.result == AnswerInflater::Result::Expanded) {
            EXPECT_TRUE(inflater.isComplete()) << c.name;
        }
    }
}

}  // namespace
