// The wizard's pages in the order of the main window's page stack: each
// enumerator is the stack index of its page, the page history's number of
// it, and the objectName of the page's root item.
import QtQml

QtObject {
    enum Pages {
        CreateTilesPage,
        InputPage,
        UploadInputPage,
        SelectUploadPage,
        OutputFormatPage,
        OutputCoordinatesPage,
        OutputVectorTilesPage,
        OutputSettingsPage,
        ZoomLevelsPage,
        VectorOutputSettingsPage,
        ColorPickerPage,
        GeoreferencerPage,
        CloudPushPage,
        VelmoraUploadPage,
        CompletePageFolder,
        CompletePagePackage,
        ViewRemotePage,
        MergeInputPage,
        MergeSettingsPage,
        TasksPage,
        ContinueBackPage
    }
}
