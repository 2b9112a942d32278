#pragma once
// Orders free-form version texts (14.1.2, 15.0rc1, 1.0 beta 2): each text is
// cut into runs of digits, runs of other characters and single separators,
// and the runs are compared pairwise so that numbers compare by value, a
// pre-release word ranks below the release it precedes and every separator
// counts alike. A pure function of its two arguments.

#include <QByteArray>
#include <QList>

class VersionComparator {
public:
    enum CharacterClass { Number, String, Separator };

    // 1 when `first` is newer, -1 when it is older, 0 when both count as the
    // same version. The texts are compared as their UTF-8 bytes.
    static int compare(const QByteArray& first, const QByteArray& second);
    // The runs of a version text, in order.
    static QList<QByteArray> splitVersion(const QByteArray& text);
    // The class of a run: Separator for a single full stop, else the class
    // of its first byte.
    static CharacterClass characterClass(const QByteArray& part);
};
