// The "Tileset title" field of the upload pages, bound both ways to the
// title of the task being edited, with the upload check's message below it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../Common"

ColumnLayout {
    id: titleField

    property alias fieldName: field.objectName
    readonly property QtObject task: tasks.active

    spacing: 4

    Label { text: qsTr("Tileset title") }
    TextField {
        id: field
        Layout.fillWidth: true
        Layout.maximumWidth: 480
        text: titleField.task ? titleField.task.tilesetTitle : ""
        onTextEdited: {
            if (titleField.task)
                titleField.task.tilesetTitle = text
        }
    }
    Label {
        objectName: field.objectName + "Error"
        Layout.fillWidth: true
        visible: cloudPush.inputsCheckError.length > 0
        text: cloudPush.inputsCheckError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Style.error
    }
}
