// The command line of velmora-upload run as a process: help, version, the
// operation words, the positional count, a missing file. None of these
// reaches the cloud or sends a usage event.

#include <gtest/gtest.h>

#include "upload/upload_harness.h"

namespace {

using uploadtest::LoopbackCloud;
using uploadtest::UploadEnvironment;

const QByteArray kVersion = "Velmora Upload 14.1.2\n";
const QByteArray kNeedFile = "Please specify the input file.\n";

struct CommandCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    bool help;          // standard output is the help text
    QByteArray errors;  // standard error exactly
};

void PrintTo(const CommandCase& test, std::ostream* out) { *out << test.name; }

class CommandLineTable : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTable, PrintsAndExitsWithoutTouchingTheCloud)
{
    const CommandCase& test = GetParam();
    LoopbackCloud cloud;
    UploadEnvironment environment;
    cloud.configure(environment);
    const QString existing = uploadtest::makeMbtiles(environment.filePath("world.mbtiles"), 1000);
    QStringList arguments = test.arguments;
    arguments.replaceInStrings("EXISTING", existing);

    const uploadtest::ProgramRun run = uploadtest::runUpload(arguments, environment.environment());

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, test.exitCode);
    if (test.help) {
        EXPECT_TRUE(run.out.startsWith("Usage: ")) << run.out.toStdString();
        for (const char* item : {"-token <auth_token>", "Your Velmora Cloud service token.", "-h, --help",
                                 "-v, --version", "Command line utility for uploading tiles to Velmora Cloud",
                                 "operation", "filepath", "Path to the input file"})
            EXPECT_TRUE(run.out.contains(item)) << item;
    } else {
        EXPECT_EQ(run.out.toStdString(), "");
    }
    EXPECT_EQ(run.err.toStdString(), test.errors.toStdString());
    EXPECT_TRUE(cloud.cloud.requests().isEmpty());
    EXPECT_TRUE(cloud.bytes.requests().isEmpty());
    EXPECT_TRUE(cloud.collector.requests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Upload, CommandLineTable,
    testing::Values(
        CommandCase{"help", {"-help"}, 0, true, {}}, CommandCase{"h", {"-h"}, 0, true, {}},
        CommandCase{"version", {"-version"}, 0, false, kVersion}, CommandCase{"v", {"-v"}, 0, false, kVersion},
        CommandCase{"helpWinsOverVersion", {"-v", "-h"}, 0, true, {}},
        CommandCase{"helpWithUpload", {"-help", "upload", "EXISTING"}, 0, true, {}},
        CommandCase{"helpWithUnknownWord", {"-help", "publish"}, 0, true, {}},
        CommandCase{"versionWithUpload", {"-version", "upload", "EXISTING"}, 0, false, kVersion},
        CommandCase{"noPositional", {}, 0, true, {}},
        CommandCase{"update", {"update", "EXISTING"}, 0, true, {}}, CommandCase{"list", {"list"}, 0, true, {}},
        CommandCase{"delete", {"delete"}, 0, true, {}},
        CommandCase{"capitalUpload", {"Upload", "EXISTING"}, 1, true, {}},
        CommandCase{"unknownWord", {"publish", "EXISTING"}, 1, true, {}},
        CommandCase{"uploadWithoutFile", {"upload"}, 0, true, kNeedFile},
        CommandCase{"uploadWithTwoFiles", {"upload", "EXISTING", "EXISTING"}, 0, true, kNeedFile},
        CommandCase{"missingFile", {"upload", "no/such.mbtiles"}, 1, false,
                    "Specified input file (no/such.mbtiles) not found.\n\n"},
        CommandCase{"unknownOption", {"-force", "upload", "EXISTING"}, 1, false, "Unknown option 'force'.\n"},
        CommandCase{"tokenWithoutValue", {"upload", "EXISTING", "-token"}, 1, false,
                    "Missing value after '-token'.\n"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
