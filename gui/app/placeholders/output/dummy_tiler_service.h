/*
 * Answers from constants and drops what is written, so it has no state, needs no order of calls
 * and gives the same answers however long it is used. The setters are inline and empty, while the
 * calls that save, load, reset or choose the output are defined in the source file. The answers
 * are mostly 0, false or empty text; the exceptions are the two colours, the sparse mode and
 * saveTaskAsk.
 */
#pragma once
// Stands for the TilerService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing, signals that are never emitted and calls that do nothing.

#include "tasks/tiler_service_interface.h"

// Derives from the interface directly, without EmptyModel, so this class adds no rows, data or
// role names.
class DummyTilerService : public TilerServiceInterface {
    Q_OBJECT

public:
    explicit DummyTilerService(QObject* parent = nullptr);

    // There is no job behind the placeholder, so a caller must test for null before using the
    // result.
    TilingJob* tiler() const override { return nullptr; }
    bool preparing() const override { return false; }
    int profile() const override { return 0; }
    int tilingPreset() const override { return 0; }
    int storeType() const override { return 0; }
    bool retina() const override { return false; }
    QString outputDestination() const override { return QStringLiteral(""); }
    int tileFormat() const override { return 0; }
    bool formatOverlay() const override { return false; }
    int formatCompression() const override { return 0; }
    int formatSize() const override { return 0; }
    int qualityPNG() const override { return 0; }
    int qualityJPEG() const override { return 0; }
    int qualityWEBP() const override { return 0; }
    // White is a valid colour, while a default-constructed QColor is invalid; a page can paint
    // with this answer as it is.
    QColor backgroundColor() const override { return QColor(Qt::white); }
    bool ignoreAlpha() const override { return false; }
    QString name() const override { return QStringLiteral(""); }
    QString description() const override { return QStringLiteral(""); }
    QString legend() const override { return QStringLiteral(""); }
    QString attribution() const override { return QStringLiteral(""); }
    bool useGlobalZoom() const override { return false; }
    // Both ends are 0, so the range is the single level 0 and not an empty one.
    int minGlobalZoom() const override { return 0; }
    int maxGlobalZoom() const override { return 0; }
    // A zoom clamped to these limits becomes 0: with 5 given, both limits pull it down to 0.
    int minZoomLimit() const override { return 0; }
    int maxZoomLimit() const override { return 0; }
    int publishType() const override { return 0; }
    QString output() const override { return QStringLiteral(""); }
    QString outputIndex() const override { return QStringLiteral(""); }
    QColor nodata() const override { return QColor(Qt::white); }
    bool wasRendering() const override { return false; }
    QString outputCoordinatesLabel() const override { return QStringLiteral(""); }
    // The smallest and largest tile sizes are both 0, so a ratio taken from them would divide by
    // zero.
    int minTileSize() const override { return 0; }
    int maxTileSize() const override { return 0; }
    int maxTileZoom() const override { return 0; }
    int minTileZoom() const override { return 0; }
    bool vectorConversion() const override { return false; }
    bool garmin() const override { return false; }
    bool clampToSeaFloor() const override { return false; }
    int resampling() const override { return 0; }
    int overviewsResampling() const override { return 0; }
    int tilingScheme() const override { return 0; }
    // An enum value of the interface, so the answer does not depend on the number behind
    // SparseDefault.
    SparseOutput sparse() const override { return SparseDefault; }
    // A scale of 0 and not 1, so a size multiplied by it becomes 0. It agrees with retina(), which
    // is false.
    double retinaScale() const override { return 0.0; }
    bool MBTilesCompatibility() const override { return false; }
    bool srsSaveEpsg() const override { return false; }

    // Writes the value that sparse() reads, despite the different name. It stands outside the
    // slots section, so this class does not register it as a slot.
    void setSparseOutput(SparseOutput) override {}

    // Not on the interface: the service resets without an argument.
    Q_INVOKABLE void reset(bool);

public slots:
    // No setter emits a change signal, so a binding on these values is not evaluated again after a
    // write: setProfile(3) leaves profile() at 0.
    void setProfile(int) override {}
    void setTilingPreset(int) override {}
    void setStoreType(int) override {}
    void setRetina(bool) override {}
    void setOutputDestination(const QString&) override {}
    void setTileFormat(int) override {}
    void setFormatOverlay(bool) override {}
    void setFormatCompression(int) override {}
    void setFormatSize(int) override {}
    void setQualityPNG(int) override {}
    void setQualityJPEG(int) override {}
    void setQualityWEBP(int) override {}
    void setBackgroundColor(const QColor&) override {}
    void setIgnoreAlpha(bool) override {}
    void setName(const QString&) override {}
    void setDescription(const QString&) override {}
    void setLegend(const QString&) override {}
    void setAttribution(const QString&) override {}
    // The default for the second argument applies to calls through this class; a call through the
    // interface takes the default declared there.
    void setMinGlobalZoom(int, bool = false) override {}
    void setMaxGlobalZoom(int, bool = false) override {}
    void setMinZoomLimit(int) override {}
    void setMaxZoomLimit(int) override {}
    void setPublishType(int) override {}
    void setOutput(const QString&) override {}
    void setOutputIndex(const QString&) override {}
    void setNodata(const QColor&) override {}
    void setWasRendering(bool) override {}
    void setGarmin(bool) override {}
    void setClampToSeaFloor(bool) override {}
    void setResampling(int) override {}
    void setOverviewsResampling(int) override {}
    void setTilingScheme(int) override {}
    void setRetinaScale(double) override {}
    void setMBTilesCompatibility(bool) override {}
    void setSrsSaveEpsg(bool) override {}

    void reInit() override {}
    bool setOutputFile() override;
    // The result is true and the neighbours' is false, so a caller that waits for this answer
    // before leaving the task can go on.
    bool saveTaskAsk() override;
    void saveTask() override;
    // The empty default lets the call be made without a path; the result is false with or without
    // one.
    bool loadTask(const QString& path = QString()) override;
};
