/*
 * Puts a path to one of the core's store checks and returns its refusal as text; both tile set
 * questions share one helper that takes the check as a function pointer.
 */
#include "app/framework/special_file.h"

#include <QFile>

#include "app/framework/rich_text.h"
#include "job/base/error_info.h"
#include "render/sqlite/description_rows.h"
#include "render/sqlite/store_file_facts.h"

QString notRegularFileRichText(const QString& path) { return plainToRichText(notRegularFileText(path)); }

namespace {

// The core's refusal of the tile set at path as plain text, or empty.
QString refusalText(int (*refuse)(const std::string& path, ErrorInfo* error), const QString& path)
{
    if (path.isEmpty()) return QString();
    ErrorInfo refusal;
    initError(&refusal);
    // The path goes in with the file system's encoding, the message comes back as UTF-8; zero
    // means accepted.
    if (refuse(QFile::encodeName(path).toStdString(), &refusal) == 0) return QString();
    return QString::fromUtf8(errorMessage(&refusal));
}

}  // namespace

QString waitingTileSetText(const QString& path) { return refusalText(refuseWaitingStoreFiles, path); }

QString tileSetBoundText(const QString& path) { return refusalText(checkStoreDescriptionBound, path); }
