#pragma once
// Writes a finished download to disk on a thread of its own. The file
// appears whole or not at all: the bytes go to a temporary file beside it
// that is renamed only when every byte is written.

#include <QByteArray>
#include <QString>
#include <QThread>

class QNetworkReply;

class FileSaverThread : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;

signals:
    void fileSaved();
    void saveError(const QString& message);

public slots:
    void setPath(const QString& path);
    void setData(const QByteArray& data);
    // Takes the reply's body at once, on the caller's thread, so the writer
    // never touches the reply itself.
    void setReply(QNetworkReply* reply);

protected:
    void run() override;

private:
    QString path_;
    QByteArray data_;
};
