// The cloud account window of the menu: the account's name, e-mail, plan
// and limits with sign-in and sign-out.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../Common"
import "../components"

Window {
    id: accountWindow
    objectName: "cloudAccountWindow"
    title: namespace.applicationTitlePrefix() + qsTr(" - Velmora Cloud account")
    flags: Qt.Dialog
    width: 420
    height: 320
    color: Style.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing / 2

        Label {
            text: qsTr("Velmora Cloud")
            font.pixelSize: 22
        }
        CloudAccountPanel {
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "cloudAccountCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("CLOSE")
            onClicked: accountWindow.close()
        }
    }
}
