/*
 * Pins down how ArgumentCursor walks a list of command-line arguments. A reader such as nextInt
 * returns 1, stores the value and moves one argument on, or returns 0 and leaves both the position
 * and the caller's variable as they were. The first three tests run tables of accepted and refused
 * texts, with a new OneArgument for each text. The last two walk a single cursor over several
 * arguments to check match and the behaviour at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/options/argument_cursor.h"

namespace {

// A cursor over {text, "next"}: a refusal must leave it on text.
struct OneArgument {
    // Declared before cursor because members are initialised in declaration order: the cursor has
    // to be built over a vector that is already filled.
    std::vector<std::string> arguments;
    ArgumentCursor cursor;
    explicit OneArgument(const std::string& text) : arguments{text, "next"}, cursor(arguments) {}
};

TEST(ArgumentCursor, NextIntAcceptsWholeBase10IntegersOnly)
{
    // An empty argument reads as 0 and is still consumed. The lowest int is written as a
    // subtraction because 2147483648 does not fit a 32-bit int.
    const struct {
        const char* text;
        int value;
    } accepted[] = {{"7", 7},   {"+7", 7}, {" 7", 7}, {"-12", -12}, {"", 0},
                    {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"007", 7}};
    for (const auto& c : accepted) {
        OneArgument one(c.text);
        int value = -99;
        EXPECT_EQ(one.cursor.nextInt(&value), 1) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(one.cursor.index(), 1);
    }
    // A space is tolerated before a number but not after it. 2147483648 and -2147483649 lie one
    // step outside the int range and must be refused, not wrapped or clamped.
    for (const char* text : {"12x", "99999999999", "2147483648", "-2147483649", "1.5", "7 ", "abc", "0x10", "-"}) {
        OneArgument one(text);
        int value = -99;
        EXPECT_EQ(one.cursor.nextInt(&value), 0) << '"' << text << '"';
        EXPECT_EQ(value, -99) << text;
        EXPECT_EQ(one.cursor.index(), 0) << text;
        EXPECT_STREQ(one.cursor.current(), text);
    }
}

TEST(ArgumentCursor, NextDoubleAcceptsWholeFiniteNumbersOnly)
{
    const struct {
        const char* text;
        double value;
    } accepted[] = {{"1.5", 1.5}, {"-2e3", -2000}, {" 3", 3}, {"+0.25", 0.25}, {"", 0}, {"7", 7}};
    for (const auto& c : accepted) {
        OneArgument one(c.text);
        double value = -99;
        EXPECT_EQ(one.cursor.nextDouble(&value), 1) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(one.cursor.index(), 1);
    }
    // 1e999 overflows a double, while inf and nan are spellings that strtod accepts, so a
    // successful conversion alone is not enough to take the argument.
    for (const char* text : {"1.5x", "1e999", "-1e999", "abc", "1,5", "2 ", "inf", "-Infinity", "nan", "NAN(1)"}) {
        OneArgument one(text);
        double value = -99;
        EXPECT_EQ(one.cursor.nextDouble(&value), 0) << '"' << text << '"';
        EXPECT_EQ(value, -99) << text;
        EXPECT_EQ(one.cursor.index(), 0) << text;
    }
}

TEST(ArgumentCursor, NextTileAddressNeedsExactlyThreeIntegers)
{
    // Empty pieces between slashes are skipped, so 3//2/5 still gives 3, 2 and 5.
    const struct {
        const char* text;
        int z, x, y;
    } accepted[] = {{"3/2/5", 3, 2, 5}, {"3//2/5", 3, 2, 5}, {"/3/2/5/", 3, 2, 5}, {"12/-1/+4", 12, -1, 4}};
    for (const auto& c : accepted) {
        OneArgument one(c.text);
        int z = -9, x = -9, y = -9;
        EXPECT_EQ(one.cursor.nextTileAddress(&z, &x, &y), 1) << c.text;
        EXPECT_EQ(z, c.z);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(one.cursor.index(), 1);
        EXPECT_EQ(one.arguments[0], c.text) << "the argument text must stay whole";
    }
    // An empty text is refused here, although nextInt reads one as 0. 3/2/5x fails only at its
    // third piece, so z may not be stored before the later pieces have parsed.
    for (const char* text : {"3/2", "3/2/5/1", "3/a/5", "3/2/5x", "3/2/99999999999", "", "//"}) {
        OneArgument one(text);
        int z = -9, x = -9, y = -9;
        EXPECT_EQ(one.cursor.nextTileAddress(&z, &x, &y), 0) << text;
        EXPECT_EQ(z, -9);
        EXPECT_EQ(one.cursor.index(), 0) << text;
        EXPECT_EQ(one.arguments[0], text);
    }
}

TEST(ArgumentCursor, MatchIsExactAndCaseSensitive)
{
    const std::vector<std::string> arguments{"-P2", "-p", "-P"};
    ArgumentCursor cursor(arguments);
    EXPECT_EQ(cursor.match("-P"), 0);  // the text -P2 is not -P
    // A null target consumes the argument without storing it.
    EXPECT_EQ(cursor.nextString(nullptr), 1);
    EXPECT_EQ(cursor.match("-P"), 0);  // nor is -p
    EXPECT_EQ(cursor.index(), 1);
    EXPECT_EQ(cursor.nextString(nullptr), 1);
    EXPECT_EQ(cursor.match("-P"), 1);
    EXPECT_TRUE(cursor.atEnd());
    EXPECT_EQ(cursor.match("-P"), 0);
}

TEST(ArgumentCursor, ReadersRefuseAtTheEnd)
{
    // The count passed below is 2, so the third string must stay out of reach.
    const char* argv[] = {"-o", "out.mbtiles", "not counted"};
    ArgumentCursor cursor(2, argv);
    EXPECT_EQ(cursor.count(), 2);
    std::string text;
    ASSERT_EQ(cursor.nextString(&text), 1);
    EXPECT_EQ(text, "-o");
    EXPECT_STREQ(cursor.current(), "out.mbtiles");
    ASSERT_EQ(cursor.nextString(&text), 1);
    EXPECT_EQ(text, "out.mbtiles");
    EXPECT_TRUE(cursor.atEnd());
    EXPECT_EQ(cursor.current(), nullptr);
    int number = 5;
    double real = 5;
    int z = 0, x = 0, y = 0;
    EXPECT_EQ(cursor.nextString(&text), 0);
    EXPECT_EQ(cursor.nextInt(&number), 0);
    EXPECT_EQ(cursor.nextDouble(&real), 0);
    EXPECT_EQ(cursor.nextTileAddress(&z, &x, &y), 0);
    EXPECT_EQ(cursor.index(), 2);
    EXPECT_EQ(text, "out.mbtiles");
    EXPECT_EQ(number, 5);
}

}  // namespace
