#pragma once
// The counters and limits of an account answer ("/api/account"), read only
// from a JSON object that holds all four as numbers; anything else (an HTML
// page, a truncated or foreign document) gives nothing, and the caller
// handles the answer as a failed request.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

struct AccountLimits {
    qint64 tilesCount = 0;
    qint64 tilesCountLimit = 0;
    qint64 storageUsed = 0;
    qint64 storageLimit = 0;

    static std::optional<AccountLimits> read(const QByteArray& answer);
};
