#pragma once
// An input file of a task as its preview sees it: the tile server makes the
// preview of its file and hands it back, a raster preview reads through its
// input. The input side (`Source`) implements it.

#include <QFileInfo>

class Input;
class ViewerSource;

class PreviewInput {
public:
    virtual ~PreviewInput() = default;

    virtual QFileInfo fileInfo() const = 0;
    // The opened input, or null.
    virtual Input* input() const = 0;
    // False while the input may not be read from several threads at once.
    virtual bool isThreadSafe() const = 0;
    virtual void setViewerSource(ViewerSource* viewerSource) = 0;
};
