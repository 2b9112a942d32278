#pragma once
// The preview of a raster input in its own pixel space: a power-of-two
// pyramid of 256 x 256 PNG tiles whose deepest level shows the raster at full
// resolution, read through the input's band choice, colour correction and
// PDF resolution (a file without an input gets the same colour rules from an
// input of its own). Also builds and removes the preview overviews and reads
// single pixel colours.

#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>

#include "preview/sources/base/preview_input.h"
#include "preview/sources/base/viewer_source.h"

class GDALDataset;
class Input;

class GDALSource : public ViewerSource {
    Q_OBJECT

public:
    Q_INVOKABLE explicit GDALSource(QObject* parent = nullptr);
    GDALSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent = nullptr);
    ~GDALSource() override;

    void init() override;
    QByteArray* readTile(int z, int x, int y, int requestNumber) override;
    int width() const override;
    int height() const override;
    int maxZoom() const override;
    QString mapExtent() const override;
    QRectF extentRect() const override;
    QString gridExtent() const override;
    QString maxResolution() const override;
    void forgetInput() override;

    // A PNG of the raster window fitted into a square tile on a white margin
    // (the tile server's pyramid); empty with `failure` set when it cannot
    // be read. Safe on pool threads, like readTile.
    QByteArray readFittedTile(const QRect& window, int tileSide, QString* failure);

    PreviewInput* source() const { return source_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

signals:
    void sourceChanged(PreviewInput* source);
    void zoomChanged();

public slots:
    void setSource(PreviewInput* source);
    void calculateZoom();
    void buildOverviews() override;

protected:
    TileJSON buildTileJSON() override;
    StyleJSON buildStyleJSON() override;

private:
    // The input whose rules the reads follow: the attached one, else one of
    // this source's own; null when the file opens as no input.
    const Input* readingInput();
    GDALDataset* openForPreview(const Input* input) const;
    using TileRenderer = std::function<QByteArray(GDALDataset&, const Input*)>;
    // Opens the dataset as the input reads and renders one tile from it,
    // one read at a time unless the input is thread-safe.
    QByteArray readLocked(const QString& prefix, const TileRenderer& render);
    void finishOverviewBuild(bool built, const QString& message);

    // The attached input's reading facts, taken under the lock, so that a
    // read never meets an input forgotten meanwhile.
    struct ReadingFacts {
        const Input* input = nullptr;
        bool threadSafe = false;
        bool attached = false;
    };
    ReadingFacts attachedFacts() const;

    QSize rasterSize_{-1, -1};
    // Written on the source's thread, read by pool threads under the lock.
    mutable std::mutex sourceMutex_;
    PreviewInput* source_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
    int maxZoom_ = 0;
    std::once_flag ownInputOnce_;
    std::unique_ptr<Input> ownInput_;
};
