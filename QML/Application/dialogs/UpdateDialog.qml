// The update dialog: offers the proposed update with its release notes.
// Modal; neither a click outside nor Esc closes it. INSTALL UPDATE starts
// the updater (the program then quits) and shows where the installer lies.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"

Popup {
    id: dialog
    objectName: "updateDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 720
    height: 450
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: Style.margin

    onOpened: analytics.sendScreen("dialog-autoupdate", "")

    Connections {
        target: autoUpdate
        function onReleaseNotesChanged(content) { releaseNotes.text = content }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Style.spacing

        Label {
            objectName: "updateDialogTitle"
            Layout.fillWidth: true
            text: qsTr("A new version of %1 is available!").arg(namespace.applicationProductName())
            font.family: Style.titleFontFamily
            font.pixelSize: Style.titleFontSize
            color: Style.text
            elide: Text.ElideRight
        }
        Label {
            objectName: "updateDialogText"
            Layout.fillWidth: true
            text: qsTr("%1 %2 is available - you have %3. Would you like to download it now?")
                  .arg(namespace.applicationProductName()).arg(autoUpdate.proposedVersion)
                  .arg(namespace.applicationVersion())
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.text
        }
        Label {
            text: qsTr("Release notes:")
            color: Style.text
            font.bold: true
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea {
                id: releaseNotes
                objectName: "updateReleaseNotes"
                text: autoUpdate.releaseNotes
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "updateQuitButton"
                text: qsTr("QUIT")
                onClicked: {
                    analytics.sendScreen("autoupdates-close", "")
                    dialog.close()
                    window.hide()
                    menu.quitLaterApp()
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "updateRemindLaterButton"
                text: qsTr("REMIND ME LATER")
                onClicked: {
                    analytics.sendScreen("autoupdates-remind-later", "")
                    dialog.close()
                }
            }
            Button {
                objectName: "updateInstallButton"
                text: qsTr("INSTALL UPDATE")
                highlighted: true
                onClicked: {
                    analytics.sendScreen("autoupdates-install", "")
                    autoUpdate.installUpdate()
                    confirmPopup.open()
                }
            }
        }
    }

    UpdateConfirmPopup {
        id: confirmPopup
        onAccepted: dialog.close()
    }
}
