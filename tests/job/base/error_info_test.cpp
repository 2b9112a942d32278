/*
 * Checks the texts that error domains and codes produce, and how an ErrorInfo record behaves when
 * it is set, swapped, cleared or null. The catalogue tests mostly go through messageFor, which
 * fills a new record and returns its text. They cover listed codes, the defaults of single domains
 * and the final text for the remaining codes, while the record tests call the functions directly.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "job/base/error_info.h"

namespace {

// Returns a string rather than the pointer from errorMessage, because the record holding the
// message ends with this call.
std::string messageFor(int domain, int code, auto... args)
{
    ErrorInfo record;
    setError(&record, domain, code, args...);
    EXPECT_TRUE(hasError(&record));
    EXPECT_EQ(record.domain, domain);
    EXPECT_EQ(record.code, code);
    return errorMessage(&record);
}

TEST(ErrorCatalogue, FormatsCatalogueTextsWithArguments)
{
    EXPECT_EQ(messageFor(9, 0), "No inputs");
    EXPECT_EQ(messageFor(1, 6, "a.tif"), "a.tif: Error accessing file.");
    EXPECT_EQ(messageFor(2, 0, "-zoom"), "Invalid -zoom.");
    // Four arguments fill one text in order: the option, the preset, then 0 and 4 as the range
    // "(0-4)".
    EXPECT_EQ(messageFor(2, 26, "-preset", "uk_osgb", 0, 4),
              "Invalid -preset, missing zooms group for uk_osgb preset (0-4)");
    EXPECT_EQ(messageFor(3, 1, std::string("x.bin")),
              "File can't be opened:\nx.bin\nPlease make sure you are trying to open a supported file format.");
    EXPECT_EQ(messageFor(4, 5, "p.tif"), "p.tif: Palleted alpha band");
    EXPECT_EQ(messageFor(5, 0), "Velmora Engine support vector rendering only with GDAL 2.3+");
    // The number is printed with four decimals, so 1.5 becomes 1.5000.
    EXPECT_EQ(messageFor(12, 19, 1.5), "Cannot use scale 1.5000 from Master MBTiles!");
    EXPECT_EQ(messageFor(13, 3, 300, 8, 256), "Watermark image width is 300 px. Use width between 8 and 256 px.");
    EXPECT_EQ(messageFor(15, 45, "m.mbtiles"),
              "MBTiles file 'm.mbtiles' is malformed. Missing bounds property in metadata!");
    EXPECT_EQ(messageFor(16, 1, "top.tif"), "top.tif: Error creating directory for TopTile.");
}

TEST(ErrorCatalogue, DomainDefaultsCarryNumbersAndHelpSentence)
{
    // Taken from the program rather than spelled out, so the expected texts follow whatever
    // contact details are configured.
    const std::string help = helpSentence();
    // The brackets hold domain and code. Domain 2 has texts for codes such as 0 and 26, but 21
    // falls to the domain's default.
    EXPECT_EQ(messageFor(2, 21), "Error parsing options [2 21]. " + help);
    EXPECT_EQ(messageFor(7, 17), "Unspecified error while communicating with the cloud service [7 17]. " + help);
    EXPECT_EQ(messageFor(5, 6), "Error handling the vector input file [5 6]. " + help);
    EXPECT_EQ(messageFor(10, 99), "An internal error has occured [10 99]. " + help);
    EXPECT_EQ(messageFor(8, 42), "Unspecified georeference error [8 42]. " + help);
    // Domain-default arguments are ignored: the default holds no conversion any more.
    EXPECT_EQ(messageFor(3, 77, "ignored"), "Error handling the input file [3 77]. " + help);
}

TEST(ErrorCatalogue, WmtsDefaultHasNoBlankBeforePlease)
{
    const std::string text = messageFor(6, 20);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this. The address after it is left out of the comparison.
    EXPECT_EQ(text.rfind("WMTS processing unknown error [6 20].Please contact support at ", 0), 0u);
    EXPECT_NE(text.find(" for more info."), std::string::npos);
}

TEST(ErrorCatalogue, UnlistedCodesFallToTheFinalText)
{
    // Domains 9, 13, 1 and 16 do have listed codes, yet their other codes get the final text
    // instead of a domain default. Only the first pair names its type; the rest take it from
    // there.
    for (auto [domain, code] : {std::pair{9, 10}, {13, 5}, {1, 2}, {14, 0}, {16, 7}}) {
        const std::string text = messageFor(domain, code);
        const std::string head = "Unknown error occured [" + std::to_string(domain) + " " +
                                 std::to_string(code) + "]. Contact support at ";
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(" for more info.")) << text;
    }
}

TEST(ErrorCatalogue, DefaultsAreSafeToUseAsFormats)
{
    // Whatever the configured addresses hold, a default never contains a
    // lone '%' that a second formatting pass would read as a conversion.
    for (int domain : {2, 6, 9}) {
        // Domains 2 and 6 have defaults of their own and 9 uses the final text, so both kinds are
        // scanned.
        const std::string format = errorFormat(domain, 500);
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') continue;
            // A '%' as the last character has no partner and stops the test here, before the next
            // one is read.
            ASSERT_LT(i + 1, format.size());
            EXPECT_EQ(format[i + 1], '%');
            // Steps over the second half of the pair; otherwise it would be taken for the start of
            // a new one, and a correct "%%" would fail.
            ++i;
        }
    }
}

TEST(ErrorRecord, NullRecordsAreHarmless)
{
    setError(nullptr, 2, 0, "-o");
    clearError(nullptr);
    EXPECT_FALSE(hasError(nullptr));
    EXPECT_EQ(errorMessage(nullptr), nullptr);
    ErrorInfo record;
    // A domain written by hand does not make the record count as holding an error.
    record.domain = 4;
    EXPECT_FALSE(hasError(&record));
}

TEST(ErrorRecord, ClearEmptiesAndSwapExchanges)
{
    ErrorInfo worker, job;
    initError(&worker);
    initError(&job);
    setError(&worker, 9, 0);
    setError(&job, 2, 3);
    // Message and numbers move together: job now holds 9 and 0 with "No inputs", and worker holds
    // the text for 2 and 3.
    swapError(&worker, &job);
    EXPECT_STREQ(errorMessage(&job), "No inputs");
    EXPECT_EQ(job.domain, 9);
    EXPECT_STREQ(errorMessage(&worker), "Output not specified. Use -o output.");
    clearError(&job);
    EXPECT_FALSE(hasError(&job));
    EXPECT_EQ(job.domain, 0);
    // An emptied record has code -1, since 0 is a real code, as in "No inputs".
    EXPECT_EQ(job.code, -1);
}

TEST(ErrorRecord, SystemMessageFollowsTheCatalogueText)
{
    ErrorInfo record;
    // The failed open leaves ENOENT in errno, where the system part of the message comes from. A
    // call added before setErrorWithSystemMessage that changes errno would break the match.
    FILE* missing = std::fopen("/nonexistent-velmora/none.txt", "rb");
    ASSERT_EQ(missing, nullptr);
    const std::string expected = std::string("/nonexistent-velmora/none.txt: Error accessing file. ") +
                                 std::strerror(ENOENT);
    setErrorWithSystemMessage(&record, 1, 6, "/nonexistent-velmora/none.txt");
    // One side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(errorMessage(&record), expected);
}

}  // namespace
