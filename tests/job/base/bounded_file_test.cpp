// A file read whole within a bound is taken whole or refused: the size told
// before the read is no promise, so bytes that go on past the bound while it
// is read refuse the file rather than being cut off at the bound.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "job/base/bounded_file.h"
#include "testkit/fixtures.h"

namespace {

constexpr FileBound kSmallBound{64, 14};

TEST(BoundedFile, BytesPastTheBoundRefuseTheFileHoweverSmallItWasTold)
{
    fixtures::TempFolder folder;
    const std::string atBound = folder.file("at.txt"), pastBound = folder.file("past.txt");
    std::ofstream(atBound) << std::string(kSmallBound.maxBytes, 'a');
    std::ofstream(pastBound) << std::string(kSmallBound.maxBytes + 1, 'b');
    // The kernel's status text of this process is told as a regular file of
    // no bytes, and holds far more than 64 of them: a file that grows past
    // the bound once the read has begun.
    const std::string grows = "/proc/self/status";
    // So is the page map of this process, which holds eight bytes for each
    // page of its address space: far more than a bound of a whole number of
    // the read's blocks (64 KiB, or any block up to 1 MiB), where a read that
    // stops once it has the bound's bytes takes the file cut at exactly it.
    const std::string growsFar = "/proc/self/pagemap";
    const struct {
        const char* what;
        std::string path;
        FileBound bound;
        std::string start;  // empty: refused as too large
    } cases[] = {
        {"a file of the bound's size", atBound, kSmallBound, std::string(kSmallBound.maxBytes, 'a')},
        {"a file one byte past the bound", pastBound, kSmallBound, ""},
        {"a file growing past the bound while it is read", grows, kSmallBound, ""},
        {"a file growing within the bound while it is read", grows, {1024 * 1024, 14}, "Name:"},
        {"a file growing past a bound of one 64 KiB block", growsFar, {64 * 1024, 14}, ""},
        {"a file growing past a bound of 1 MiB", growsFar, {1024 * 1024, 14}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "untouched";
        ErrorInfo error;
        const int result = readBoundedFile(c.path, c.bound, &text, &error);
        if (c.start.empty()) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error.domain, 1);
            EXPECT_EQ(error.code, 14);
            EXPECT_TRUE(text == "untouched") << text.size() << " bytes taken";
            continue;
        }
        ASSERT_EQ(result, 0) << errorMessage(&error);
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 80);
        EXPECT_LE(text.size(), c.bound.maxBytes);
    }
}

}  // namespace
