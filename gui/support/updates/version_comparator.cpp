#include "support/updates/version_comparator.h"

#include <climits>

namespace {

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

bool isSeparator(unsigned char byte)
{
    // White space, and printable ASCII that is neither letter nor digit
    // (the full stop among them), as the C locale classifies them.
    if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return true;
    const bool printable = byte > ' ' && byte < 0x7f;
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    return printable && !letter && !isDigit(byte);
}

VersionComparator::CharacterClass classOf(unsigned char byte)
{
    if (isDigit(byte)) return VersionComparator::Number;
    if (isSeparator(byte)) return VersionComparator::Separator;
    return VersionComparator::String;
}

// The value of a run of digits; runs past the largest 32-bit signed value
// count as that value.
int numberValue(const QByteArray& digits)
{
    long long value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

// Byte-wise, unsigned; a prefix ranks below the longer text.
int compareStrings(const QByteArray& first, const QByteArray& second)
{
    const qsizetype length = std::min(first.size(), second.size());
    for (qsizetype i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(first[i]);
        const auto b = static_cast<unsigned char>(second[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (first.size() == second.size()) return 0;
    return first.size() < second.size() ? -1 : 1;
}

// Parts of different classes: a string loses to anything, a separator to a
// number.
int compareClasses(VersionComparator::CharacterClass first, VersionComparator::CharacterClass second)
{
    if (first == VersionComparator::String) return -1;
    if (second == VersionComparator::String) return 1;
    return first == VersionComparator::Number ? 1 : -1;
}

int compareParts(const QByteArray& first, const QByteArray& second)
{
    const VersionComparator::CharacterClass firstClass = VersionComparator::characterClass(first);
    const VersionComparator::CharacterClass secondClass = VersionComparator::characterClass(second);
    if (firstClass != secondClass) return compareClasses(firstClass, secondClass);
    switch (firstClass) {
    case VersionComparator::Number: {
        const int a = numberValue(first);
        const int b = numberValue(second);
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    case VersionComparator::String:
        return compareStrings(first, second);
    case VersionComparator::Separator:
        break;
    }
    return 0;
}

}  // namespace

VersionComparator::CharacterClass VersionComparator::characterClass(const QByteArray& part)
{
    if (part == ".") return Separator;
    if (part.isEmpty()) return String;
    return classOf(static_cast<unsigned char>(part.front()));
}

QList<QByteArray> VersionComparator::splitVersion(const QByteArray& text)
{
    QList<QByteArray> parts;
    if (text.isEmpty()) return parts;
    QByteArray current(1, text.front());
    CharacterClass previous = classOf(static_cast<unsigned char>(text.front()));
    for (qsizetype i = 1; i < text.size(); ++i) {
        const CharacterClass byteClass = classOf(static_cast<unsigned char>(text[i]));
        if (byteClass != previous || previous == Separator) {
            parts.append(current);
            current.clear();
        }
        current.append(text[i]);
        previous = byteClass;
    }
    parts.append(current);
    return parts;
}

int VersionComparator::compare(const QByteArray& first, const QByteArray& second)
{
    const QList<QByteArray> firstParts = splitVersion(first);
    const QList<QByteArray> secondParts = splitVersion(second);
    const qsizetype common = std::min(firstParts.size(), secondParts.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int result = compareParts(firstParts[i], secondParts[i]);
        if (result != 0) return result;
    }
    if (firstParts.size() == secondParts.size()) return 0;
    // The longer version's first extra part decides: a word marks a
    // pre-release (older), a number or separator a later release (newer).
    const bool firstLonger = firstParts.size() > secondParts.size();
    const QByteArray& extra = firstLonger ? firstParts[common] : secondParts[common];
    const int longerIsNewer = characterClass(extra) == String ? -1 : 1;
    return firstLonger ? longerIsNewer : -longerIsNewer;
}
