/*
 * Handles basemap addresses as plain text: the defaults carry a placeholder that resolve later
 * swaps for the hosting key.
 */
#include "preview/basemaps/basemap_addresses.h"

namespace BasemapAddresses {

QStringList defaults(const QUrl& mapApi)
{
    const QString origin =
        mapApi.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString();
    return {QString(), origin + QStringLiteral("/maps/streets-v2/tiles.json?key=%1"),
            origin + QStringLiteral("/maps/hybrid/tiles.json?key=%1"),
            origin + QStringLiteral("/maps/basic-v2/tiles.json?key=%1")};
}

QString resolve(const QString& rawUrl, bool isDefault, const QString& hostingKey)
{
    // Encoding keeps the key a single query value: "a&b" goes in as "a%26b".
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(hostingKey));
    QString address = rawUrl;
    // The placeholders differ because a user's address may hold percent escapes: "%1F" contains
    // "%1" and would be damaged.
    return address.replace(isDefault ? QStringLiteral("%1") : QStringLiteral("{key}"), key);
}

QString previewTile(const QString& tileTemplate)
{
    QString preview = tileTemplate;
    for (const char* part : {"{x}", "{y}", "{z}"}) preview.replace(QLatin1String(part), QStringLiteral("0"));
    return preview;
}

}  // namespace BasemapAddresses
