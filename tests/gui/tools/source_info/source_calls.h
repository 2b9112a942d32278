#pragma once
// The calls velmora-source-info applies to a Source: "--NAME ARG..." on the
// command line, run in order after the file was opened.

#include <QJsonValue>
#include <QStringList>

#include <optional>
#include <vector>

class Source;

struct SourceCall {
    QString name;
    QStringList arguments;
};

// Reads the calls and the remaining options from the command line (without
// the program's name). Fills `file` with the one argument that is not part
// of a call and `standalone` with "--standalone". Empty with `error` set
// when an option is unknown or lacks arguments.
std::optional<std::vector<SourceCall>> parseSourceCalls(const QStringList& arguments, QString* file,
                                                        bool* standalone, QString* error);

// Runs one call; its result as JSON (null for calls without one).
QJsonValue runSourceCall(Source& source, const SourceCall& call);
