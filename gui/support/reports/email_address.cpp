#include "support/reports/email_address.h"

#include <QRegularExpression>

namespace EmailAddress {

namespace {

// Local part: a dot-atom or a quoted string. Domain: dot-separated labels,
// or an IPv4 or general address literal in square brackets.
const QString pattern = QStringLiteral(
    R"((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
    R"(|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*"))"
    R"(@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)"
    R"(|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3})"
    R"((?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:)"
    R"((?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))");

}  // namespace

bool isValid(const QString& address)
{
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(address).hasMatch();
}

}  // namespace EmailAddress
