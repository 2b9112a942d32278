#pragma once
// The role table that two placeholders share, as the services they stand for do.

#include <QByteArray>
#include <QHash>

namespace PlaceholderRoles {

// The roles of the input list and of its search results.
QHash<int, QByteArray> sources();

}  // namespace PlaceholderRoles
