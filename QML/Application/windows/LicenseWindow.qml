// The terms and conditions, read from the program's resources, for the user
// to read and dismiss.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../Common"

Window {
    id: licenseWindow
    objectName: "licenseWindow"
    title: namespace.applicationTitlePrefix() + qsTr(" - License Agreement")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 640
    height: 560
    color: Style.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea {
                objectName: "licenseText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: licenseAgreement
            }
        }
        Button {
            objectName: "licenseCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("CLOSE")
            onClicked: licenseWindow.close()
        }
    }
}
