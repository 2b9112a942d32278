// The user texts of failed cloud requests, in the graphical program's and
// the console uploader's forms.

#include <gtest/gtest.h>

#include "cloud/network/cloud_error_texts.h"

namespace {

// Checks the step from a failed request to what the user reads. errorList() takes the messages out
// of an answer, depending on its status and on the graphical or console form, and texts() turns
// them into user texts. When no message comes out, the text with the status number stands in.
const QString kSupport = QStringLiteral("https://support.example");
const QString kTileSize =
    QStringLiteral("Tile size not supported by Velmora Cloud, it supports 256x256 or 512x512, or use Retina scale 2.0");

QString unknown(int status)
{
    return QStringLiteral("Unknown error #%1 occurred during upload. Contact our support at https://support.example.")
        .arg(status);
}

// One answer and the texts expected for it; console picks the form, and the name is printed when
// the comparison fails.
struct TextCase {
    const char* name;
    bool console;
    int status;
    QByteArray body;
    QStringList texts;
};

TEST(CloudErrorTexts, MapsTheErrorListOfTheAnswersThatCarryOne)
{
    // The middle entry has no message and is skipped, so three entries give two texts: the first
    // translated, "quota" passed on unchanged.
    const QByteArray twoErrors =
        R"({"errors":[{"message":"invalid tile size"},{"code":7},{"message":"quota"}]})";
    const QByteArray unauthorized = R"({"errors":[{"message":"Unauthorized"}]})";
    const QByteArray srs = R"({"errors":[{"message":"invalid SRS authority"}]})";
    const TextCase cases[] = {
        {"400 list, in order", false, 400, twoErrors, {kTileSize, "quota"}},
        {"403 list", false, 403, srs, {"Pixels (rasterized) GeoPackage not supported by Velmora Cloud"}},
        {"410 without list", false, 410, "{}", {unknown(410)}},
        {"401 list not read", false, 401, unauthorized, {unknown(401)}},
        {"401 list read by the console", true, 401, unauthorized,
         {"Unauthorized. Please check your authorization credentials"}},
        {"Unauthorized as is in the program", false, 400, unauthorized, {"Unauthorized"}},
        {"404 never read", true, 404, twoErrors, {unknown(404)}},
        {"no answer", true, 0, {}, {unknown(0)}},
        {"not JSON", false, 400, "<html>", {unknown(400)}},
    };
    for (const TextCase& test : cases) {
        const CloudErrorTexts texts =
            test.console ? CloudErrorTexts::console(kSupport) : CloudErrorTexts::graphical(kSupport);
        // For the console's 401 the list is read and translated; for the program's 401 it stays
        // empty and the numbered text appears.
        EXPECT_EQ(texts.texts(test.status, texts.errorList(test.status, test.body)), test.texts) << test.name;
    }
}

TEST(CloudErrorTexts, UnreachableCloudGetsTheConnectionText)
{
    const CloudErrorTexts texts = CloudErrorTexts::graphical(kSupport);
    // The last argument marks the cloud as unreachable, which replaces the numbered text for
    // status 0.
    EXPECT_EQ(texts.texts(0, {}, true),
              QStringList{"Couldn't connect to Velmora Cloud server. Please check your internet connection.\n"
                          "If the issue persists, contact our support at https://support.example."});
    // Each text ends with a line break, the last one included.
    EXPECT_EQ(consoleErrorMessage({kTileSize, "quota"}), kTileSize + "\nquota\n");
    EXPECT_EQ(transferFailedText("gone"), "File upload failed:\ngone");
}

}  // namespace
