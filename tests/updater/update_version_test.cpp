#include <gtest/gtest.h>

#include "support/updater_fixtures.h"
#include "update_version.h"

namespace {

TEST(UpdateVersion, PlainVersionTextsAreAcceptedAndAnythingThatCouldNameAnotherFolderIsNot)
{
    for (const char* version : {"14.2.0", "14.2.0.3512", "15.0rc1", "1.0 beta 2", "2.0-1+deb12_u3", "7"})
        EXPECT_TRUE(updateversion::isAcceptable(QString::fromUtf8(version))) << version;
    for (const char* version : {"", "../../x", "..", "1..2", "v1.0", " 1.0", "1/2", "1\\2", "1.0\n", "1.0\t2", "1:0",
                                "1.0é", "1.0;rm"})
        EXPECT_FALSE(updateversion::isAcceptable(QString::fromUtf8(version))) << version;
}

}  // namespace
