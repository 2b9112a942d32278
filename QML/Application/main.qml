// The main window: the menu, the wizard's pages and the message dialog.
// Every page reads the per-task services through the properties below,
// which follow the task being edited or, without one, the placeholders.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

ApplicationWindow {
    id: window
    objectName: "mainWindow"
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
    // The page shown, by its number in the page history (0 Create Tiles,
    // 1 the Input Page, 2 Output Format, 3 Output Settings, 17 Merge Input,
    // 18 Merge Settings, 19 Tasks).
    property int currentPage: 0

    function showPage(page) {
        pageHistory.insertPage(page)
        currentPage = page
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
                        window.showPage(1)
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

    // The first page: Create Tiles.
    Rectangle {
        id: createTilesPage
        objectName: "createTilesPage"
        anchors.fill: parent
        color: "#f4f6f8"
        visible: window.currentPage === 0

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
                enabled: window.hasSelectedTask && !loading.isLoading
                onClicked: {
                    if (window.tiler.loadTask(""))
                        window.showPage(1)
                }
            }
            Button {
                objectName: "createTilesButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("CREATE TILES")
                enabled: window.hasSelectedTask
                onClicked: window.showPage(1)
            }
            Button {
                objectName: "mergeTilesButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("MERGE TILES")
                enabled: window.hasSelectedTask
                onClicked: {
                    tasks.active.workflow = Task.Merging
                    window.showPage(17)
                }
            }
        }

        Component.onCompleted: {
            tasks.newTask()
            pageHistory.insertPage(0)
        }
    }

    InputPage {
        anchors.fill: parent
        visible: window.currentPage === 1
    }

    // On from the Input Page to the output pages.
    Button {
        objectName: "inputNextButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: window.currentPage === 1
        text: qsTr("NEXT")
        onClicked: window.showPage(window.tiler.vectorConversion ? 6 : 2)
    }

    OutputFormatPage {
        anchors.fill: parent
        visible: window.currentPage === 2
        onBack: window.showPage(1)
        onNext: window.showPage(3)
    }

    // The output coordinate system, opened from the Output Format page.
    Button {
        objectName: "outputCoordinatesButton"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: window.currentPage === 2
        text: qsTr("OUTPUT COORDINATES")
        onClicked: window.showPage(5)
    }
    OutputCoordinatesPage {
        anchors.fill: parent
        visible: window.currentPage === 5
        onDone: window.currentPage = pageHistory.goBack()
    }

    // Going on from here checks and chooses the output, then shows the Tasks page.
    OutputSettingsPage {
        anchors.fill: parent
        visible: window.currentPage === 3
        onBack: window.showPage(2)
        onNext: window.queueActiveTask()
    }

    // Zoom levels per input, opened from the Output Settings page.
    Button {
        objectName: "zoomLevelsButton"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: window.currentPage === 3
        text: qsTr("ZOOM LEVELS PER FILE")
        onClicked: window.showPage(8)
    }
    ZoomLevelsPage {
        anchors.fill: parent
        visible: window.currentPage === 8
        onBack: window.currentPage = pageHistory.goBack()
    }

    // Vector tasks: the output layers, then the vector settings, then the queue.
    OutputVectorTilesPage {
        anchors.fill: parent
        visible: window.currentPage === 6
        onBack: window.showPage(1)
        onNext: window.showPage(9)
    }

    VectorOutputSettingsPage {
        anchors.fill: parent
        visible: window.currentPage === 9
        onBack: window.showPage(6)
        onNext: window.queueActiveTask()
    }

    MergeInputPage {
        anchors.fill: parent
        visible: window.currentPage === 17
        onNext: window.showPage(18)
    }

    // Going on from here chooses the output file, then shows the Tasks page.
    MergeSettingsPage {
        anchors.fill: parent
        visible: window.currentPage === 18
        onBack: window.showPage(17)
        onNext: window.queueActiveTask()
    }

    TasksPage {
        anchors.fill: parent
        visible: window.currentPage === 19
    }

    // The wizard's last step: the task being edited joins the queue.
    function queueActiveTask() {
        tasks.enqueueActiveTask()
        showPage(19)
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
