#pragma once
// The e-mail check of the report and feedback forms: the general RFC 5322
// address pattern over the whole text, lower case only (capital letters
// anywhere make the address invalid).

#include <QString>

namespace EmailAddress {

bool isValid(const QString& address);

}  // namespace EmailAddress
