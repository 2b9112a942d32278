#pragma once
// A job over GeoTIFFs written into a temporary folder, with the output
// folder "out" made beside them, for the tile-output tests.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace render_testing {

inline const std::vector<double> kMercatorWorld{-180, -85.0511287798066, 180, 85.0511287798066};

class JobOnRasters {
public:
    JobOnRasters() : output(folder.file("out"))
    {
        ::mkdir(output.c_str(), 0755);
        job.setOutputPath(output);
    }

    Input* add(const std::vector<double>& bounds = kMercatorWorld, int size = 256)
    {
        const std::string name = "input" + std::to_string(job.inputCount()) + ".tif";
        const std::string path = fixtures::writeRaster(folder.file(name), size, size, 3, GDT_Byte, 90, bounds);
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }

    bool prepare()
    {
        const bool prepared = job.prepare(&error) == 0;
        EXPECT_TRUE(prepared) << errorMessage(&error);
        return prepared;
    }

    std::string outputFile(const std::string& relative) const { return output + "/" + relative; }

    fixtures::TempFolder folder;
    std::string output;
    TilingJob job;
    ErrorInfo error;
};

// Parses the command line as the console does, prepares the job and runs it.
// 0, or -1 with the error filled.
inline int parseAndRun(TilingJob& job, const std::vector<std::string>& arguments, ErrorInfo* error)
{
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    clearError(error);
    if (parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), error) != 0) return -1;
    if (job.prepare(error) != 0) return -1;
    return job.run(error);
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file under the folder, as paths relative to it, sorted.
inline std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every regular file under the folder, relative to it, with its bytes.
inline std::map<std::string, std::string> treeOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : filesUnder(folder)) files[name] = readText(folder + "/" + name);
    return files;
}

}  // namespace render_testing
