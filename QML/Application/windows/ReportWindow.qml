// The problem report: the form (REPORT), what the report says about the
// machine (SYSTEM) and about the task's inputs (INPUT). The report service
// chooses the task each time the window shows and clears the form when it
// hides.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"
import "../components"

Window {
    id: reportWindow
    objectName: "reportWindow"
    title: namespace.applicationTitlePrefix() + qsTr(" - Submit a report")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 640
    height: 600
    minimumWidth: 480
    minimumHeight: 420
    color: Style.background

    onVisibleChanged: {
        if (visible)
            report.init()
        else
            report.resetReportValues()
    }

    Connections {
        target: report
        function onCloseReportWindow() {
            if (reportWindow.visible)
                reportWindow.close()
        }
        function onGoToFirstTab() { reportTabBar.currentIndex = 0 }
    }

    // CLOSE asks first when the form holds the user's text; the report
    // service holds a report that waits for its inputs meanwhile.
    function askClose() {
        if (report.confirmClose())
            reportWindow.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        TabBar {
            id: reportTabBar
            objectName: "reportTabBar"
            Layout.fillWidth: true
            onCurrentItemChanged: if (reportWindow.visible && currentItem) analytics.sendScreen("report-tab-" + currentItem.text)
            TabButton { objectName: "reportTabReport"; text: qsTr("REPORT") }
            TabButton { objectName: "reportTabSystem"; text: qsTr("SYSTEM") }
            TabButton { objectName: "reportTabInput"; text: qsTr("INPUT"); enabled: report.rows > 0 }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: reportTabBar.currentIndex

            ColumnLayout {
                spacing: Style.spacing / 2
                Label { text: qsTr("Title") }
                TextField {
                    id: reportTitleField
                    objectName: "reportTitleField"
                    Layout.fillWidth: true
                    text: report.title
                    onTextEdited: report.title = text
                }
                Label { text: qsTr("Description") }
                ScrollView {
                    objectName: "reportMessageFrame"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    background: FieldFrame { focused: reportMessageField.activeFocus }
                    TextArea {
                        id: reportMessageField
                        objectName: "reportMessageField"
                        text: report.message
                        wrapMode: TextEdit.Wrap
                        onTextChanged: report.message = text
                    }
                }
                Label { text: qsTr("Your email") }
                TextField {
                    id: reportEmailField
                    objectName: "reportEmailField"
                    Layout.fillWidth: true
                    text: report.email
                    onTextEdited: report.email = text
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: Style.spacing
                Label { text: qsTr("Operating system:") }
                Label { objectName: "reportOsLabel"; Layout.fillWidth: true; text: report.os; wrapMode: Text.Wrap }
                Label { text: qsTr("Total memory:") }
                Label { objectName: "reportMemoryLabel"; text: report.memory }
                Label { text: qsTr("Working folder:") }
                Label { objectName: "reportWorkingDirLabel"; Layout.fillWidth: true; text: report.tilerWorkingDir; wrapMode: Text.WrapAnywhere }
                Label { text: qsTr("GDAL:") }
                Label { objectName: "reportGdalLabel"; text: report.gdalPackage }
                Label { Layout.alignment: Qt.AlignTop; text: qsTr("Disk volumes:") }
                ShownTextView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    textName: "reportDiskInfo"
                    text: report.diskInfo
                    font.family: "monospace"
                }
            }

            ColumnLayout {
                spacing: Style.spacing / 2
                Label { text: qsTr("Command line arguments") }
                ShownTextView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                    textName: "reportArguments"
                    wrapMode: TextEdit.WrapAnywhere
                    text: report.arguments
                }
                ListView {
                    id: reportFileList
                    objectName: "reportFileList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 90
                    visible: report.rows >= 2
                    clip: true
                    model: report
                    delegate: SelectableRow {
                        required property int index
                        required property var model
                        width: reportFileList.width
                        text: model.display
                        selected: model.selected
                        onClicked: report.selected = index
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    ShownTextView {
                        objectName: "reportFileInfoView"
                        anchors.fill: parent
                        textName: "reportFileInfo"
                        // Follows the selection and the descriptions as they
                        // come, while the window shows: reading one starts it.
                        text: reportWindow.visible ? report.fileInfo : ""
                        font.family: "monospace"
                    }
                    // The selected input's description is on its way. Made
                    // afresh each time the tab shows it: a sign started or
                    // faded while the tab was hidden would stay unseen.
                    Loader {
                        objectName: "reportFileInfoIndicator"
                        anchors.centerIn: parent
                        active: report.describing && parent.visible
                        visible: active
                        sourceComponent: BusyIndicator {}
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            // SUBMIT waits for the inputs' descriptions.
            BusyIndicator {
                objectName: "reportAssemblingIndicator"
                implicitWidth: 24
                implicitHeight: 24
                running: report.assembling
                visible: running
            }
            Button {
                objectName: "reportSubmitButton"
                text: qsTr("SUBMIT")
                enabled: !report.assembling
                onClicked: report.submitReport()
            }
            Button {
                objectName: "reportCloseButton"
                text: qsTr("CLOSE")
                onClicked: reportWindow.askClose()
            }
        }
    }
}
