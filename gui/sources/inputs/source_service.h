#pragma once
// The inputs of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QList>
#include <QUrl>
#include <QObject>

class SourceService : public QObject {
    Q_OBJECT

public:
    explicit SourceService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void parseAndStart(const QList<QUrl>& urls, bool appStart);
    // Whether the inputs' coordinate systems are being read for display.
    virtual bool loadingSrcGeoData() const;

signals:
    void coordinatesToDisplayChanged();
};
