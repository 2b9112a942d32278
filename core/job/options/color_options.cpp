// Colour-correction options of the job and of one input.

#include "job/inputs/input.h"
#include "job/options/option_parser.h"
#include "job/tiling_job.h"

namespace {

// Where the values of one colour option go.
struct ColorTarget {
    TilingJob& job;
    // Null when the option applies to the whole job; the values then go to the job's setter.
    Input* input;
    // When false, the values are still read and must be numbers, but no setter is called.
    bool apply;
};

// Stops at the first argument that is no number. The numbers before it stay consumed, so 1.2 0.9 x
// leaves the cursor at x, and the caller has to treat 0 as an error.
int readNumbers(ArgumentCursor& cursor, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!cursor.nextDouble(&values[i])) return 0;
    }
    return 1;
}

// Reads `count` numbers and hands them to the job's or the input's setter.
template <class JobSetter, class InputSetter>
int applyColorOption(ArgumentCursor& cursor, const ColorTarget& target, int count, const char* valuesWord,
                     JobSetter setOnJob, InputSetter setOnInput, ErrorInfo* error)
{
    // Three is the largest count in use, for gamma; an option with more values needs a larger
    // array.
    double values[3] = {};
    if (!readNumbers(cursor, values, count)) {
        setError(error, 2, 0, valuesWord);
        return -1;
    }
    if (!target.apply) return 1;
    if (!target.input) {
        if (setOnJob(values) != 0) {
            setError(error, 2, 0, valuesWord);
            return -1;
        }
        return 1;
    }
    // Unlike a refusal by the job, this message also names the input's path.
    if (setOnInput(values) != 0) {
        setError(error, 2, 1, target.input->path(), valuesWord);
        return -1;
    }
    return 1;
}

}  // namespace

// Returns 1 when an option was consumed, 0 with the cursor unmoved when the current word is no
// colour option, and -1 with the error filled.
int parseColorOptions(ArgumentCursor& cursor, TilingJob& job, Input* input, int apply, ErrorInfo* error)
{
    const ColorTarget target{job, input, apply != 0};
    if (cursor.match("-color_gamma") || cursor.match("-gamma")) {
        // The second lambda uses input without a test: applyColorOption calls it only when input
        // is not null.
        return applyColorOption(
            cursor, target, 3, "-color_gamma values",
            [&](const double* v) { return job.setColorGamma({v[0], v[1], v[2]}); },
            [&](const double* v) { return input->setColorGamma({v[0], v[1], v[2]}); }, error);
    }
    if (cursor.match("-color_contrast") || cursor.match("-contrast")) {
        return applyColorOption(
            cursor, target, 2, "-color_contrast values",
            [&](const double* v) { return job.setColorContrast({v[0], v[1]}); },
            [&](const double* v) { return input->setColorContrast({v[0], v[1]}); }, error);
    }
    if (cursor.match("-color_saturation") || cursor.match("-saturation")) {
        return applyColorOption(
            cursor, target, 1, "-color_saturation values",
            [&](const double* v) { return job.setColorSaturation(v[0]); },
            [&](const double* v) { return input->setColorSaturation(v[0]); }, error);
    }
    if (cursor.match("-color_vrt")) {
        // Not an input option: after an input path the word is consumed and ignored.
        if (!input && apply) job.setColorVrt(1);
        return 1;
    }
    return 0;
}
