// The completion page of a render into a folder of tiles.
CompletionPage {
    objectName: "CompletePageFolder"
    folder: true
}
