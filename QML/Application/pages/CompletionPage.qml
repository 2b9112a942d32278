// What the completion pages share: the tile set that a finished render or
// merge of the task chosen on the Tasks page produced, drawn by the map
// preview, with its place on disk. A render's file is previewed as the
// task's output file, a merge's result by the merge's own preview; a
// folder's preview is made by the tile server for the page. The preview is loaded again when
// a render finishes, so a page shown during the render follows its end. An
// output moved or deleted since is said to be gone, and one that holds no
// tiles the preview can read (a file put in its place, a tile set whose
// tiles were deleted) is said to be unreadable; neither gets a map. The
// output is looked at off the window's thread: the page waits for the answer.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"
import "../../Common"

Item {
    id: page

    // The render wrote a folder of tiles (else one file).
    property bool folder: false

    readonly property QtObject task: tasks.options
    // A merge's result is its own preview, kept by the merge.
    readonly property bool merge: task !== null && task.workflow === Task.Merging
    readonly property QtObject mergeResult: merge ? task.merger.outputFile : null
    readonly property string output: !task ? "" : merge ? (mergeResult ? mergeResult.filepath : "")
                                                        : task.tilerService.output
    // The source the preview draws; set again to reload it.
    property QtObject shown: null
    // The folder's preview that this page asked the tile server for, and
    // the request it waits for (the preview is made off the window's
    // thread; 0: none).
    property QtObject folderPreview: null
    property int folderRequest: 0
    // The output is no longer where the task wrote it.
    property bool outputMissing: false
    // The output is there but holds no tiles the preview can read.
    property bool outputUnreadable: false
    // Why: a file SQLite opens beside the output (its journal) would hold
    // the reader for good (empty for any other reason).
    property string refusal: ""
    // The look at the output this page waits for (0: none); it runs off
    // the window's thread, since opening a tile set may wait on a file.
    property int checking: 0

    function dropFolderPreview() {
        if (folderPreview)
            tileServer.removeSource(folderPreview)
        folderPreview = null
        folderRequest = 0
    }

    function reload() {
        shown = null
        preview.source = ""
        dropFolderPreview()
        outputMissing = false
        outputUnreadable = false
        refusal = ""
        checking = 0
        if (!visible || !task)
            return
        if (output.length > 0)
            checking = tasks.checkOutput(output)
        else
            show()
    }

    function show() {
        if (folder) {
            // The map comes with the folder's preview.
            if (output.length > 0)
                folderRequest = tileServer.requestSource(output)
            return
        }
        if (merge)
            showMap(mergeResult)
        else
            showMap(task.sources.outputFile ? task.sources.outputFile.viewerSource : null)
    }

    function showMap(source) {
        shown = source
        preview.source = ""
        preview.setSource("../components/MapComponent.qml", { vsrc: shown })
    }

    onTaskChanged: reload()
    onVisibleChanged: reload()
    // The result's preview is made off the window's thread: it may come
    // after the page was shown.
    onMergeResultChanged: if (visible) reload()

    Connections {
        target: tileServer
        function onSourceMade(request, source) {
            if (request !== page.folderRequest)
                return
            page.folderRequest = 0
            if (!source)
                return
            if (!page.visible) {
                tileServer.removeSource(source)
                return
            }
            page.folderPreview = source
            page.showMap(source)
        }
    }

    Connections {
        target: page.task && !page.merge && !page.folder ? page.task.sources : null
        function onOutputFileChanged() {
            if (page.visible && page.checking === 0 && !page.outputMissing && !page.outputUnreadable)
                page.show()
        }
    }

    Connections {
        target: renderer
        function onRenderingFinished() { page.reload() }
    }

    Connections {
        target: tasks
        function onOutputChecked(ticket, missing, holdsTiles, why) {
            if (ticket !== page.checking)
                return
            page.checking = 0
            page.outputMissing = missing
            page.outputUnreadable = !missing && !holdsTiles
            page.refusal = why
            if (!page.outputMissing && !page.outputUnreadable)
                page.show()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            objectName: page.objectName + "Name"
            Layout.fillWidth: true
            text: page.shown ? page.shown.filename : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 22
        }
        Label {
            objectName: page.objectName + "Path"
            Layout.fillWidth: true
            text: page.output
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: "#6c757d"
        }
        Label {
            objectName: page.objectName + "Missing"
            Layout.fillWidth: true
            visible: page.outputMissing
            text: qsTr("%1 is no longer there: it was moved or deleted.").arg(page.output)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.error
        }
        Label {
            objectName: page.objectName + "Unreadable"
            Layout.fillWidth: true
            visible: page.outputUnreadable
            text: page.refusal.length > 0
                  ? qsTr("%1 can't be shown: %2").arg(page.output).arg(page.refusal)
                  : qsTr("%1 can't be shown: it holds no tiles that can be read. It was replaced, or its tiles were deleted.").arg(page.output)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.error
        }

        // The map (and with it the web engine) exists while the page shows.
        Loader {
            id: preview
            objectName: page.objectName + "Preview"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: page.objectName + "BackButton"
                text: qsTr("BACK")
                onClicked: window.goBack()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: page.objectName + "OpenFolderButton"
                text: qsTr("Open output folder")
                enabled: page.task !== null
                onClicked: tasks.openOutputFolder()
            }
        }
    }
}
