#pragma once
// A reply for a request that is never sent because its address is missing
// or refused: it finishes on the next turn of the event loop with
// HostNotFoundError, so the caller handles it as an unreachable cloud.

#include <QNetworkReply>

class UnreachableReply : public QNetworkReply {
    Q_OBJECT

public:
    UnreachableReply(QNetworkAccessManager::Operation operation, const QUrl& url, QObject* parent = nullptr);

    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};
