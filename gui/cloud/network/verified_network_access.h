#pragma once
// The network access manager of the cloud clients: every request it sends
// checks the server's certificate and host name, whatever the process-wide
// SSL default says (a shell or a test may have loosened it).

#include <QNetworkAccessManager>

class VerifiedNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT

public:
    explicit VerifiedNetworkAccess(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
