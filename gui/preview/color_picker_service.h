#pragma once
// A modal colour dialog for the pages: Qt's own dialog, not the platform's.

#include <QColor>
#include <QObject>
#include <QString>

class ColorPickerService : public QObject {
    Q_OBJECT

public:
    explicit ColorPickerService(QObject* parent = nullptr);

public slots:
    // The colour the user confirms; the initial colour when the dialog is
    // cancelled.
    QColor getColor(const QColor& initialColor, const QString& dialogTitle);
};
