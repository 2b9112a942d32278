// The start page: open a saved task, create tiles or merge tile sets.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Rectangle {
    id: createTilesPage
    objectName: "CreateTilesPage"
    color: "#f4f6f8"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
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
        Button {
            objectName: "openTaskButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("OPEN SAVED TASK")
            enabled: window.hasSelectedTask && !window.loading.isLoading
            onClicked: {
                if (window.tiler.loadTask(""))
                    window.showPage(WizardPage.InputPage)
            }
        }
        Button {
            objectName: "createTilesButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("CREATE TILES")
            enabled: window.hasSelectedTask
            onClicked: window.showPage(WizardPage.InputPage)
        }
        Button {
            objectName: "mergeTilesButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("MERGE TILES")
            enabled: window.hasSelectedTask
            onClicked: {
                tasks.active.workflow = Task.Merging
                window.showPage(WizardPage.MergeInputPage)
            }
        }
        Button {
            objectName: "myTasksButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("MY TASKS")
            visible: tasks.rows > 0
            onClicked: window.showTasks()
        }
    }

    Component.onCompleted: {
        tasks.newTask()
        pageHistory.insertPage(WizardPage.CreateTilesPage)
    }
}
