// The completion page of a render into one file (MBTiles or GeoPackage).
CompletionPage {
    objectName: "CompletePagePackage"
}
