/*
 * Stores the message also as UTF-8 bytes, so what() returns a lasting pointer without converting;
 * raise and clone work on copies.
 */
#include "app/framework/common_exception.h"

CommonException::CommonException(const QString& message)
    : message_(message), utf8_(message.toUtf8())
{
}

CommonException::~CommonException() = default;

const char* CommonException::what() const noexcept
{
    return utf8_.constData();
}

void CommonException::raise() const
{
    throw *this;
}

CommonException* CommonException::clone() const
{
    return new CommonException(*this);
}
