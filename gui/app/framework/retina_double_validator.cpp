/*
 * Forwards both calls to QDoubleValidator unchanged, so the range, decimals, notation and locale
 * set there decide the result.
 */
#include "app/framework/retina_double_validator.h"

RetinaDoubleValidator::RetinaDoubleValidator(QObject* parent) : QDoubleValidator(parent) {}

QValidator::State RetinaDoubleValidator::validate(QString& input, int& position) const
{
    return QDoubleValidator::validate(input, position);
}

void RetinaDoubleValidator::fixup(QString& input) const
{
    QDoubleValidator::fixup(input);
}
