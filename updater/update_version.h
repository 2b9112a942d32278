#pragma once
// The version text an update is installed under. It names the new
// installation's folder, so it is a plain text: it begins with a digit and
// holds only ASCII letters, digits, blanks, '.', '-', '+' and '_', never
// "..". A release archive carries its version in a top-level "VERSION" file
// (one line) that must equal the version the updater was asked to install.

#include <optional>

#include <QByteArray>
#include <QString>

namespace updateversion {

bool isAcceptable(const QString& version);
// The first line of "<folder>/VERSION", as its bytes (a carriage return
// included), when that is a regular file of at most 256 bytes; nothing
// otherwise.
std::optional<QByteArray> ofFolder(const QString& folder);

}  // namespace updateversion
