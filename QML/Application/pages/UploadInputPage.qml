// The Upload Input page: the one tile set (MBTiles or GeoPackage) that the
// task uploads, chosen in the add dialog or dropped on the page, with its
// facts and its map. Back leaves the task after a question; going on
// chooses the destination.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"
import "../components"

Item {
    id: uploadInputPage
    objectName: "UploadInputPage"

    property QtObject sources: window.sources
    readonly property QtObject chosen: sources.outputFile
    readonly property QtObject chosenView: chosen ? chosen.viewerSource : null

    signal next()

    DropArea {
        objectName: "uploadDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: function (drop) {
            if (drop.hasUrls && !loading.isLoading) {
                analytics.sendScreen("add-file-drop-upload")
                uploadInputPage.sources.parseAndStartUpload(drop.urls)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Upload tiles")
                font.pixelSize: 22
            }
            Button {
                objectName: "uploadAddButton"
                text: qsTr("ADD TILESET")
                highlighted: true
                enabled: uploadInputPage.chosen === null && !loading.isLoading
                onClicked: { analytics.sendScreen("add-file-button-upload"); uploadInputPage.sources.openUploadAddDialog() }
            }
            // One tile set at a time: another one comes after this one goes.
            Button {
                objectName: "uploadRemoveButton"
                text: qsTr("REMOVE")
                visible: uploadInputPage.chosen !== null
                enabled: !loading.isLoading
                onClicked: uploadInputPage.sources.removeOutputFile()
            }
        }

        Label {
            objectName: "uploadHint"
            Layout.fillWidth: true
            visible: uploadInputPage.chosen === null
            text: qsTr("Drop an MBTiles or GeoPackage file here, or add one.")
            color: "#6c757d"
        }

        GridLayout {
            objectName: "uploadFacts"
            visible: uploadInputPage.chosen !== null
            columns: 2
            columnSpacing: 16
            Label { text: qsTr("File") }
            Label {
                objectName: "uploadFileName"
                Layout.fillWidth: true
                text: uploadInputPage.chosen ? uploadInputPage.chosen.filename : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
            }
            Label { text: qsTr("Size") }
            Label {
                objectName: "uploadFileSize"
                text: uploadInputPage.chosen ? uploadInputPage.chosen.humanFilesize : ""
            }
            Label { text: qsTr("Format") }
            Label {
                objectName: "uploadFileFormat"
                text: !uploadInputPage.chosenView ? ""
                    : uploadInputPage.chosenView.isMBTiles ? "MBTiles"
                    : uploadInputPage.chosenView.isGeoPackage ? "GeoPackage" : ""
            }
            Label { text: qsTr("Zoom levels") }
            Label {
                objectName: "uploadFileZooms"
                text: uploadInputPage.chosenView
                      ? "%1 - %2".arg(uploadInputPage.chosenView.minZoom).arg(uploadInputPage.chosenView.maxZoom) : ""
            }
        }

        // The map of the chosen tile set, while the page shows.
        Loader {
            objectName: "uploadMapLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: window.currentPage === WizardPage.UploadInputPage && uploadInputPage.chosenView !== null
            sourceComponent: MapComponent {
                objectName: "uploadInputMap"
                vsrc: uploadInputPage.chosenView
            }
        }
        Item {
            Layout.fillHeight: true
            visible: uploadInputPage.chosenView === null
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "uploadInputBackButton"
                text: qsTr("BACK")
                enabled: !loading.isLoading
                onClicked: window.leaveTask()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "uploadInputNextButton"
                text: qsTr("NEXT")
                highlighted: true
                enabled: uploadInputPage.chosen !== null && !loading.isLoading
                onClicked: uploadInputPage.next()
            }
        }
    }
}
