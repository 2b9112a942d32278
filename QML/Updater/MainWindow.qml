import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velmora 1.0

// The updater's one window: what it downloads, installs or failed at.
ApplicationWindow {
    id: window
    objectName: "updaterWindow"

    property bool closingAllowed: false
    readonly property int updaterState: updater.state
    readonly property bool installing: updaterState === UpdaterService.Installing

    width: 560
    minimumWidth: 560
    maximumWidth: 560
    height: 340
    minimumHeight: 240
    maximumHeight: 340
    visible: true
    title: qsTr("Velmora Engine Updater")

    Component.onCompleted: updater.run()

    Connections {
        target: updater
        function onCloseUpdater() {
            window.closingAllowed = true
            Qt.quit()
        }
        function onStateChanged(state) {
            if (state === UpdaterService.Finalizing)
                progressWord.word = qsTr("Finalizing")
            else if (state === UpdaterService.Installing)
                progressWord.word = qsTr("Installing")
        }
    }

    onClosing: function (close) {
        if (installing && !closingAllowed) {
            close.accepted = false
            quitPopup.open()
        } else if (updaterState === UpdaterService.Downloading) {
            updater.cancelDownload()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            objectName: "updaterHeading"
            Layout.fillWidth: true
            text: qsTr("Updating to Velmora Engine %1%2").arg(updater.toVersion)
                  .arg(window.updaterState === UpdaterService.Error ? qsTr(" - Error!") : "")
            font.pixelSize: 20
            wrapMode: Text.WordWrap
        }

        Label {
            objectName: "updaterMessage"
            Layout.fillWidth: true
            visible: window.updaterState === UpdaterService.Error
            text: updater.stateMessage
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }

        Label {
            objectName: "updaterDownloading"
            visible: window.updaterState === UpdaterService.Downloading
            text: qsTr("Downloading")
        }

        ProgressBar {
            objectName: "updaterProgress"
            Layout.fillWidth: true
            visible: window.updaterState === UpdaterService.Downloading
            from: 0
            to: updater.total > 0 ? updater.total : 1
            value: updater.done
            indeterminate: updater.total <= 0
        }

        Label {
            id: progressWord
            objectName: "updaterProgressWord"

            property string word: qsTr("Installing")
            property int dots: 0

            visible: window.updaterState === UpdaterService.Installing
                     || window.updaterState === UpdaterService.Finalizing
            text: word + ".".repeat(dots)

            Timer {
                running: progressWord.visible
                repeat: true
                onRunningChanged: progressWord.dots = 0
                onTriggered: progressWord.dots = (progressWord.dots + 1) % 4
            }
        }

        Item { Layout.fillHeight: true }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "updaterCancelButton"
            text: qsTr("Cancel")
            visible: !window.installing
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: {
                if (window.updaterState === UpdaterService.Downloading)
                    updater.cancelDownload()
                else
                    Qt.quit()
            }
        }
    }

    Popup {
        id: quitPopup
        objectName: "updaterQuitPopup"
        anchors.centerIn: parent
        width: 350
        height: 180
        modal: true
        closePolicy: Popup.CloseOnEscape

        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: qsTr("Installation is in progress. Please wait.\n\nQuitting at this point might break your Velmora Engine installation.")
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "updaterQuitAnywayButton"
                    text: qsTr("QUIT ANYWAY")
                    onClicked: {
                        window.closingAllowed = true
                        Qt.quit()
                    }
                }
                Button {
                    objectName: "updaterKeepWaitingButton"
                    text: qsTr("CANCEL")
                    onClicked: quitPopup.close()
                }
            }
        }
    }
}
