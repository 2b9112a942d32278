// One labelled field of the cloud push page, bound both ways to a bucket
// property of the push service ("amazonAccessKey", ...).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

RowLayout {
    id: bucketField

    property string label: ""
    // The push service's property that the field shows and edits.
    property string key: ""
    property bool password: false
    property bool readOnly: false

    spacing: 8

    Label {
        Layout.preferredWidth: 120
        text: bucketField.label
    }
    TextField {
        objectName: bucketField.key + "Field"
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        echoMode: bucketField.password ? TextInput.Password : TextInput.Normal
        readOnly: bucketField.readOnly
        text: cloudPush[bucketField.key]
        onTextEdited: cloudPush[bucketField.key] = text
    }
}
