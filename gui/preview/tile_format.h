#pragma once
// One tile format offered for a tile set: a title and an integer scheme,
// for the pages to list.

#include <QObject>
#include <QString>

class TileFormat : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int scheme READ scheme WRITE setScheme NOTIFY schemeChanged)

public:
    explicit TileFormat(QObject* parent = nullptr);

    QString title() const { return title_; }
    int scheme() const { return scheme_; }

signals:
    void titleChanged(QString title);
    void schemeChanged(int scheme);

public slots:
    void setTitle(const QString& title);
    void setScheme(int scheme);

private:
    QString title_;
    int scheme_ = 0;
};
