// The queue page ("My tasks"): the listed tasks with their type, status and
// progress, the running render's clock, and the actions on the task chosen
// in the list (report, cancel, edit, remove, save, view the result, open
// folder). Everything comes
// from the task queue ("tasks") and the render service ("renderer").
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"
import "../dialogs"

Item {
    id: tasksPage
    objectName: "TasksPage"

    property QtObject selected: tasks.options
    readonly property bool selectedBusy: selected !== null && isBusy(selected.status)
    // The chosen task published a tile set: a finished upload, or a render
    // or merge with its upload.
    readonly property bool selectedUploaded: selected !== null && selected.status === Task.StateFinished
                                             && selected.cloud >= 0
                                             && (selected.workflow === Task.Uploading || selected.uploadPending())
    // The chosen task made a tile set here: a finished render or merge.
    readonly property bool selectedHasResult: selected !== null && selected.status === Task.StateFinished
                                              && (selected.workflow === Task.Rendering
                                                  || selected.workflow === Task.Merging)
    readonly property QtObject runningMerge: tasks.running !== null && tasks.running.workflow === Task.Merging
                                             ? tasks.running.merger : null

    // A task in one of these states is worked on: it can be cancelled, never
    // edited or removed.
    function isBusy(status) {
        return status === Task.StateProcessing || status === Task.StateUploading
            || status === Task.StateCloudProcessing
    }

    // The page opens with nothing chosen or edited.
    onVisibleChanged: {
        if (!visible)
            return
        tasks.options = null
        tasks.active = null
    }

    Shortcut {
        sequences: [StandardKey.New]
        enabled: tasksPage.visible
        onActivated: tasks.newTask()
    }

    Connections {
        target: tasks
        // An emptied list starts a new task (its creation moves on below).
        function onRowsChanged() {
            if (tasksPage.visible && tasks.rows === 0 && tasks.active === null)
                tasks.newTask()
        }
        function onTaskCreated() {
            if (tasksPage.visible)
                window.showPage(WizardPage.CreateTilesPage)
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 24

        RowLayout {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            Label {
                objectName: "tasksGreeting"
                Layout.fillWidth: true
                text: tasks.queueMessage.length > 0 ? tasks.queueMessage : qsTr("My tasks")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 22
            }
            Button {
                objectName: "addNewTaskButton"
                text: qsTr("ADD NEW TASK")
                highlighted: true
                onClicked: tasks.newTask()
            }
        }

        ListView {
            id: taskList
            objectName: "taskList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: runningWork.top
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            clip: true
            spacing: 4
            model: tasks
            ScrollBar.vertical: ScrollBar {}
            delegate: SelectableRow {
                id: taskRow
                objectName: "taskRow" + index
                width: taskList.width
                selected: model.options
                onClicked: model.options = true
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: model.display
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        Layout.preferredWidth: 260
                    }
                    Label { text: model.type; Layout.preferredWidth: 130 }
                    Label {
                        objectName: "taskStatus" + index
                        text: model.status
                        Layout.preferredWidth: 140
                    }
                    ProgressBar {
                        objectName: "taskProgress" + index
                        Layout.preferredWidth: 120
                        from: 0
                        to: 100
                        value: parseInt(model.processing) || 0
                        visible: model.statuscode === Task.StateProcessing
                    }
                    Label { text: model.processing; Layout.preferredWidth: 50 }
                    Label { text: model.upload; Layout.preferredWidth: 50 }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "taskReportLink" + index
                        flat: true
                        text: qsTr("Report")
                        visible: model.statuscode !== Task.StateReady
                        onClicked: {
                            analytics.sendScreen("task-status-report")
                            model.options = true
                            reportDialog.open()
                        }
                    }
                }
            }
        }

        Column {
            id: runningWork
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: actions.top
            anchors.bottomMargin: 12
            spacing: 8

            // The running work: the render's clock and progress, or the merge's stage.
            RowLayout {
                width: parent.width
                spacing: 16
                visible: renderer.rendering || tasksPage.runningMerge !== null
                Label {
                    objectName: "renderElapsed"
                    visible: renderer.rendering
                    text: qsTr("Elapsed: %1").arg(renderer.timeElapsed)
                }
                Label {
                    objectName: "renderRemaining"
                    visible: renderer.rendering && renderer.timeRemaining.length > 0
                    text: qsTr("Remaining: %1").arg(renderer.timeRemaining)
                }
                Label {
                    objectName: "mergeStage"
                    visible: tasksPage.runningMerge !== null
                    text: tasksPage.runningMerge !== null ? tasksPage.runningMerge.stateMessage : ""
                    textFormat: Text.PlainText
                }
                ProgressBar {
                    objectName: "runningProgress"
                    Layout.fillWidth: true
                    from: 0
                    to: renderer.rendering ? Math.max(renderer.total, 1)
                                           : tasksPage.runningMerge !== null ? Math.max(tasksPage.runningMerge.total, 1) : 1
                    value: renderer.rendering ? renderer.done
                                              : tasksPage.runningMerge !== null ? tasksPage.runningMerge.done : 0
                }
            }
            Label {
                objectName: "renderingTime"
                visible: !renderer.rendering && renderer.renderingTimeText.length > 0
                text: qsTr("Last render took %1").arg(renderer.renderingTimeText)
            }
        }

        // The actions on the chosen task; a task being worked on is offered
        // only its cancel and its report. The row keeps its place whatever
        // it shows, and the cancel comes first.
        RowLayout {
            id: actions
            objectName: "taskActions"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            height: reportButton.implicitHeight
            spacing: 8
            Button {
                objectName: "cancelTaskButton"
                // Above its neighbours while the row is laid out anew, so a
                // click right after the choice stops the task.
                z: 1
                text: qsTr("Cancel task")
                visible: tasksPage.selectedBusy && tasksPage.selected === tasks.running
                onClicked: { analytics.sendScreen("task-options-cancel"); tasks.cancelProcessing(false) }
            }
            Button {
                id: reportButton
                objectName: "taskReportButton"
                text: qsTr("Report")
                visible: tasksPage.selected !== null
                onClicked: { analytics.sendScreen("task-options-report"); reportDialog.open() }
            }
            Button {
                objectName: "editTaskButton"
                text: qsTr("Edit task")
                visible: tasksPage.selected !== null && !tasksPage.selectedBusy
                onClicked: { analytics.sendScreen("task-options-edit"); tasks.editOptionsTask() }
            }
            Button {
                objectName: "removeTaskButton"
                text: qsTr("Remove task")
                visible: tasksPage.selected !== null && !tasksPage.selectedBusy
                onClicked: { analytics.sendScreen("task-options-remove"); tasks.removeOptionsTask() }
            }
            Button {
                objectName: "saveTaskButton"
                text: qsTr("Save task")
                visible: tasksPage.selected !== null && !tasksPage.selectedBusy
                         && tasksPage.selected.workflow === Task.Rendering
                onClicked: { analytics.sendScreen("task-options-save"); tasksPage.selected.tilerService.saveTask() }
            }
            // A Velmora Cloud upload opens in the browser; a bucket's maps in
            // their dialog, once the dialog's earlier work has ended.
            Button {
                objectName: "openInCloudButton"
                text: qsTr("Open in cloud")
                visible: tasksPage.selectedUploaded
                onClicked: { analytics.sendScreen("task-options-open-cloud"); tasksPage.openInCloud(tasksPage.selected) }
            }
            Button {
                objectName: "viewRemoteButton"
                text: qsTr("View map")
                visible: tasksPage.selectedUploaded && tasksPage.selected.sources.remoteSource !== null
                         && tasksPage.selected.sources.remoteSource.tileJsonUrl.length > 0
                onClicked: { analytics.sendScreen("task-options-view-map"); window.showPage(WizardPage.ViewRemotePage) }
            }
            Button {
                objectName: "viewResultButton"
                text: qsTr("View result")
                visible: tasksPage.selectedHasResult
                onClicked: { analytics.sendScreen("task-options-view-result"); window.showPage(tasksPage.resultPage(tasksPage.selected)) }
            }
            Button {
                objectName: "openOutputFolderButton"
                text: qsTr("Open output folder")
                visible: tasksPage.selected !== null && tasksPage.selected.workflow !== Task.None
                onClicked: { analytics.sendScreen("task-options-open-folder"); tasks.openOutputFolder() }
            }
        }
    }

    // The completion page of a finished task: a folder of tiles, or one
    // file (every merge, and renders into MBTiles or GeoPackage).
    function resultPage(task) {
        return task.workflow === Task.Rendering && task.tilerService.storeType === TilerService.StoreFolder
                ? WizardPage.CompletePageFolder : WizardPage.CompletePagePackage
    }

    function openInCloud(task) {
        if (task.cloud === CloudPushService.CloudVelmora) {
            if (task.browserUrl().length > 0)
                Qt.openUrlExternally(task.browserUrl())
        } else if (cloudPushMaps.processing) {
            error.requestShowMessage(ErrorService.MessageInfo,
                                     qsTr("This option will be available once all the requested operations are finished."),
                                     qsTr("Maps management in progress"))
        } else {
            mapsDialog.openForOptionsTask()
        }
    }

    CloudPushMapsDialog { id: mapsDialog }

    Dialog {
        id: reportDialog
        objectName: "taskReportDialog"
        anchors.centerIn: parent
        width: Math.min(tasksPage.width * 0.8, 720)
        height: Math.min(tasksPage.height * 0.8, 560)
        modal: true
        title: qsTr("Task report")
        onOpened: analytics.sendScreen("dialog-task-report")
        standardButtons: Dialog.Close

        ScrollView {
            anchors.fill: parent
            clip: true
            Label {
                objectName: "taskReportText"
                width: reportDialog.availableWidth
                wrapMode: Text.Wrap
                textFormat: Text.RichText
                text: reportDialog.visible ? tasks.optionsTaskReport() : ""
            }
        }
    }
}
