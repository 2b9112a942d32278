// The global settings window. Its controls write the settings service's
// properties at once; the service keeps them as pending changes until SAVE
// writes them. Hiding the window with unsaved changes gives the earlier
// values back; RESET asks first, then puts the defaults in place.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"

Window {
    id: settingsWindow
    objectName: "globalSettingsWindow"
    title: namespace.applicationTitlePrefix() + qsTr(" - Global settings")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 640
    height: 680
    minimumWidth: 520
    minimumHeight: 480
    color: Style.background

    // The folders have no change signal of their own: this counts the
    // service's folder signals, so the rows read them again.
    property int pathRevision: 0

    onVisibleChanged: {
        if (visible) {
            settings.windowOpened()
            settings.cleanWorkingQueues()
            watermarkTextField.text = settings.watermarkText
            previewImage.refresh()
        } else if (settings.saved === 0) {
            settings.cancel()
        }
    }

    Connections {
        target: settings
        function onCloseWindow() {
            if (settingsWindow.visible)
                settingsWindow.close()
        }
        function onWatermarkTextImageChanged() { previewImage.refresh() }
        function onWatermarkTextChanged(text) { watermarkTextField.text = text }
        function onAddPathChanged() { settingsWindow.pathRevision++ }
        function onViewPathChanged() { settingsWindow.pathRevision++ }
        function onRenderPathChanged() { settingsWindow.pathRevision++ }
        function onTasksPathChanged() { settingsWindow.pathRevision++ }
        function onUseCustomAddChanged() { settingsWindow.pathRevision++ }
        function onUseCustomViewChanged() { settingsWindow.pathRevision++ }
        function onUseCustomRenderChanged() { settingsWindow.pathRevision++ }
        function onUseCustomTasksChanged() { settingsWindow.pathRevision++ }
    }

    // A text watermark needs its text, and the text field's value goes to
    // the service (which renders and checks it) before anything is saved.
    function save() {
        if (settings.useWatermark === SettingsService.WatermarkText) {
            if (watermarkTextField.text.length === 0) {
                error.requestShowMessage(ErrorService.MessageError, qsTr("Please fill in the custom watermark text."))
                return
            }
            if (watermarkTextField.text !== settings.watermarkText && !settings.setWatermarkText(watermarkTextField.text))
                return
        }
        settings.save()
    }

    function resetToDefaults() {
        analytics.sendScreen("settings-reset-ask")
        if (error.raiseQuestion(qsTr("Do you want to reset the settings to their defaults?"),
                                qsTr("Reset settings")) !== ErrorService.Yes)
            return
        analytics.sendScreen("settings-reset-defaults")
        settings.resetDefaults()
    }

    component FolderRow: RowLayout {
        property alias text: customCheck.text
        property bool custom
        property string folder
        property string checkName
        property string buttonName
        signal toggled(bool checked)
        signal change()
        Layout.fillWidth: true
        CheckBox {
            id: customCheck
            objectName: parent.checkName
            checked: parent.custom
            onToggled: parent.toggled(checked)
        }
        Label {
            Layout.fillWidth: true
            text: parent.folder
            elide: Text.ElideMiddle
            enabled: parent.custom
            textFormat: Text.PlainText
        }
        Button {
            objectName: parent.buttonName
            text: qsTr("CHANGE")
            enabled: parent.custom
            onClicked: parent.change()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: Style.spacing

                GroupBox {
                    title: qsTr("Defaults of new tasks")
                    Layout.fillWidth: true
                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        Label { text: qsTr("Resampling") }
                        ComboBox {
                            objectName: "settingsResamplingBox"
                            Layout.fillWidth: true
                            model: [qsTr("Nearest neighbour"), qsTr("Bilinear"), qsTr("Cubic"), qsTr("Cubic spline"),
                                    qsTr("Average"), qsTr("Mode")]
                            currentIndex: settings.resampling
                            onActivated: function (index) { settings.resampling = index }
                        }
                        Label { text: qsTr("Resampling of overviews") }
                        ComboBox {
                            objectName: "settingsOverviewsResamplingBox"
                            Layout.fillWidth: true
                            model: [qsTr("Nearest neighbour"), qsTr("Average")]
                            currentIndex: settings.resamplingOverviews
                            onActivated: function (index) { settings.resamplingOverviews = index }
                        }
                        Label { text: qsTr("Tiling scheme") }
                        ComboBox {
                            objectName: "settingsTilingSchemeBox"
                            Layout.fillWidth: true
                            model: ["XYZ", "TMS", "ZYX", "Quadkey"]
                            currentIndex: settings.tilingScheme
                            onActivated: function (index) { settings.tilingScheme = index }
                        }
                        Label { text: qsTr("Sparse output") }
                        ComboBox {
                            objectName: "settingsSparseOutputBox"
                            Layout.fillWidth: true
                            model: [qsTr("Default of the format"), qsTr("Sparse"), qsTr("Not sparse")]
                            currentIndex: settings.sparseOutput
                            onActivated: function (index) { settings.sparseOutput = index }
                        }
                        CheckBox {
                            objectName: "settingsMBTilesCompatibilityCheck"
                            Layout.columnSpan: 2
                            text: qsTr("MBTiles compatibility")
                            checked: settings.MBTilesCompatibility
                            onToggled: settings.MBTilesCompatibility = checked
                        }
                        CheckBox {
                            objectName: "settingsSrsSaveEpsgCheck"
                            Layout.columnSpan: 2
                            text: qsTr("Save the coordinate system as its EPSG code")
                            checked: settings.srsSaveEpsg
                            onToggled: settings.srsSaveEpsg = checked
                        }
                    }
                }

                GroupBox {
                    title: qsTr("Program")
                    Layout.fillWidth: true
                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        Label { text: qsTr("ECW memory (% of RAM)") }
                        SpinBox {
                            objectName: "settingsEcwRamSpin"
                            from: 1
                            to: 100
                            editable: true
                            value: settings.ecwRamUsage
                            onValueModified: settings.ecwRamUsage = value
                        }
                        CheckBox {
                            objectName: "settingsJpegAllowLargeCheck"
                            Layout.columnSpan: 2
                            text: qsTr("Allow large JPEG inputs")
                            checked: settings.jpegAllowLarge
                            onToggled: settings.jpegAllowLarge = checked
                        }
                        CheckBox {
                            objectName: "settingsSystemProxyCheck"
                            Layout.columnSpan: 2
                            text: qsTr("Use the system's proxy")
                            checked: settings.useSystemProxy
                            onToggled: settings.useSystemProxy = checked
                        }
                        CheckBox {
                            objectName: "settingsOfferGeoreferencesCheck"
                            Layout.columnSpan: 2
                            text: qsTr("Offer saved georeferences")
                            checked: settings.offerGeoreferences
                            onToggled: settings.offerGeoreferences = checked
                        }
                        Label { text: qsTr("Google Maps API key") }
                        TextField {
                            objectName: "settingsGoogleMapsKeyField"
                            Layout.fillWidth: true
                            text: settings.googleMapsAPIKey
                            onEditingFinished: settings.googleMapsAPIKey = text
                        }
                    }
                }

                GroupBox {
                    title: qsTr("Watermark")
                    Layout.fillWidth: true
                    ColumnLayout {
                        anchors.fill: parent
                        RowLayout {
                            RadioButton {
                                objectName: "settingsNoWatermarkRadio"
                                text: qsTr("None")
                                checked: settings.useWatermark === SettingsService.NoWatermark
                                onClicked: settings.useWatermark = SettingsService.NoWatermark
                            }
                            RadioButton {
                                objectName: "settingsImageWatermarkRadio"
                                text: qsTr("Image")
                                checked: settings.useWatermark === SettingsService.WatermarkImage
                                onClicked: settings.useWatermark = SettingsService.WatermarkImage
                            }
                            RadioButton {
                                objectName: "settingsTextWatermarkRadio"
                                text: qsTr("Text")
                                checked: settings.useWatermark === SettingsService.WatermarkText
                                onClicked: settings.useWatermark = SettingsService.WatermarkText
                            }
                            // The image file is read meanwhile.
                            BusyIndicator {
                                objectName: "settingsWatermarkBusy"
                                visible: settings.watermarkLoading
                                running: visible
                                implicitWidth: 24
                                implicitHeight: 24
                            }
                        }
                        RowLayout {
                            visible: settings.useWatermark === SettingsService.WatermarkImage
                            Label {
                                objectName: "settingsWatermarkPathLabel"
                                Layout.fillWidth: true
                                text: settings.watermarkPath
                                elide: Text.ElideMiddle
                                textFormat: Text.PlainText
                            }
                            Button {
                                objectName: "settingsWatermarkPathButton"
                                text: qsTr("CHANGE")
                                onClicked: settings.changeWatermarkPath()
                            }
                        }
                        GridLayout {
                            columns: 2
                            visible: settings.useWatermark === SettingsService.WatermarkText
                            Label { text: qsTr("Text") }
                            TextField {
                                id: watermarkTextField
                                objectName: "settingsWatermarkTextField"
                                Layout.fillWidth: true
                                onEditingFinished: {
                                    if (text.length > 0 && text !== settings.watermarkText)
                                        settings.setWatermarkText(text)
                                }
                            }
                            Label { text: qsTr("Font") }
                            ComboBox {
                                objectName: "settingsWatermarkFontBox"
                                Layout.fillWidth: true
                                model: Qt.fontFamilies()
                                currentIndex: Math.max(0, model.indexOf(settings.watermarkFontFamily))
                                onActivated: function (index) { settings.watermarkFontFamily = model[index] }
                            }
                            Label { text: qsTr("Font size") }
                            SpinBox {
                                objectName: "settingsWatermarkFontSizeSpin"
                                from: 4
                                to: 200
                                editable: true
                                value: settings.watermarkFontSize
                                onValueModified: settings.watermarkFontSize = value
                            }
                            Label { text: qsTr("Preview") }
                            Image {
                                id: previewImage
                                objectName: "settingsWatermarkPreview"
                                // Empty while there is no text image.
                                function refresh() {
                                    const buffer = settings.watermarkTextImgBuffer()
                                    source = buffer.endsWith(",") ? "" : buffer
                                }
                                fillMode: Image.PreserveAspectFit
                                Layout.maximumWidth: 400
                                Layout.maximumHeight: 120
                            }
                        }
                        RowLayout {
                            visible: settings.useWatermark !== SettingsService.NoWatermark
                            Label { text: qsTr("Opacity") }
                            Slider {
                                objectName: "settingsWatermarkOpacitySlider"
                                Layout.fillWidth: true
                                from: 0
                                to: 100
                                stepSize: 1
                                value: settings.watermarkOpacity
                                onMoved: settings.watermarkOpacity = value
                            }
                            Label { text: settings.watermarkOpacity + " %" }
                        }
                        Label {
                            objectName: "settingsWatermarkError"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: settings.wmError
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Style.error
                        }
                    }
                }

                GroupBox {
                    title: qsTr("Folders")
                    Layout.fillWidth: true
                    ColumnLayout {
                        anchors.fill: parent
                        RowLayout {
                            Layout.fillWidth: true
                            CheckBox {
                                objectName: "settingsSystemTempCheck"
                                text: qsTr("System temporary folder")
                                checked: settings.useSystemTemp
                                onToggled: settings.useSystemTemp = checked
                            }
                            Label {
                                Layout.fillWidth: true
                                text: settings.tempPath
                                elide: Text.ElideMiddle
                                textFormat: Text.PlainText
                            }
                            Button {
                                objectName: "settingsTempPathButton"
                                text: qsTr("CHANGE")
                                enabled: !settings.useSystemTemp
                                onClicked: settings.changeTempPath()
                            }
                        }
                        FolderRow {
                            text: qsTr("Add files from")
                            checkName: "settingsCustomAddCheck"
                            buttonName: "settingsAddPathButton"
                            custom: settings.useCustomAdd
                            folder: settingsWindow.pathRevision, settings.savedAddPath()
                            onToggled: function (checked) { settings.useCustomAdd = checked }
                            onChange: settings.changeAddPath()
                        }
                        FolderRow {
                            text: qsTr("View files from")
                            checkName: "settingsCustomViewCheck"
                            buttonName: "settingsViewPathButton"
                            custom: settings.useCustomView
                            folder: settingsWindow.pathRevision, settings.savedViewPath()
                            onToggled: function (checked) { settings.useCustomView = checked }
                            onChange: settings.changeViewPath()
                        }
                        FolderRow {
                            text: qsTr("Save tiles to")
                            checkName: "settingsCustomRenderCheck"
                            buttonName: "settingsRenderPathButton"
                            custom: settings.useCustomRender
                            folder: settingsWindow.pathRevision, settings.savedRenderPath()
                            onToggled: function (checked) { settings.useCustomRender = checked }
                            onChange: settings.changeRenderPath()
                        }
                        FolderRow {
                            text: qsTr("Save tasks to")
                            checkName: "settingsCustomTasksCheck"
                            buttonName: "settingsTasksPathButton"
                            custom: settings.useCustomTasks
                            folder: settingsWindow.pathRevision, settings.savedTasksPath()
                            onToggled: function (checked) { settings.useCustomTasks = checked }
                            onChange: settings.changeTasksPath()
                        }
                        CheckBox {
                            objectName: "settingsSaveSelectedPathsCheck"
                            text: qsTr("Keep the folders chosen in dialogs as the custom folders")
                            checked: settings.saveSelectedPaths
                            onToggled: settings.setSaveSelectedPaths(checked, false)
                        }
                        CheckBox {
                            objectName: "settingsRememberSelectedPathsCheck"
                            text: qsTr("Open dialogs in the folder used last")
                            checked: settings.rememberSelectedPaths
                            onToggled: settings.setRememberSelectedPaths(checked, false)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "settingsResetButton"
                text: qsTr("RESET")
                onClicked: settingsWindow.resetToDefaults()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "settingsCancelButton"
                text: qsTr("CANCEL")
                onClicked: settingsWindow.close()
            }
            Button {
                objectName: "settingsSaveButton"
                text: qsTr("SAVE")
                // Saved once the chosen watermark image has been read.
                enabled: !settings.watermarkLoading
                onClicked: settingsWindow.save()
            }
        }
    }
}
