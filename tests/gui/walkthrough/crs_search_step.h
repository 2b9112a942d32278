#pragma once
// A coordinate-system search from the first row's coordinate-system dialog:
// selects the first row, opens the dialog, types the text into its search
// field, waits for the answer and prints "crs-note: NOTE" and one
// "crs-row: CODE | NAME | AREA | ACCURACY" per row of the result tree.

#include <QString>

class PageDriver;

bool runCrsSearch(PageDriver& pages, const QString& text);
