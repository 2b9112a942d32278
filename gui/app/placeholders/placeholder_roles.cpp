#include "app/placeholders/placeholder_roles.h"

namespace PlaceholderRoles {

QHash<int, QByteArray> sources()
{
    return {{0, "display"}, {256, "selected"}, {257, "details"}, {258, "uid"},
            {259, "path"},  {260, "add"},      {261, "hovered"}, {262, "nodata"}};
}

QHash<int, QByteArray> mergeTiles()
{
    return {{0, "display"}, {256, "selected"}, {257, "add"},     {258, "uid"},
            {259, "format"},  {260, "size"},     {261, "path"},    {262, "hovered"},
            {263, "moveUp"},  {264, "moveDown"}, {265, "zooms"}};
}

}  // namespace PlaceholderRoles
