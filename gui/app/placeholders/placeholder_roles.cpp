/*
 * Builds the table of role numbers and names that both source placeholders return from
 * roleNames().
 */
#include "app/placeholders/placeholder_roles.h"

namespace PlaceholderRoles {

QHash<int, QByteArray> sources()
{
    // 0 is Qt::DisplayRole and 256 is Qt::UserRole, where a model's own roles begin.
    return {{0, "display"}, {256, "selected"}, {257, "details"}, {258, "uid"},
            {259, "path"},  {260, "add"},      {261, "hovered"}, {262, "nodata"}};
}

}  // namespace PlaceholderRoles
