/*
 * Declares an input object without any data of its own: getters give empty, zero, false or null
 * values whatever was called before. Callers can connect to its signals and call its slots, but a
 * setter has no effect on what a getter returns later. The methods without an inline body are
 * defined in the matching source file, where opening always fails.
 */
#pragma once
// One input of a task.
// For now a stand-in that logs each call and does nothing else.

#include <QColor>
#include <QFileInfo>
#include <QObject>
#include <QRectF>
#include <QString>

// Used only as pointers here, so the full headers are not needed.
class Input;
class VectorSource;
class ViewerSource;

class Source : public QObject {
    Q_OBJECT

public:
    explicit Source(QObject* parent = nullptr);

    // Gives false for every path, so callers take their failure branch.
    bool openFile(const QString& path, bool standalone, bool quiet, Input* input, bool useRunningTask = false);
    QString filename() const { return {}; }
    QString filedir() const { return {}; }
    QString uid() const { return {}; }
    QFileInfo fileInfo() const { return {}; }
    qint64 fileSize() const { return 0; }
    QString humanFilesize() const { return {}; }
    // Both this and isVector are false, so code that tests one must not take the other for
    // granted.
    bool isRaster() const { return false; }
    bool isVector() const { return false; }
    int width() const { return 0; }
    int height() const { return 0; }
    int nativeMaxZoom() const { return 0; }
    QString georeference() const { return {}; }
    QString epsg() const { return {}; }
    QString transparency() const { return {}; }
    QString bandsLabel() const { return {}; }
    QString colorModel() const { return {}; }
    QString embeddedGeolocation() const { return {}; }
    QString embeddedEpsgCode() const { return {}; }
    QString embeddedTransparency() const { return {}; }
    QString embeddedBands() const { return {}; }
    bool correctGeoreference() const { return false; }
    bool correctSRS() const { return false; }
    bool ignoreAlpha() const { return false; }
    bool hasPreview() const { return false; }
    QColor nodata() const { return {}; }
    // Null here and in vectorSource; callers have to check before use.
    ViewerSource* viewerSource() const { return nullptr; }
    VectorSource* vectorSource() const { return nullptr; }
    // Returns one rectangle and writes the other into `mercator`; both come back empty.
    QRectF previewBounds(QRectF& mercator) const;
    // Forgets the core input record without removing or freeing it.
    void detachInput();

signals:
    void georeferenceChanged(const QString& georeference);
    void epsgChanged(const QString& epsg);
    void bandsChanged(int bands);
    void previewChanged(bool hasPreview);
    void liveBoundsChanged(const QString& bounds);
    void transparencyChanged();
    void nodataChanged();

public slots:
    // Unlike the other checks this one passes, so a caller that stops on false goes on.
    bool verifyDataScales() { return true; }
    bool setWKT(const QString& srs);
    void setIsThreadSafe(bool isThreadSafe);
    void modelReinit();
    void setEmbeddedGeolocation();
    void setEmbeddedCoordinates();
    void setEmbeddedTransparency();
    void setEmbeddedBands();
    void setNodata(const QColor& nodata);
    void setIgnoreAlpha(bool ignore);
    void setVisibilityIndex(int visibilityIndex);
    void deleteSourceLayers();
};
