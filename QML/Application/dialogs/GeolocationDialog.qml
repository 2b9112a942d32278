// Places an input without georeference on the earth: a typed bounding box,
// three corner positions, an affine geotransform or sidecar files (world
// file, OziExplorer, MapInfo). Opened by the input list when an added file
// has no georeference (guided) or by the user. When a guided dialog closes
// and the input still has no coordinate system, the coordinate-system
// dialog is asked for next; otherwise the guided step ends. The visual
// georeferencer and a georeference saved by it earlier are offered too.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Dialog {
    id: dialog
    objectName: "geolocationDialog"
    onOpened: analytics.sendScreen("dialog-geolocation")
    title: qsTr("Geolocation")
    modal: true
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape

    property QtObject source: null
    property QtObject sources: null
    property bool guided: false
    // The row of the georeferencer's saved work for this image, or -1.
    property int autosaveIndex: -1

    // The user asks for the visual georeferencer on this source.
    signal visualGeoreferencer(QtObject source)

    // Source.GEOLOCATION: the world-file, OziExplorer and MapInfo filters.
    readonly property int geolocationFiles: 0
    readonly property var placeholders: [
        qsTr("West South East North"),
        qsTr("east1 north1 east2 north2 east3 north3"),
        qsTr("posX scaleX rotX posY rotY scaleY")
    ]

    function openFor(newSource, isGuided) {
        source = newSource
        guided = isGuided === true
        method.currentIndex = 0
        autosaveIndex = newSource ? georeferencer.getAutosaveIndex(newSource) : -1
        fillText()
        open()
    }

    function fillText() {
        if (!source)
            return
        if (method.currentIndex === 0)
            valueText.text = source.getBoundingBox()
        else if (method.currentIndex === 2)
            valueText.text = source.getGeotransformation()
        else
            valueText.text = ""
    }

    // Applies the typed text with the chosen method; closes on success.
    function apply() {
        if (!source)
            return false
        let accepted = false
        if (method.currentIndex === 0)
            accepted = source.setBoundingBox(valueText.text)
        else if (method.currentIndex === 1)
            accepted = source.setCorners(valueText.text)
        else if (method.currentIndex === 2)
            accepted = source.setGeotransformation(valueText.text)
        if (accepted)
            close()
        return accepted
    }

    onClosed: {
        if (!guided || !sources)
            return
        guided = false
        if (source && !source.correctSRS)
            sources.openCoordinatesDialog(source)
        else
            sources.setLoadingSrcGeoData(false)
    }

    ColumnLayout {
        spacing: 8

        Label {
            objectName: "geolocationFileName"
            text: dialog.source ? dialog.source.filename : ""
            textFormat: Text.PlainText
            font.bold: true
        }
        Label {
            objectName: "geolocationCurrent"
            text: dialog.source ? dialog.source.georeference : ""
            textFormat: Text.PlainText
        }
        ComboBox {
            id: method
            objectName: "geolocationMethod"
            Layout.fillWidth: true
            model: [qsTr("Bounding box"), qsTr("Corners"), qsTr("Affine geotransformation"),
                    qsTr("World file")]
            onActivated: dialog.fillText()
        }
        TextField {
            id: valueText
            objectName: "geolocationText"
            Layout.fillWidth: true
            Layout.preferredWidth: 420
            visible: method.currentIndex < 3
            placeholderText: method.currentIndex < 3 ? dialog.placeholders[method.currentIndex] : ""
            onAccepted: dialog.apply()
        }
        Button {
            objectName: "geolocationFilesButton"
            visible: method.currentIndex === 3
            text: qsTr("SELECT FILES")
            onClicked: if (dialog.source) dialog.source.openDialogSupportiveFiles(dialog.geolocationFiles)
        }
        RowLayout {
            Button {
                objectName: "visualGeoreferencerButton"
                text: qsTr("VISUAL GEOREFERENCER")
                enabled: dialog.source !== null && dialog.source.isRaster
                // The page gives a source without a coordinate system Web
                // Mercator as it opens: closed after that, a guided dialog
                // ends its step rather than asking for a coordinate system
                // over the page.
                onClicked: {
                    const chosen = dialog.source
                    dialog.visualGeoreferencer(chosen)
                    dialog.close()
                }
            }
            Button {
                objectName: "restoreGeoreferenceButton"
                text: qsTr("RESTORE")
                visible: dialog.autosaveIndex !== -1
                onClicked: {
                    georeferencer.setSource(dialog.source)
                    georeferencer.loadAutosave(dialog.autosaveIndex)
                    dialog.fillText()
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "geolocationEmbeddedButton"
            text: qsTr("EMBEDDED")
            enabled: dialog.source !== null && dialog.source.embeddedGeolocation !== "No geolocation"
            onClicked: {
                dialog.source.setEmbeddedGeolocation()
                dialog.fillText()
            }
        }
        Button {
            objectName: "geolocationApplyButton"
            text: qsTr("APPLY")
            visible: method.currentIndex < 3
            onClicked: dialog.apply()
        }
        Button {
            objectName: "geolocationCloseButton"
            text: qsTr("CLOSE")
            onClicked: dialog.close()
        }
    }
}
