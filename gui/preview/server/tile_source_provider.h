#pragma once
// Where the "gdal" scheme finds the viewer sources of the task being worked
// on (its inputs and its merge list). The task side implements it and the
// scheme's handler finds it in the service registry; the tile server's own
// sources (a page's preview of a path) the handler looks up itself.

#include <QString>
#include <QtPlugin>

class ViewerSource;

class TileSourceProvider {
public:
    struct Lookup {
        enum Result {
            // No task to look in.
            NoTask,
            // An input of the task has the uid but no preview.
            NoPreview,
            Found,
            // Neither an input nor a merge source of the task has the uid.
            Unknown,
        };
        Result result = Unknown;
        ViewerSource* source = nullptr;
    };

    virtual ~TileSourceProvider() = default;

    // The viewer source under `uid` in the task of the options dialog, or
    // else in the task being edited.
    virtual Lookup tileSource(const QString& uid) const = 0;
};

Q_DECLARE_INTERFACE(TileSourceProvider, "velmora.preview.TileSourceProvider")
