#pragma once
// The colour picker of the preview.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class ColorPickerService : public QObject {
    Q_OBJECT

public:
    explicit ColorPickerService(QObject* parent = nullptr);
};
