// The Output Format page of a render task: the store kind, the tile format
// (transparency, compression, size), the qualities, the retina tiles and
// the output coordinate system (its own page). Plain controls bound to the
// task's output settings. Going on checks that every input is placed on the
// earth, unless the tiles are cut in the raster's own pixels.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: outputFormatPage
    objectName: "OutputFormatPage"

    property QtObject tiler: window.tiler

    // The main window moves between the pages.
    signal back()
    signal next()

    function goNext() {
        if (tiler.profile !== TilerService.ProfileRaster && !window.sources.checkMissingGeoinformation())
            return
        outputFormatPage.next()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Output format"); font.pixelSize: 22 }

        GridLayout {
            columns: 2
            columnSpacing: 16

            Label { text: qsTr("Store") }
            ComboBox {
                objectName: "storeTypeCombo"
                // Rows in store-kind order: 0 SQLite .. 5 GeoPackage.
                model: [qsTr("SQLite"), qsTr("Folder"), qsTr("MBTiles"), qsTr("MBTiles (cloud)"),
                        qsTr("MBTiles (mobile)"), qsTr("GeoPackage")]
                currentIndex: tiler.storeType
                onActivated: function (index) {
                    tiler.storeType = index
                    if (tiler.storeType === TilerService.StoreMBTiles && tiler.profile !== TilerService.ProfileMercator)
                        tiler.profile = TilerService.ProfileMercator
                }
            }

            Label { text: qsTr("Transparent tiles") }
            CheckBox {
                objectName: "formatOverlayCheckBox"
                checked: tiler.formatOverlay
                onToggled: tiler.formatOverlay = checked
            }

            Label { text: qsTr("Compression") }
            ComboBox {
                objectName: "formatCompressionCombo"
                model: ["PNG", "WebP", "JPEG", qsTr("Hybrid (PNG+JPEG)")]
                currentIndex: tiler.formatCompression
                onActivated: function (index) { tiler.formatCompression = index }
            }

            Label { text: qsTr("Size") }
            ComboBox {
                objectName: "formatSizeCombo"
                enabled: tiler.formatCompression === TilerService.FormatCompressionPNG
                model: [qsTr("Small"), qsTr("Quantized"), qsTr("Large"), qsTr("None")]
                currentIndex: tiler.formatSize
                onActivated: function (index) { tiler.formatSize = index }
            }

            Label { text: qsTr("PNG quality") }
            SpinBox {
                objectName: "qualityPNGSpin"
                from: 0; to: 100
                value: tiler.qualityPNG
                onValueModified: tiler.qualityPNG = value
            }

            Label { text: qsTr("JPEG quality") }
            SpinBox {
                objectName: "qualityJPEGSpin"
                from: 0; to: 100
                value: tiler.qualityJPEG
                onValueModified: tiler.qualityJPEG = value
            }

            Label { text: qsTr("WebP quality") }
            SpinBox {
                objectName: "qualityWEBPSpin"
                from: 0; to: 100
                value: tiler.qualityWEBP
                onValueModified: tiler.qualityWEBP = value
            }

            Label { text: qsTr("Retina tiles") }
            RowLayout {
                CheckBox {
                    objectName: "retinaCheckBox"
                    checked: tiler.retina
                    onToggled: tiler.retina = checked
                }
                TextField {
                    objectName: "retinaScaleField"
                    enabled: tiler.retina
                    text: tiler.retinaScale
                    onEditingFinished: tiler.retinaScale = Number(text)
                }
            }
        }

        Label { text: qsTr("Output coordinates") }
        RowLayout {
            Label {
                objectName: "outputCoordinatesLabel"
                text: tiler.outputCoordinatesLabel
                textFormat: Text.PlainText
            }
            Button {
                objectName: "outputCoordinatesButton"
                text: qsTr("OUTPUT COORDINATES")
                onClicked: window.showPage(WizardPage.OutputCoordinatesPage)
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "outputFormatBackButton"
                text: qsTr("BACK")
                onClicked: outputFormatPage.back()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "outputFormatNextButton"
                text: qsTr("NEXT")
                onClicked: outputFormatPage.goNext()
            }
        }
    }
}
