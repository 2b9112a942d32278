#pragma once
// Role tables that two placeholders share, as the services they stand for do.

#include <QByteArray>
#include <QHash>

namespace PlaceholderRoles {

// The roles of the input list and of its search results.
QHash<int, QByteArray> sources();
// The roles of the merge list and of its search results.
QHash<int, QByteArray> mergeTiles();

}  // namespace PlaceholderRoles
