#pragma once
// The output coordinate system page of one task: an edit-then-commit buffer
// in front of the task's output settings over four tabs (Global, National,
// Pixels, Custom). On entry it records what the job holds, edits stay here,
// confirm writes them through TilerService, cancel puts back exactly what the
// page found. As a list model it offers the national grids (presets 2..9).
// Interface thread only.

#include <QString>

#include "tasks/output/output_coordinates_service_interface.h"
#include "tasks/output/output_coordinates_snapshot.h"

class ErrorService;
class SettingsService;
class TilerService;
struct SupportiveFileRead;

class OutputCoordinatesService : public OutputCoordinatesServiceInterface {
    Q_OBJECT

public:
    enum Tabs { GlobalTab = 0, NationalTab = 1, RasterTab = 2, CustomTab = 3 };
    Q_ENUM(Tabs)
    enum ResolutionMode { ResolutionExact = 0, ResolutionFromOutput = 1, ResolutionFromInput = 2 };
    Q_ENUM(ResolutionMode)
    enum Roles { IconPathRole = 256, AreaRole = 257, DescriptionTextRole = 258, PresetRole = 259 };

    // Without `tiler`, the output settings of the Task that is the parent.
    explicit OutputCoordinatesService(QObject* parent = nullptr, TilerService* tiler = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedProfile() const override { return selectedProfile_; }
    int selectedTilingPreset() const override { return selectedTilingPreset_; }
    int tileWidth() const override { return tileWidth_; }
    int tileHeight() const override { return tileHeight_; }
    QString tilingBox() const override { return tilingBox_; }
    int resolutionType() const override { return resolutionType_; }
    int resolutionZoomLevel() const override { return resolutionZoomLevel_; }
    QString resolutionValue() const override { return resolutionValue_; }
    QString tilingEpsg() const override { return tilingEpsg_; }
    QString tilingWkt() const override { return tilingWkt_; }
    bool centered() const override { return centered_; }
    QString epsgFromInput() const override { return epsgFromInput_; }
    QString wktFromInput() const override { return wktFromInput_; }
    QString wktCode() const override { return wktCode_; }
    QString wktName() const override { return wktName_; }
    QString wktDatum() const override { return wktDatum_; }
    QString wktToWgs84() const override { return wktToWgs84_; }
    int editedTab() const { return editedTab_; }

    // The resolution as the page shows it: six decimals in a field of nine,
    // trailing zeros and point dropped.
    static QString resolutionText(double resolution);

public slots:
    void setSelectedProfile(int profile) override;
    void setSelectedTilingPreset(int preset) override;
    void setTileWidth(int width) override;
    void setTileHeight(int height) override;
    void setTilingBox(const QString& box) override;
    void setResolutionType(int type) override;
    void setResolutionZoomLevel(int zoom) override;
    void setResolutionValue(const QString& value) override;
    void setTilingEpsg(const QString& epsg) override;
    void setTilingWkt(const QString& wkt) override;
    void setCentered(bool centered) override;

    int preparePage() override;
    int tabToOpen() const;
    void prepareTab(int tab, bool setProfilesToTiler = true) override;
    void prepareTab() override {}
    bool confirmSettings(int tab) override;
    void cancelSettings() override;
    void unsetExplicitValues(int tab);
    void unsetExplicitValues() {}
    void prepareWktDetails() override;
    void openDialogSupportiveFiles() override;

private:
    // The grid values of the Pixels and Custom tabs as the job gives them.
    struct Grid {
        int tileWidth = 0;
        int tileHeight = 0;
        QString box;
        int resolutionType = -1;
        int resolutionZoom = 0;
        double resolution = 0.0;
        QString wkt;
        bool centered = false;
    };

    Grid jobGrid() const;
    void fillCustom(const Grid& values);
    void setResolutionNumber(double resolution);
    // Shows the system without dropping a file read under way (the read's
    // own landing, and the setter's body).
    void takeTilingWkt(const QString& wkt);
    QString resolutionForCommit() const;
    // Reads a coordinate-system file on a worker and applies it when it
    // comes, unless a newer file or system was chosen meanwhile.
    void loadCoordinateFile(const QString& path);
    void applyCoordinateFile(SupportiveFileRead& read);
    void setIntMember(int value, int& member, void (OutputCoordinatesService::*changed)());
    void setTextMember(const QString& value, QString& member, void (OutputCoordinatesService::*changed)());

    // The global services, looked up when first needed, so that a task made
    // without them (tests of other services) stays quiet.
    ErrorService* errors() const;
    SettingsService* settings() const;

    TilerService* tiler_ = nullptr;
    quint64 coordinateFileRequest_ = 0;

    int selectedProfile_ = 0;
    int selectedTilingPreset_ = 11;
    int tileWidth_ = 0;
    int tileHeight_ = 0;
    QString tilingBox_;
    int resolutionType_ = -1;
    int resolutionZoomLevel_ = 0;
    QString resolutionValue_;
    // The number behind an unedited resolution text, so that a commit never
    // reads back the rounded text.
    double resolutionNumber_ = 0.0;
    QString resolutionNumberText_;
    QString tilingEpsg_;
    QString tilingWkt_;
    bool centered_ = false;
    QString epsgFromInput_;
    QString wktFromInput_;
    QString wktCode_;
    QString wktName_;
    QString wktDatum_;
    QString wktToWgs84_;

    int editedTab_ = -1;
    int recordedProfile_ = 0;
    int recordedPreset_ = 11;
    // What the edited Pixels or Custom tab showed when the page opened.
    Grid recorded_;
    OutputCoordinatesSnapshot found_;
};
