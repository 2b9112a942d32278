#pragma once
// Records the messages an ErrorService shows and answers each at once.

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/messages/error_service.h"

namespace guitest {

class ShownMessages {
public:
    explicit ShownMessages(ErrorService* errors)
    {
        QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                         [this, errors](int type, const QString&, const QString& text) {
                             texts.append(text);
                             types.append(type);
                             errors->setAnswer(ErrorService::Yes);
                         });
    }

    QStringList texts;
    QList<int> types;
};

}  // namespace guitest
