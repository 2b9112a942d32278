#pragma once
// The vector part of one input.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>
#include <QString>

class VectorSource : public QObject {
    Q_OBJECT

public:
    explicit VectorSource(QObject* parent = nullptr);

    int layerCount() const { return 0; }
    qint64 featureCount() const { return 0; }
    QString summary() const { return {}; }
};
