/*
 * Turns the body of an account answer into four 64-bit numbers, or into nothing as soon as one of
 * them is unusable, so a caller never sees a half-filled result.
 */
#include "cloud/network/account_limits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

std::optional<AccountLimits> AccountLimits::read(const QByteArray& answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    AccountLimits limits;
    const std::pair<const char*, qint64*> members[] = {{"tiles_count", &limits.tilesCount},
                                                       {"tiles_count_limit", &limits.tilesCountLimit},
                                                       {"storage_used", &limits.storageUsed},
                                                       {"storage_limit", &limits.storageLimit}};
    for (const auto& [name, target] : members) {
        const QJsonValue value = object.value(QLatin1String(name));
        // An absent member or a quoted number such as "100" is refused here, not read as 0, which
        // would pass for a real limit.
        if (!value.isDouble()) return std::nullopt;
        *target = value.toInteger();
    }
    return limits;
}
