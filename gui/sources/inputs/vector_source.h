#pragma once
// The vector part of one input.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class VectorSource : public QObject {
    Q_OBJECT

public:
    explicit VectorSource(QObject* parent = nullptr);
};
