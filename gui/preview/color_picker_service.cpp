/*
 * Asks for a colour in a modal dialog and turns the invalid colour of a cancelled dialog into the
 * initial one.
 */
#include "preview/color_picker_service.h"

#include <QColorDialog>

ColorPickerService::ColorPickerService(QObject* parent) : QObject(parent) {}

QColor ColorPickerService::getColor(const QColor& initialColor, const QString& dialogTitle)
{
    const QColor chosen =
        QColorDialog::getColor(initialColor, nullptr, dialogTitle, QColorDialog::DontUseNativeDialog);
    return chosen.isValid() ? chosen : initialColor;
}
