#include <gtest/gtest.h>

#include "support/updates/version_comparator.h"

namespace {

struct Comparison {
    const char* first;
    const char* second;
    int expected;
};

TEST(VersionComparator, OrdersVersionTexts)
{
    const Comparison cases[] = {
        {"1.10", "1.9", 1},           // numbers by value
        {"1.0", "1.0.1", -1},         // an extra separator: the longer is newer
        {"1.0", "1.0b1", 1},          // an extra word marks a pre-release
        {"2.0rc1", "2.0", -1},
        {"1.0a", "1.0b", -1},
        {"1.0B", "1.0a", -1},         // upper case before lower case
        {"1.0", "1-0", 0},            // separators are interchangeable
        {"1.0", "1 0", 0},
        {"1.5", "1.a", 1},            // a number beats a string
        {"1..2", "1.2", -1},          // a separator loses to a number
        {"14.1.2", "14.1.2.0", -1},
        {"14.1.2", "v14.1.3", 1},     // a leading letter makes the text older
        {"", "1", -1},
        {"", "a", 1},
        {"01", "1", 0},
        {"14.1.2", "14.1.2", 0},
        {"14.1.2", "14.1.3", -1},
        // Digit runs past the largest 32-bit value count as that value.
        {"1.999999999999", "1.2147483647", 0},
        {"1.999999999999", "1.2147483646", 1},
        {"2147483648", "999999999999", 0},
    };
    for (const Comparison& c : cases) {
        EXPECT_EQ(VersionComparator::compare(c.first, c.second), c.expected) << c.first << " vs " << c.second;
        EXPECT_EQ(VersionComparator::compare(c.second, c.first), -c.expected) << c.second << " vs " << c.first;
    }
}

TEST(VersionComparator, SplitsIntoRunsAndSingleSeparators)
{
    EXPECT_EQ(VersionComparator::splitVersion("1.0b12"), (QList<QByteArray>{"1", ".", "0", "b", "12"}));
    EXPECT_EQ(VersionComparator::splitVersion("1..2"), (QList<QByteArray>{"1", ".", ".", "2"}));
    EXPECT_EQ(VersionComparator::splitVersion("1.0 beta 2"),
              (QList<QByteArray>{"1", ".", "0", " ", "beta", " ", "2"}));
    EXPECT_TRUE(VersionComparator::splitVersion("").isEmpty());
    EXPECT_EQ(VersionComparator::characterClass("."), VersionComparator::Separator);
    EXPECT_EQ(VersionComparator::characterClass("\xc3\xa9"), VersionComparator::String);
}

}  // namespace
