#pragma once
// The filters of the add dialogs: one summary entry of every pattern, the
// entries of the chosen kind of file, and "All files (*)" last.

#include <QString>
#include <QStringList>

// The entries of one kind (the values of SourceService::FilterType); no
// entries for any other value.
QStringList inputFileFilterEntries(int type);
// The whole filter text, entries joined by ";;".
QString inputFileFilter(int type);
