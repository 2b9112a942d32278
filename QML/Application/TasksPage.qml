// The queue page ("My tasks"): the listed tasks with their type, status and
// progress, the running render's clock, and the actions on one task (report,
// cancel, edit, remove, open folder). Everything comes from the task queue
// ("tasks") and the render service ("renderer").
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: tasksPage
    objectName: "TasksPage"

    property QtObject selected: tasks.options
    readonly property bool selectedBusy: selected !== null
        && (selected.status === Task.StateProcessing || selected.status === Task.StateUploading
            || selected.status === Task.StateCloudProcessing)

    // The page opens with nothing selected or edited.
    onVisibleChanged: {
        if (!visible)
            return
        tasks.options = null
        tasks.active = null
    }

    Connections {
        target: tasks
        function onRowsChanged() {
            if (tasksPage.visible && tasks.rows === 0 && tasks.active === null && tasks.newTask())
                window.showPage(WizardPage.CreateTilesPage)
        }
        function onTaskCreated() {
            if (tasksPage.visible)
                window.showPage(WizardPage.CreateTilesPage)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Label {
                objectName: "tasksGreeting"
                Layout.fillWidth: true
                text: tasks.queueMessage.length > 0 ? tasks.queueMessage : qsTr("My tasks")
                font.pixelSize: 22
                textFormat: Text.PlainText
            }
            Button {
                objectName: "addNewTaskButton"
                text: qsTr("ADD NEW TASK")
                onClicked: tasks.newTask()
            }
        }

        ListView {
            id: taskList
            objectName: "taskList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: tasks
            delegate: ItemDelegate {
                objectName: "taskRow" + index
                width: taskList.width
                highlighted: model.options
                onClicked: model.options = true
                contentItem: RowLayout {
                    Label { text: model.display; textFormat: Text.PlainText; Layout.preferredWidth: 240 }
                    Label { text: model.type; Layout.preferredWidth: 140 }
                    Label { objectName: "taskStatus" + index; text: model.status; Layout.preferredWidth: 160 }
                    Label { text: model.processing; Layout.preferredWidth: 70 }
                    Label { text: model.upload; Layout.preferredWidth: 70 }
                }
            }
        }

        RowLayout {
            visible: renderer.rendering
            Label { objectName: "renderElapsed"; text: qsTr("Elapsed: %1").arg(renderer.timeElapsed) }
            Label { objectName: "renderRemaining"; text: qsTr("Remaining: %1").arg(renderer.timeRemaining) }
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: renderer.total > 0 ? renderer.total : 1
                value: renderer.done
            }
        }

        RowLayout {
            enabled: tasksPage.selected !== null
            Button {
                objectName: "taskReportButton"
                text: qsTr("Report")
                onClicked: reportDialog.open()
            }
            Button {
                objectName: "cancelTaskButton"
                text: qsTr("Cancel task")
                enabled: tasksPage.selectedBusy && tasksPage.selected === tasks.running
                onClicked: tasks.cancelProcessing(false)
            }
            Button {
                objectName: "editTaskButton"
                text: qsTr("Edit task")
                enabled: tasksPage.selected !== null && !tasksPage.selectedBusy
                onClicked: tasks.editOptionsTask()
            }
            Button {
                objectName: "removeTaskButton"
                text: qsTr("Remove task")
                enabled: tasksPage.selected !== null && !tasksPage.selectedBusy
                onClicked: tasks.removeOptionsTask()
            }
            Button {
                objectName: "openOutputFolderButton"
                text: qsTr("Open output folder")
                enabled: tasksPage.selected !== null && tasksPage.selected.workflow !== Task.None
                onClicked: tasks.openOutputFolder()
            }
        }
    }

    Dialog {
        id: reportDialog
        objectName: "taskReportDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Task report")
        standardButtons: Dialog.Close
        Label {
            objectName: "taskReportText"
            width: tasksPage.width * 0.6
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: reportDialog.visible ? tasks.optionsTaskReport() : ""
        }
    }
}
