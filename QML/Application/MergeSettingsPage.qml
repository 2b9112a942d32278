// The Merge Settings page: how the tile sets merge, where the result goes,
// and the progress and result of the merge. Going on chooses the output
// file (a refused choice keeps the user here).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: mergeSettingsPage
    objectName: "MergeSettingsPage"

    property QtObject merger: window.merger

    signal back()
    signal next()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Merge settings"); font.pixelSize: 22 }

        Label {
            objectName: "mergeInputFormatsLabel"
            text: qsTr("Input formats: %1").arg(merger.rows > 0 ? merger.inputFormats() : "")
            textFormat: Text.PlainText
        }
        CheckBox {
            objectName: "mergeReencodeCheck"
            text: qsTr("Re-encode every tile in the output format")
            checked: merger.reencode
            onToggled: merger.reencode = checked
        }
        CheckBox {
            objectName: "mergeSparseCheck"
            text: qsTr("Sparse output (leave gaps empty)")
            checked: merger.sparse
            onToggled: merger.sparse = checked
        }
        Label {
            objectName: "mergeOutputLabel"
            text: merger.outputFilename.length > 0
                  ? qsTr("Output: %1 in %2").arg(merger.outputFilename).arg(merger.outputDestination())
                  : qsTr("The output file is chosen when you go on.")
            textFormat: Text.PlainText
        }
        Label {
            objectName: "mergeStateLabel"
            text: merger.stateMessage
            textFormat: Text.PlainText
            visible: text.length > 0
        }
        ProgressBar {
            objectName: "mergeProgressBar"
            Layout.fillWidth: true
            visible: merger.merging
            from: 0
            to: merger.total > 0 ? merger.total : 1
            value: merger.done
        }
        Label {
            objectName: "mergeResultLabel"
            visible: merger.outputFile !== null
            text: merger.outputFile !== null ? qsTr("Merged: %1").arg(merger.outputFile.filename) : ""
            textFormat: Text.PlainText
        }
        Item { Layout.fillHeight: true }

        RowLayout {
            Button {
                objectName: "mergeSettingsBackButton"
                text: qsTr("BACK")
                onClicked: mergeSettingsPage.back()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "mergeSettingsNextButton"
                text: qsTr("NEXT")
                enabled: !merger.merging
                onClicked: {
                    if (merger.setOutputFile())
                        mergeSettingsPage.next()
                }
            }
        }
    }
}
