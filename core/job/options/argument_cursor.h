#pragma once
// A cursor over an argument vector, as the option language and the console
// merger read it. The argument texts are borrowed, not copied: they must
// outlive the cursor.
//
// match and the next* readers return 1 when they consumed the current
// argument and 0 when they refused it; a refusal consumes nothing.

#include <string>
#include <vector>

class ArgumentCursor {
public:
    ArgumentCursor(int count, const char* const* arguments);
    ArgumentCursor(int count, char** arguments);
    explicit ArgumentCursor(const std::vector<std::string>& arguments);

    bool atEnd() const { return index_ >= count(); }
    int index() const { return index_; }
    int count() const { return static_cast<int>(arguments_.size()); }

    // The current argument, null at the end.
    const char* current() const { return atEnd() ? nullptr : arguments_[index_]; }

    // The current argument equals text exactly (case-sensitive).
    int match(const char* text);

    // Any current argument.
    int nextString(std::string* out);

    // A base-10 integer made of the whole argument that fits a 32-bit int;
    // leading blanks and a sign are allowed, an empty argument reads as 0.
    int nextInt(int* out);

    // A finite floating-point number made of the whole argument without
    // overflow ("inf" and "nan" are refused); an empty argument reads as 0.
    int nextDouble(double* out);

    // "z/x/y": exactly three integers (read as nextInt reads them) between
    // "/" separators; empty pieces between separators are skipped.
    int nextTileAddress(int* z, int* x, int* y);

private:
    int consume();

    std::vector<const char*> arguments_;
    int index_ = 0;
};
