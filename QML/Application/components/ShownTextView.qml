// Read-only text in a scroll view that takes its text only while it shows.
// Qt's TextArea leaves text it took while hidden undrawn when it comes up at
// the size it already had (a text wider and taller than the view, in a tab
// not shown): the view stayed blank until a scroll redrew it. Taken as the
// view shows, the text is drawn from its first line.
import QtQuick
import QtQuick.Controls

ScrollView {
    id: view
    property string text
    // The text area's own name, for those that look it up.
    property alias textName: area.objectName
    property alias wrapMode: area.wrapMode

    TextArea {
        id: area
        readOnly: true
        text: view.visible ? view.text : ""
    }
}
