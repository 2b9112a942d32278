#pragma once
// The output coordinate system page of one task: an edit-then-commit buffer
// in front of the task's output settings over four tabs (Global, National,
// Pixels, Custom). On entry it records what the job holds, edits stay here,
// confirm writes them through TilerService, cancel puts back exactly what the
// page found. As a list model it offers the national grids (presets 2..9).
// Interface thread only.

#include <QAbstractTableModel>
#include <QString>

#include "tasks/output/output_coordinates_snapshot.h"

class ErrorService;
class SettingsService;
class TilerService;

class OutputCoordinatesService : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(int selectedProfile READ selectedProfile WRITE setSelectedProfile NOTIFY selectedProfileChanged)
    Q_PROPERTY(int selectedTilingPreset READ selectedTilingPreset WRITE setSelectedTilingPreset NOTIFY
                   selectedTilingPresetChanged)
    Q_PROPERTY(int tileWidth READ tileWidth WRITE setTileWidth NOTIFY tileWidthChanged)
    Q_PROPERTY(int tileHeight READ tileHeight WRITE setTileHeight NOTIFY tileHeightChanged)
    Q_PROPERTY(QString tilingBox READ tilingBox WRITE setTilingBox NOTIFY tilingBoxChanged)
    Q_PROPERTY(int resolutionType READ resolutionType WRITE setResolutionType NOTIFY resolutionTypeChanged)
    Q_PROPERTY(int resolutionZoomLevel READ resolutionZoomLevel WRITE setResolutionZoomLevel NOTIFY
                   resolutionZoomLevelChanged)
    Q_PROPERTY(QString resolutionValue READ resolutionValue WRITE setResolutionValue NOTIFY resolutionValueChanged)
    Q_PROPERTY(QString tilingEpsg READ tilingEpsg WRITE setTilingEpsg NOTIFY tilingEpsgChanged)
    Q_PROPERTY(QString tilingWkt READ tilingWkt WRITE setTilingWkt NOTIFY tilingWktChanged)
    Q_PROPERTY(bool centered READ centered WRITE setCentered NOTIFY centeredChanged)
    Q_PROPERTY(QString epsgFromInput READ epsgFromInput)
    Q_PROPERTY(QString wktFromInput READ wktFromInput)
    Q_PROPERTY(QString wktCode READ wktCode)
    Q_PROPERTY(QString wktName READ wktName)
    Q_PROPERTY(QString wktDatum READ wktDatum)
    Q_PROPERTY(QString wktToWgs84 READ wktToWgs84)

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

    int selectedProfile() const { return selectedProfile_; }
    int selectedTilingPreset() const { return selectedTilingPreset_; }
    int tileWidth() const { return tileWidth_; }
    int tileHeight() const { return tileHeight_; }
    QString tilingBox() const { return tilingBox_; }
    int resolutionType() const { return resolutionType_; }
    int resolutionZoomLevel() const { return resolutionZoomLevel_; }
    QString resolutionValue() const { return resolutionValue_; }
    QString tilingEpsg() const { return tilingEpsg_; }
    QString tilingWkt() const { return tilingWkt_; }
    bool centered() const { return centered_; }
    QString epsgFromInput() const { return epsgFromInput_; }
    QString wktFromInput() const { return wktFromInput_; }
    QString wktCode() const { return wktCode_; }
    QString wktName() const { return wktName_; }
    QString wktDatum() const { return wktDatum_; }
    QString wktToWgs84() const { return wktToWgs84_; }
    int editedTab() const { return editedTab_; }

    // The resolution as the page shows it: six decimals in a field of nine,
    // trailing zeros and point dropped.
    static QString resolutionText(double resolution);

signals:
    void selectedProfileChanged();
    void selectedTilingPresetChanged();
    void tileWidthChanged();
    void tileHeightChanged();
    void tilingBoxChanged();
    void resolutionTypeChanged();
    void resolutionZoomLevelChanged();
    void resolutionValueChanged();
    void tilingEpsgChanged();
    void tilingWktChanged();
    void centeredChanged();
    void uncheckAllButtons();

public slots:
    void setSelectedProfile(int profile);
    void setSelectedTilingPreset(int preset);
    void setTileWidth(int width);
    void setTileHeight(int height);
    void setTilingBox(const QString& box);
    void setResolutionType(int type);
    void setResolutionZoomLevel(int zoom);
    void setResolutionValue(const QString& value);
    void setTilingEpsg(const QString& epsg);
    void setTilingWkt(const QString& wkt);
    void setCentered(bool centered);

    int preparePage();
    int tabToOpen() const;
    void prepareTab(int tab, bool setProfilesToTiler = true);
    void prepareTab() {}
    bool confirmSettings(int tab);
    void cancelSettings();
    void unsetExplicitValues(int tab);
    void unsetExplicitValues() {}
    void prepareWktDetails();
    void openDialogSupportiveFiles();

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
    QString resolutionForCommit() const;
    void loadCoordinateFile(const QString& path);
    void setIntMember(int value, int& member, void (OutputCoordinatesService::*changed)());
    void setTextMember(const QString& value, QString& member, void (OutputCoordinatesService::*changed)());

    // The global services, looked up when first needed, so that a task made
    // without them (tests of other services) stays quiet.
    ErrorService* errors() const;
    SettingsService* settings() const;

    TilerService* tiler_ = nullptr;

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
