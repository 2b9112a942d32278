#pragma once
// A number validator published to QML; it answers exactly as QDoubleValidator.

#include <QDoubleValidator>

class RetinaDoubleValidator : public QDoubleValidator {
    Q_OBJECT

public:
    explicit RetinaDoubleValidator(QObject* parent = nullptr);

    QValidator::State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};
