/*
 * Reads tile-set descriptions for the previews through the readers in render/sqlite, turning their
 * strings into Qt types and their errors into exceptions. The readers return 0 on success; on
 * another result the ErrorInfo they were given supplies the message for failTileSet(), except
 * where folderDescription() words its own.
 */
#include "preview/sources/packages/tile_set_description.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "preview/sources/packages/tile_set_connection.h"
#include "render/sqlite/description_rows.h"
#include "render/sqlite/description_values.h"

namespace {

QString messageOf(const ErrorInfo& error) { return QString::fromUtf8(errorMessage(&error)); }

// "'a', 'b'": the names as SQL texts.
QString sqlTexts(const QStringList& names)
{
    QStringList quoted;
    // The loop variable is a copy because replace() changes the string in place. The name o'x
    // becomes 'o''x'.
    for (QString name : names) quoted << QLatin1Char('\'') + name.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

}  // namespace

QList<QPair<QString, QVariant>> storedDescriptionRows(const QString& path, const QStringList& names)
{
    // Held in a variable so that the bytes behind constData() live until the read is over.
    const QByteArray sql =
        QStringLiteral("SELECT name, value FROM metadata WHERE name IN (%1);").arg(sqlTexts(names)).toUtf8();
    QList<QPair<QString, QVariant>> rows;
    ErrorInfo error;
    const int read = readStoreDescriptionRows(
        path.toStdString(), sql.constData(),
        [&rows](const std::string& name, const OptionalText& value) {
            rows.append({QString::fromStdString(name), value ? QVariant(QString::fromStdString(*value)) : QVariant()});
            return 0;
        },
        &error);
    if (read != 0) failTileSet(messageOf(error));
    return rows;
}

QByteArray folderDescription(const QString& path)
{
    std::string text;
    ErrorInfo error;
    if (readDescriptionFile(path.toStdString(), &text, &error) == 0) return QByteArray::fromStdString(text);
    // Only this error passes on the reader's own message; any other becomes the "Can't read" text.
    // failTileSet() does not return, so no value is needed after it.
    if (error.domain == 1 && error.code == 15) failTileSet(messageOf(error));
    failTileSet(QStringLiteral("Can't read ") + path);
}

int zoomLevel(const QString& text, const QString& key, const QString& path)
{
    int level = 0;
    ErrorInfo error;
    if (readDescriptionZoom(path.toStdString(), key.toStdString(), text.toStdString(), &level, &error) == 0)
        return level;
    failTileSet(messageOf(error));
}

void readZoomLevels(QVariantMap& map, const QString& path)
{
    for (const char* name : {"minzoom", "maxzoom"}) {
        const QString key = QString::fromLatin1(name);
        const auto found = map.find(key);
        // A JSON number arrives as a double, whose text reads back as the same number.
        if (found != map.end()) *found = zoomLevel(found->toString(), key, path);
    }
}

int pyramidSide(int maxZoom)
{
    constexpr int kDeepest = 32;  // far below the shift that would leave 64 bits
    // Level 14 gives 4194304 and level 22 gives 1073741824; level 23 would be 2147483648, one more
    // than an int holds, and is cut to 2147483647. A level of -1 counts as 0 and gives 256.
    const int64_t side = int64_t{256} << std::clamp(maxZoom, 0, kDeepest);
    return static_cast<int>(std::min<int64_t>(side, std::numeric_limits<int>::max()));
}
