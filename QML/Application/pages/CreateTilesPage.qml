// The start page of a task (Create Tiles): the choice of what the task does
// (create tiles from files dropped here or added on the next page, merge
// tile sets, upload a tile set), a saved task to open, and "MY TASKS" back
// to the task list while it holds tasks. A fresh task waits here with no
// kind chosen.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: createTilesPage
    objectName: "CreateTilesPage"

    readonly property bool ready: window.hasSelectedTask && !loading.isLoading

    onVisibleChanged: {
        if (visible && window.hasSelectedTask)
            tasks.active.workflow = Task.None
    }

    DropArea {
        id: dropArea
        objectName: "createTilesDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        enabled: createTilesPage.ready
        onDropped: function (drop) {
            if (!drop.hasUrls)
                return
            drop.accept()
            analytics.sendScreen("add-file-drop-select")
            window.sources.parseAndStart(drop.urls, false)
            window.showPage(WizardPage.InputPage)
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 24
        radius: 8
        color: dropArea.containsDrag ? "#e3edf7" : "transparent"
        border.color: dropArea.containsDrag ? "#457b9d" : "transparent"
    }

    Button {
        objectName: "myTasksButton"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 24
        text: qsTr("MY TASKS")
        visible: tasks.rows > 0
        enabled: !loading.isLoading
        onClicked: window.showTasks()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: namespace.applicationName()
            font.pixelSize: 32
            color: "#1d3557"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Version %1").arg(namespace.applicationVersion())
            font.pixelSize: 16
            color: "#457b9d"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 16
            Button {
                objectName: "createTilesButton"
                text: qsTr("CREATE TILES")
                highlighted: true
                enabled: createTilesPage.ready
                onClicked: window.showPage(WizardPage.InputPage)
            }
            Button {
                objectName: "mergeTilesButton"
                text: qsTr("MERGE TILES")
                enabled: createTilesPage.ready
                onClicked: {
                    tasks.active.workflow = Task.Merging
                    window.showPage(WizardPage.MergeInputPage)
                }
            }
            Button {
                objectName: "uploadTilesButton"
                text: qsTr("UPLOAD TILES")
                enabled: createTilesPage.ready
                onClicked: {
                    tasks.active.workflow = Task.Uploading
                    window.showPage(WizardPage.UploadInputPage)
                }
            }
        }
        Button {
            objectName: "openTaskButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: qsTr("OPEN SAVED TASK")
            enabled: createTilesPage.ready
            onClicked: tasks.loadTask()
        }
    }

    // The wizard's first page makes the first task and starts the history.
    Component.onCompleted: {
        tasks.newTask()
        pageHistory.insertPage(WizardPage.CreateTilesPage)
    }
}
