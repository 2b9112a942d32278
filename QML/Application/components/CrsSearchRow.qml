// One row of the coordinate-system search tree: code, name, area and
// accuracy of a hit or of one of its transformations. The texts come from
// the search service and are shown as plain text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: row
    objectName: "crsSearchRow"
    implicitHeight: 28
    color: current ? palette.highlight : "transparent"

    property string rowCode: ""
    property string rowName: ""
    property string rowArea: ""
    property string rowAccuracy: ""
    property int depth: 0
    property bool expandable: false
    property bool expanded: false
    property bool current: false

    // A click selects the row, a double click applies it (or, on the last
    // row, loads more results); the arrow shows or hides the children.
    signal chosen()
    signal activated()
    signal toggled()

    MouseArea {
        anchors.fill: parent
        onClicked: row.chosen()
        onDoubleClicked: row.activated()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ToolButton {
            Layout.preferredWidth: 20 + row.depth * 16
            leftPadding: row.depth * 16
            text: row.expandable ? (row.expanded ? "\u25BE" : "\u25B8") : ""
            enabled: row.expandable
            onClicked: row.toggled()
        }
        Repeater {
            model: [row.rowCode, row.rowName, row.rowArea, row.rowAccuracy]
            Label {
                Layout.preferredWidth: [70, 300, 240, 90][index]
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
    }
}
