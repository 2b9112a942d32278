// The main window: the menu, the wizard's pages and the message dialog.
// Every page reads the per-task services through the properties below,
// which follow the task being edited or, without one, the placeholders.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

ApplicationWindow {
    id: window
    objectName: "applicationWindow"
    visible: true
    width: 1024
    height: 720
    title: namespace.applicationName() + " " + namespace.applicationVersion()

    property bool hasSelectedTask: tasks.active !== null
    property QtObject outputCoordinates: hasSelectedTask ? tasks.active.outputCoordinates : dummyOutputCoordinatesService
    property QtObject tiler: hasSelectedTask ? tasks.active.tilerService : dummyTilerService
    property QtObject sources: hasSelectedTask ? tasks.active.sources : dummySourceService
    property QtObject tilerVector: hasSelectedTask ? tasks.active.tilerVectorService : dummyTilerVectorService
    property QtObject zoom: hasSelectedTask ? tasks.active.zoom : dummyZoomService
    property QtObject outputLayers: hasSelectedTask ? tasks.active.outputLayers : dummyOutputLayersService
    property QtObject addAttributes: hasSelectedTask ? tasks.active.addLayerAttributes : dummyAddLayerAttrService
    property QtObject addSourceLayer: hasSelectedTask ? tasks.active.addSourceLayer : dummyAddSourceLayerService
    property QtObject loading: hasSelectedTask ? tasks.active.loading : dummyLoadingThreadService
    property QtObject search: hasSelectedTask ? tasks.active.search : dummySearchSourceService
    property QtObject searchMerge: hasSelectedTask ? tasks.active.searchMerge : dummySearchMergeService
    property QtObject merger: hasSelectedTask ? tasks.active.merger : dummyMergeTilesService
    property QtObject estimates: hasSelectedTask ? tasks.active.estimates : dummyEstimatesService
    property QtObject map: hasSelectedTask ? tasks.active.mapService : dummyMapService
    property QtObject metadata: hasSelectedTask ? tasks.active.metadata : dummyMetadataService

    property bool quitting: false
    // The page shown: its WizardPage.Pages enumerator, which is its index in
    // the page stack.
    property int currentPage: WizardPage.CreateTilesPage

    // A forward move: the page history records it.
    function showPage(page) {
        pageHistory.insertPage(page)
        currentPage = page
    }

    // The Back step of the pages that show one: back to the page that led
    // here; returning to the task list drops the task being edited (never
    // the one running).
    function goBack() {
        const page = pageHistory.goBack()
        if (page === WizardPage.TasksPage)
            dropEditedTask()
        currentPage = page
    }

    function dropEditedTask() {
        if (tasks.active !== null && tasks.active !== tasks.running)
            tasks.removeActiveTask()
    }

    // "MY TASKS" of the start page: the task list, whatever the history
    // below the start page holds.
    function showTasks() {
        pageHistory.resetHistory(false)
        goBack()
    }

    // The Back of the input pages: no history step, but a question; leaving
    // drops the task being edited and starts over on the start page with a
    // new one.
    function leaveTask() {
        if (error.raiseQuestion(qsTr("Do you really want to leave the current task?"), qsTr("Warning"))
                !== ErrorService.Yes)
            return
        dropEditedTask()
        tasks.newTask()
        pageHistory.resetHistory(true)
    }

    Connections {
        target: pageHistory
        function onChangePage(page) { window.currentPage = page }
    }

    // The quit sequence of the menu, the window's closing and the quit
    // signals: while a task runs the user is asked first.
    function quitSequence(screen, ask) {
        if (ask && tasks.running !== null
                && error.raiseQuestion(qsTr("You have unfinished task(s) in the queue.<br/>Do you want to quit anyway?"),
                                       qsTr("Warning")) !== ErrorService.Yes)
            return
        quitting = true
        analytics.sendScreen(screen, "")
        tasks.cancelProcessing(true)
        if (hasSelectedTask)
            tasks.active.loading.abort(true)
        window.hide()
        menu.quitLaterApp()
    }

    onClosing: function (close) {
        if (quitting)
            return
        close.accepted = false
        quitSequence("quit", true)
    }

    menuBar: MenuBar {
        Menu {
            title: qsTr("&File")
            Action {
                id: openTaskAction
                objectName: "openTaskAction"
                text: qsTr("&Open task...")
                enabled: window.hasSelectedTask && !loading.isLoading
                onTriggered: {
                    if (window.tiler.loadTask(""))
                        window.showPage(WizardPage.InputPage)
                }
            }
            Action {
                id: saveTaskAction
                objectName: "saveTaskAction"
                text: qsTr("Sa&ve task...")
                enabled: window.hasSelectedTask && !loading.isLoading
                onTriggered: window.tiler.saveTask()
            }
            MenuSeparator {}
            Action { id: settingsAction; text: qsTr("&Settings"); enabled: !loading.isLoading }
            Action { id: cloudAccountAction; text: qsTr("Cloud &account"); enabled: !loading.isLoading }
            Action { id: tilesInCloudAction; text: qsTr("&Tiles in cloud"); enabled: false }
            MenuSeparator {}
            Action {
                id: quitAction
                text: qsTr("&Quit")
                shortcut: "Ctrl+Q"
                onTriggered: window.quitSequence("quit-menu", true)
            }
        }
        Menu {
            title: qsTr("&Help")
            Action { id: documentationAction; text: qsTr("Read &documentation") }
            Action { id: contactSupportAction; text: qsTr("Contact &support") }
            Action { id: submitReportAction; text: qsTr("Submit a &report") }
            Action {
                id: checkUpdatesAction
                text: qsTr("&Check for updates")
                enabled: !loading.isLoading
                onTriggered: {
                    analytics.sendScreen("updates-check", "")
                    autoUpdate.checkForUpdates(false)
                }
            }
            Action { id: licenseAgreementAction; text: qsTr("&License Agreement") }
            Action { id: aboutAction; text: qsTr("&About") }
            Action { id: giveFeedbackAction; text: qsTr("Give &product feedback") }
        }
    }

    Connections {
        target: menu
        function onSettingsClicked() { settingsAction.trigger() }
        function onQuitClicked() { quitAction.trigger() }
        function onCloudAccountClicked() { cloudAccountAction.trigger() }
        function onTilesInCloudClicked() { tilesInCloudAction.trigger() }
        function onDocumentationClicked() { documentationAction.trigger() }
        function onContactSupportClicked() { contactSupportAction.trigger() }
        function onSubmitReportClicked() { submitReportAction.trigger() }
        function onCheckUpdatesClicked() { checkUpdatesAction.trigger() }
        function onLicenseAgreementClicked() { licenseAgreementAction.trigger() }
        function onAboutClicked() { aboutAction.trigger() }
        function onGiveFeedbackClicked() { giveFeedbackAction.trigger() }
    }

    // The wizard's pages, one file each, in the order of WizardPage.Pages.
    StackLayout {
        id: pageStack
        objectName: "pageStack"
        anchors.fill: parent
        currentIndex: window.currentPage

        CreateTilesPage {}
        InputPage {}
        UploadInputPage {}
        SelectUploadPage {}
        OutputFormatPage {
            onBack: window.goBack()
            onNext: window.showPage(WizardPage.OutputSettingsPage)
        }
        OutputCoordinatesPage {
            onDone: window.goBack()
        }
        OutputVectorTilesPage {
            onBack: window.goBack()
            onNext: window.showPage(WizardPage.VectorOutputSettingsPage)
        }
        // Going on from here checks and chooses the output, then shows the task list.
        OutputSettingsPage {
            onBack: window.goBack()
            onNext: window.queueActiveTask()
        }
        ZoomLevelsPage {
            onBack: window.goBack()
        }
        VectorOutputSettingsPage {
            onBack: window.goBack()
            onNext: window.queueActiveTask()
        }
        ColorPickerPage {}
        GeoreferencerPage {
            onFinished: window.goBack()
        }
        CloudPushPage {}
        VelmoraUploadPage {}
        CompletePageFolder {}
        CompletePagePackage {}
        ViewRemotePage {}
        MergeInputPage {
            onNext: window.showPage(WizardPage.MergeSettingsPage)
        }
        // Going on from here chooses the output file, then shows the task list.
        MergeSettingsPage {
            onBack: window.goBack()
            onNext: window.queueActiveTask()
        }
        TasksPage {}
        ContinueBackPage {}
    }

    // The wizard's last step: the task being edited joins the queue.
    function queueActiveTask() {
        tasks.enqueueActiveTask()
        showPage(WizardPage.TasksPage)
    }

    // One message at a time from the error service; the answer ends its wait.
    Dialog {
        id: messageDialog
        objectName: "messageDialog"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        property int messageType: 0
        property alias text: messageText.text
        property string yesText: "YES"
        property string noText: "NO"

        ColumnLayout {
            Label {
                id: messageText
                Layout.maximumWidth: window.width * 0.6
                wrapMode: Text.Wrap
                textFormat: Text.RichText
            }
            Label {
                id: detailsText
                objectName: "messageDetails"
                Layout.maximumWidth: window.width * 0.6
                wrapMode: Text.Wrap
                visible: text.length > 0
                textFormat: Text.PlainText
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "messageYesButton"
                text: messageDialog.yesText
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "messageNoButton"
                text: messageDialog.noText
                visible: messageDialog.messageType === ErrorService.MessageQuestion
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: error.setAnswer(ErrorService.Yes)
        onRejected: error.setAnswer(messageType === ErrorService.MessageQuestion ? ErrorService.No
                                                                                   : ErrorService.Cancel)
    }

    Connections {
        target: error
        function onShowErrorMessage(type, title, message, details, yesButtonPosition,
                                    yesButtonText, noButtonText, icon) {
            messageDialog.messageType = type
            messageDialog.title = title
            messageDialog.text = message
            detailsText.text = details
            messageDialog.yesText = type === ErrorService.MessageQuestion ? yesButtonText : qsTr("OK")
            messageDialog.noText = noButtonText
            messageDialog.open()
        }
    }
}
