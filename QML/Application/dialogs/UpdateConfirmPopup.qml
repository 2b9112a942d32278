// Where the installer of the proposed update lies, for a manual download;
// Esc closes it, Ok opens the address in the browser.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"

Popup {
    id: popup
    objectName: "updateConfirmPopup"
    onOpened: analytics.sendScreen("dialog-autoupdate-confirm")
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 450
    height: 250
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Style.margin

    signal accepted()

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Style.spacing
        Label {
            text: qsTr("The update file is located at:")
            color: Style.text
        }
        Label {
            objectName: "updateLink"
            Layout.fillWidth: true
            text: "<a href=\"" + popup.escaped(autoUpdate.downloadLink) + "\">"
                  + popup.escaped(autoUpdate.downloadShortlink) + "</a>"
            textFormat: Text.RichText
            elide: Text.ElideMiddle
            onLinkActivated: function (link) { Qt.openUrlExternally(link) }
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Download this update, close %1, install it and reopen %1.").arg(namespace.applicationProductName())
            wrapMode: Text.Wrap
            color: Style.text
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("When you click 'OK', this link will be opened in your browser.")
            wrapMode: Text.Wrap
            color: Style.text
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "updateConfirmCancelButton"
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            Button {
                objectName: "updateConfirmOkButton"
                text: qsTr("Ok")
                highlighted: true
                onClicked: {
                    Qt.openUrlExternally(autoUpdate.downloadLink)
                    popup.close()
                    popup.accepted()
                }
            }
        }
    }
}
