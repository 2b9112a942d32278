// The Merge Settings page: how the tile sets merge (re-encoding with its tile
// format, sparse output) and, once merged, the result on the map. Going on
// chooses the output file (a refused choice keeps the user here) and queues
// the task.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"

Item {
    id: mergeSettingsPage
    objectName: "MergeSettingsPage"

    property QtObject merger: window.merger
    property QtObject tiler: window.tiler

    signal back()
    signal next()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10

        Label {
            objectName: "mergeInputFormatsLabel"
            text: qsTr("Input formats: %1").arg(mergeSettingsPage.merger.rows > 0 ? mergeSettingsPage.merger.inputFormats() : "")
            textFormat: Text.PlainText
        }
        RowLayout {
            CheckBox {
                objectName: "mergeReencodeCheck"
                text: qsTr("Re-encode every tile in the output format")
                checked: mergeSettingsPage.merger.reencode
                onToggled: mergeSettingsPage.merger.reencode = checked
            }
            ComboBox {
                objectName: "mergeTileFormatCombo"
                enabled: mergeSettingsPage.merger.reencode
                model: ["PNG", "WebP", "JPEG"]
                currentIndex: Math.min(mergeSettingsPage.tiler.formatCompression, 2)
                onActivated: function (index) { mergeSettingsPage.tiler.formatCompression = index }
            }
        }
        CheckBox {
            objectName: "mergeSparseCheck"
            text: qsTr("Sparse output (leave gaps empty)")
            checked: mergeSettingsPage.merger.sparse
            onToggled: mergeSettingsPage.merger.sparse = checked
        }
        Label {
            objectName: "mergeOutputLabel"
            text: mergeSettingsPage.merger.outputFilename.length > 0
                  ? qsTr("Output: %1 in %2").arg(mergeSettingsPage.merger.outputFilename)
                                            .arg(mergeSettingsPage.merger.outputDestination())
                  : qsTr("The output file is chosen when you go on.")
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
        Label {
            objectName: "mergeStateLabel"
            text: mergeSettingsPage.merger.stateMessage
            textFormat: Text.PlainText
            visible: text.length > 0
        }
        ProgressBar {
            objectName: "mergeProgressBar"
            Layout.fillWidth: true
            visible: mergeSettingsPage.merger.merging
            from: 0
            to: mergeSettingsPage.merger.total > 0 ? mergeSettingsPage.merger.total : 1
            value: mergeSettingsPage.merger.done
        }
        Label {
            objectName: "mergeResultLabel"
            visible: mergeSettingsPage.merger.outputFile !== null
            text: mergeSettingsPage.merger.outputFile !== null
                  ? qsTr("Merged: %1").arg(mergeSettingsPage.merger.outputFile.filename) : ""
            textFormat: Text.PlainText
        }
        Loader {
            objectName: "mergeResultMapLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: window.currentPage === WizardPage.MergeSettingsPage && mergeSettingsPage.merger.outputFile !== null
            sourceComponent: MapComponent {
                objectName: "mergeResultMap"
                vsrc: mergeSettingsPage.merger.outputFile
            }
        }
        Item {
            Layout.fillHeight: true
            visible: mergeSettingsPage.merger.outputFile === null
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "mergeSettingsBackButton"
                text: qsTr("BACK")
                onClicked: mergeSettingsPage.back()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "mergeSettingsNextButton"
                text: qsTr("NEXT")
                highlighted: true
                enabled: !mergeSettingsPage.merger.merging
                onClicked: {
                    if (mergeSettingsPage.merger.setOutputFile())
                        mergeSettingsPage.next()
                }
            }
        }
    }
}
