// The main window: the menu, the wizard's pages and the message dialog.
// Every page reads the per-task services through the properties below,
// which follow the task being edited or, without one, the placeholders.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../Common"
import "dialogs"
import "pages"
import "windows"

ApplicationWindow {
    id: window
    objectName: "applicationWindow"
    visible: true
    width: 1024
    height: 720
    font.family: Style.fontFamily
    title: namespace.applicationTitlePrefix()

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
                // As the start page's "Open saved task": only into a fresh
                // task; the loader moves to the Input page once it has read
                // the file.
                enabled: window.hasSelectedTask && tasks.active.workflow === Task.None && !loading.isLoading
                onTriggered: tasks.loadTask()
            }
            Action {
                id: saveTaskAction
                objectName: "saveTaskAction"
                text: qsTr("Sa&ve task...")
                enabled: window.hasSelectedTask && !loading.isLoading
                onTriggered: window.tiler.saveTask()
            }
            MenuSeparator {}
            Action {
                id: settingsAction
                objectName: "settingsAction"
                text: qsTr("&Settings")
                enabled: !loading.isLoading
                onTriggered: window.openWindow(settingsWindow, "window-settings")
            }
            Action {
                id: cloudAccountAction
                objectName: "cloudAccountAction"
                text: qsTr("Cloud &account")
                enabled: !loading.isLoading
                onTriggered: window.openWindow(cloudAccountWindow, "window-cloud-account")
            }
            Action {
                id: tilesInCloudAction
                objectName: "tilesInCloudAction"
                text: qsTr("&Tiles in cloud")
                enabled: !cloud.anonymous
                onTriggered: {
                    const link = links.vlCloud("tiles", "menu | top", "tiles in cloud")
                    if (link.length > 0)
                        Qt.openUrlExternally(link)
                }
            }
            MenuSeparator {}
            Action {
                id: quitAction
                objectName: "quitAction"
                text: qsTr("&Quit")
                shortcut: "Ctrl+Q"
                onTriggered: window.quitSequence("quit-menu", true)
            }
        }
        Menu {
            title: qsTr("&Help")
            Action {
                id: documentationAction
                objectName: "documentationAction"
                text: qsTr("Read &documentation")
                onTriggered: window.openLink(links.vlDoc("main-guides", "menu | top", "read documentation"))
            }
            Action {
                id: contactSupportAction
                objectName: "contactSupportAction"
                text: qsTr("Contact &support")
                onTriggered: window.openLink(links.vlDoc("new-support-request", "menu | top", "contact support"))
            }
            Action {
                id: submitReportAction
                objectName: "submitReportAction"
                text: qsTr("Submit a &report")
                onTriggered: window.openWindow(reportWindow, "window-report")
            }
            Action {
                id: checkUpdatesAction
                objectName: "checkUpdatesAction"
                text: qsTr("&Check for updates")
                enabled: !loading.isLoading
                onTriggered: {
                    analytics.sendScreen("updates-check", "")
                    autoUpdate.checkForUpdates(false)
                }
            }
            Action {
                id: licenseAgreementAction
                objectName: "licenseAgreementAction"
                text: qsTr("&License Agreement")
                onTriggered: window.openWindow(licenseWindow, "window-agreement")
            }
            Action {
                id: aboutAction
                objectName: "aboutAction"
                text: qsTr("&About")
                onTriggered: window.openWindow(aboutWindow, "dialog-about")
            }
            Action {
                id: giveFeedbackAction
                objectName: "giveFeedbackAction"
                text: qsTr("Give &product feedback")
                onTriggered: window.openWindow(feedbackDialog, "dialog-feedback-open")
            }
        }
    }

    // Opens a link of the product's sites in the browser; a site without
    // a configured address gives an empty link, which opens nothing.
    function openLink(link) {
        if (link.length > 0)
            Qt.openUrlExternally(link)
    }

    // Shows one of the main window's own windows centred over it; `label`
    // is its usage event ("window-settings").
    function openWindow(child, label) {
        analytics.sendScreen(label)
        child.x = window.x + (window.width - child.width) / 2
        child.y = window.y + (window.height - child.height) / 2
        child.show()
        child.raise()
        child.requestActivate()
    }

    SettingsWindow { id: settingsWindow }
    CloudAccountWindow { id: cloudAccountWindow }
    CloudLoginWindow { id: cloudLoginWindow }

    // The cloud sign-in window, with why it is asked for (may be empty).
    function openCloudLogin(message) {
        cloudLoginWindow.open(message)
    }
    LicenseWindow { id: licenseWindow }
    AboutWindow { id: aboutWindow }
    ReportWindow { id: reportWindow }
    FeedbackDialog { id: feedbackDialog }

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
        UploadInputPage {
            onNext: window.showPage(WizardPage.SelectUploadPage)
        }
        SelectUploadPage {
            onChosen: function (page) { window.showUploadPage(page) }
        }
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
        // The georeferencer's web view exists only while its page is shown
        // (and the web engine's QML module loads with it, not at start).
        Loader {
            id: georeferencerLoader
            objectName: "georeferencerLoader"
            active: window.currentPage === WizardPage.GeoreferencerPage
            source: "pages/GeoreferencerPage.qml"
            onLoaded: item.finished.connect(window.goBack)
        }
        CloudPushPage {
            onNext: window.advanceUpload(false)
        }
        VelmoraUploadPage {
            onNext: window.advanceUpload(true)
        }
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

    // The georeferencer page on a source of the task being edited.
    function openGeoreferencer(source) {
        showPage(WizardPage.GeoreferencerPage)
        georeferencerLoader.item.open(source)
    }

    // An upload page (Velmora Cloud or a bucket) shows with a default title.
    function showUploadPage(page) {
        if (tasks.active)
            tasks.active.makeDefaultTilesetTitle()
        showPage(page)
    }

    // Going on from an upload page: the Velmora Cloud upload needs a
    // signed-in account; the upload settings must pass their check.
    function advanceUpload(velmora) {
        if (velmora && cloud.anonymous) {
            openCloudLogin("")
            return
        }
        if (cloudPush.verifyInputsAndSchedule())
            queueActiveTask()
    }

    // The wizard's last step: the task being edited joins the queue.
    function queueActiveTask() {
        tasks.enqueueActiveTask()
        showPage(WizardPage.TasksPage)
    }

    // Updates: a silent check once the window is up, the update dialog when
    // the feed offers a newer build, its texts as messages, and the quit
    // sequence (without its question, asked already) once the updater runs.
    UpdateDialog { id: updateDialog }

    // Automated test runs leave the start-up check out, so that no test
    // meets the outside download server; the menu's check still works.
    Component.onCompleted: {
        if (settings.checkForUpdates && !settings.runningAutotest())
            autoUpdate.checkForUpdates(true)
    }

    Connections {
        target: autoUpdate
        function onUpdateAvailable() { updateDialog.open() }
        function onErrorMessage(message) {
            error.requestShowMessage(ErrorService.MessageError, message, qsTr("Update error"))
        }
        function onInformationMessage(message) { error.requestShowMessage(ErrorService.MessageInfo, message, "") }
        function onUpdaterStarted() { window.quitSequence("quit", false) }
    }

    // One message at a time from the error service; the answer ends its wait.
    MessageDialog { id: messageDialog }

    Connections {
        target: error
        function onShowErrorMessage(type, title, message, details, yesButtonPosition,
                                    yesButtonText, noButtonText, icon) {
            messageDialog.show(type, title, message, details, yesButtonPosition, yesButtonText, noButtonText, icon)
        }
    }
}
