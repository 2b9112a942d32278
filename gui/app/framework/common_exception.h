#pragma once
// The one exception type the graphical services throw, with a message text.
// Derives from QException, so it crosses threads through QtConcurrent.

#include <QByteArray>
#include <QException>
#include <QString>

class CommonException : public QException {
public:
    explicit CommonException(const QString& message);
    CommonException(const CommonException& other) = default;
    ~CommonException() override;

    // The message in UTF-8, valid while the exception lives.
    const char* what() const noexcept override;
    void raise() const override;
    CommonException* clone() const override;

    const QString& message() const { return message_; }

private:
    QString message_;
    QByteArray utf8_;
};
