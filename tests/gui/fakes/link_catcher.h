#pragma once
// Catches the addresses handed to the system's browser (QDesktopServices)
// for the given schemes while it lives.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace fakes {

class LinkCatcher : public QObject {
    Q_OBJECT

public:
    explicit LinkCatcher(QStringList schemes) : schemes_(std::move(schemes))
    {
        for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~LinkCatcher() override
    {
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QStringList schemes_;
};

}  // namespace fakes
