#pragma once
// The bands of one raster input.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class Source;

class BandsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Source* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit BandsModel(QObject* parent = nullptr);
    Source* source() const { return source_; }

signals:
    void sourceChanged(Source* source);

public slots:
    void setSource(Source* source);

private:
    Source* source_ = nullptr;
};
