#pragma once
// What the console merger prints besides its errors: the usage text and the
// progress lines of a merge.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The usage text, line by line.
void printMergerUsage(FILE* out = stdout);

// The line of a merge stopped by Ctrl-C or SIGTERM: which of the details,
// the first `committed` of them, the base holds.
void printMergeCancellation(const std::string& base, const std::vector<std::string>& details, int committed,
                            FILE* out = stderr);

// The progress printer of one merge. The stage it is given is the detail
// number while details are merged (then one more while gaps are filled);
// each new stage starts a new line, rewritten in place after a carriage
// return.
class MergerProgressPrinter {
public:
    explicit MergerProgressPrinter(FILE* out = stdout) : out_(out) {}

    // "\rMerging %2d       %3d %% %c ": the stage, the truncated percentage
    // and a spinner that turns while the percentage is below 100.
    void printMergerProgress(int stage, double done, double total);

private:
    FILE* out_;
    std::optional<int> previousStage_;
    unsigned spinnerPosition_ = 0;
};
