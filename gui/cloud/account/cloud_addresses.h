#pragma once
// Addresses of the cloud services: a configured origin or base followed by a
// path.

#include <QString>
#include <QUrl>

namespace cloudaddress {

// `base` with `path` appended to its path (no doubled "/"); empty when
// `base` is empty.
inline QUrl withPath(QUrl base, const QString& path)
{
    if (base.isEmpty()) return {};
    QString joined = base.path();
    if (joined.endsWith(QLatin1Char('/'))) joined.chop(1);
    base.setPath(joined + path);
    return base;
}

// `withPath` as text with "?key=" and the key; empty when `base` is empty.
inline QString keyedLink(const QUrl& base, const QString& path, const QString& key)
{
    const QUrl address = withPath(base, path);
    return address.isEmpty() ? QString() : address.toString() + QStringLiteral("?key=") + key;
}

}  // namespace cloudaddress
