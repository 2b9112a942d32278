// The frame of a multi-line text box: a visible border like the one-line
// fields have, darker while the box has the keyboard focus.
import QtQuick

Rectangle {
    // Whether the framed box has the keyboard focus.
    property bool focused: false

    implicitWidth: 200
    implicitHeight: 60
    color: Style.surface
    border.width: 1
    border.color: focused ? Style.accentLight : Style.border
    radius: 2
}
