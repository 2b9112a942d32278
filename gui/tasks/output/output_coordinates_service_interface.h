/*
 * Declares the abstract table model that a page binds to, so the same page works with whichever
 * implementation is set behind it. Edited values are properties: a slot writes one and its signal
 * tells the bindings to read it again. An edit runs in a fixed order: preparePage picks the tab
 * and records the starting state, prepareTab fills a tab, and confirmSettings or cancelSettings
 * ends it.
 */
#pragma once
// What the pages see of a task's output coordinate system page: the edited
// values of the four tabs, what the inputs offer, the national grids as a
// table, and the calls that open, commit and cancel an edit. The
// OutputCoordinatesService gives it for the task being edited; a placeholder
// gives it while no task is selected.

#include <QAbstractTableModel>
#include <QString>

// Besides the pure methods below, rowCount, columnCount and data stay pure from
// QAbstractTableModel, so an implementation must supply those as well before it can be created.
class OutputCoordinatesServiceInterface : public QAbstractTableModel {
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
    using QAbstractTableModel::QAbstractTableModel;

    // Made pure again although the Qt base has a default, which forces each concrete model to name
    // its own roles.
    QHash<int, QByteArray> roleNames() const override = 0;

    virtual int selectedProfile() const = 0;
    virtual int selectedTilingPreset() const = 0;
    virtual int tileWidth() const = 0;
    virtual int tileHeight() const = 0;
    virtual QString tilingBox() const = 0;
    virtual int resolutionType() const = 0;
    virtual int resolutionZoomLevel() const = 0;
    // Held as text, unlike the integer zoom level, so an implementation has to convert between
    // this string and the job's number when it fills or commits the tab.
    virtual QString resolutionValue() const = 0;
    virtual QString tilingEpsg() const = 0;
    virtual QString tilingWkt() const = 0;
    virtual bool centered() const = 0;
    // This getter and the five after it back properties without a NOTIFY signal, so a binding is
    // not told when their values change and has to be evaluated again.
    virtual QString epsgFromInput() const = 0;
    virtual QString wktFromInput() const = 0;
    virtual QString wktCode() const = 0;
    virtual QString wktName() const = 0;
    virtual QString wktDatum() const = 0;
    virtual QString wktToWgs84() const = 0;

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
    // Carries no value and belongs to no property. OutputCoordinatesService emits it when the page
    // opens on the raster or custom tab, and when prepareTab switches the profile.
    void uncheckAllButtons();

public slots:
    virtual void setSelectedProfile(int profile) = 0;
    virtual void setSelectedTilingPreset(int preset) = 0;
    virtual void setTileWidth(int width) = 0;
    virtual void setTileHeight(int height) = 0;
    virtual void setTilingBox(const QString& box) = 0;
    virtual void setResolutionType(int type) = 0;
    virtual void setResolutionZoomLevel(int zoom) = 0;
    virtual void setResolutionValue(const QString& value) = 0;
    virtual void setTilingEpsg(const QString& epsg) = 0;
    virtual void setTilingWkt(const QString& wkt) = 0;
    virtual void setCentered(bool centered) = 0;

    // Returns the number of the tab to show. Call it before the other edit calls, since it records
    // what cancelSettings puts back.
    virtual int preparePage() = 0;
    // With setProfilesToTiler true, the tab's profile and preset are written to the task at once,
    // not at confirmation.
    virtual void prepareTab(int tab, bool setProfilesToTiler = true) = 0;
    virtual void prepareTab() = 0;
    // False means that a value was refused or that there is no task; the edit then stays open and
    // can still be cancelled.
    virtual bool confirmSettings(int tab) = 0;
    virtual void cancelSettings() = 0;
    virtual void prepareWktDetails() = 0;
    virtual void openDialogSupportiveFiles() = 0;
};
