#pragma once
// One output layer of a vector task. For now a stand-in without content.

#include <QObject>

class OutputVectorLayer : public QObject {
    Q_OBJECT

public:
    explicit OutputVectorLayer(QObject* parent = nullptr);
};
