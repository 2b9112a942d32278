#pragma once
// Records every message the ErrorService shows and answers it at once, so
// that code which queues messages runs through without a dialog.

#include <QList>
#include <QObject>
#include <QString>

#include "app/messages/error_service.h"

namespace guitest {

struct ShownMessage {
    int type = 0;
    QString title;
    QString text;
};

class MessageRecorder {
public:
    explicit MessageRecorder(ErrorService* errors)
    {
        connection_ = QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                                       [this, errors](int type, const QString& title, const QString& text) {
                                           shown.append({type, title, text});
                                           errors->setAnswer(ErrorService::Yes);
                                       });
    }
    ~MessageRecorder() { QObject::disconnect(connection_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The texts shown so far, then forgets them.
    QStringList takeTexts()
    {
        QStringList texts;
        for (const ShownMessage& message : shown) texts.append(message.text);
        shown.clear();
        return texts;
    }

    QList<ShownMessage> shown;

private:
    QMetaObject::Connection connection_;
};

}  // namespace guitest
