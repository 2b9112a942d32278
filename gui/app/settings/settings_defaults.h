#pragma once
// Defaults the settings fall back on, and the short form of a folder shown in
// the settings window.

#include <QStandardPaths>
#include <QString>

namespace SettingsDefaults {

// The writable standard folder (pictures, desktop), or the home folder when
// the system has none or it does not exist; native separators.
QString folder(QStandardPaths::StandardLocation location);
// The monospace family of text watermarks: DejaVu Sans Mono when installed,
// else the system's typewriter face.
QString monospaceFamily();
// More than one separator: ".../<last component>/"; else the absolute path
// followed by a separator; native separators.
QString shortenedFolder(const QString& folder);

}  // namespace SettingsDefaults
