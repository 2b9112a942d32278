// A list row whose selection is a light fill with a border: the row's dark
// text, and its muted lines, stay readable on it (the strong blue of the
// style's highlight left them at a contrast near 1).
import QtQuick
import QtQuick.Controls

ItemDelegate {
    id: row
    // Whether the row is the list's chosen one.
    property bool selected: false

    background: Rectangle {
        color: row.selected ? "#dbe9f4" : row.hovered ? "#f1f5f9" : "transparent"
        border.color: row.selected ? "#a9c6de" : "transparent"
    }
}
