#pragma once
// Stands for the SourceService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include "app/placeholders/empty_model.h"
#include "preview/sources/remote/remote_source.h"
#include "sources/inputs/source/source.h"

class DummySourceService : public EmptyListModel {
    Q_OBJECT
    Q_PROPERTY(Source* firstSelected READ firstSelected NOTIFY firstSelectedChanged)
    Q_PROPERTY(int numSelected READ numSelected NOTIFY numSelectedChanged)
    Q_PROPERTY(Source* firstSource READ firstSource WRITE setDummySource NOTIFY firstSourceChanged)
    Q_PROPERTY(RemoteSource* remoteSource READ remoteSource NOTIFY remoteSourceChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(Source* outputFile READ outputFile WRITE setDummySource NOTIFY outputFileChanged)
    Q_PROPERTY(Source* hovered READ hovered WRITE setDummySource NOTIFY hoveredChanged)
    Q_PROPERTY(bool loadingSrcGeoData READ loadingSrcGeoData WRITE setDummyBool NOTIFY loadingSrcGeoDataChanged)
    Q_PROPERTY(QString geolocationToDisplay READ geolocationToDisplay NOTIFY geolocationToDisplayChanged)
    Q_PROPERTY(QString coordinatesToDisplay READ coordinatesToDisplay NOTIFY coordinatesToDisplayChanged)
    Q_PROPERTY(QString transparencyToDisplay READ transparencyToDisplay NOTIFY transparencyToDisplayChanged)
    Q_PROPERTY(QString bandsToDisplay READ bandsToDisplay NOTIFY bandsToDisplayChanged)
    Q_PROPERTY(QString humanFilesize READ humanFilesize NOTIFY humanFilesizeChanged)
    Q_PROPERTY(QString selectedPixelSize READ selectedPixelSize NOTIFY selectedPixelSizeChanged)
    Q_PROPERTY(QString totalFeatures READ totalFeatures NOTIFY totalFeaturesChanged)
    Q_PROPERTY(QString totalLayers READ totalLayers NOTIFY totalLayersChanged)
    Q_PROPERTY(QString liveBounds READ liveBounds NOTIFY liveBoundsChanged)
    Q_PROPERTY(QString liveSelectedBounds READ liveSelectedBounds NOTIFY liveSelectedBoundsChanged)
    Q_PROPERTY(bool canBuildImage READ canBuildImage NOTIFY canBuildImageChanged)
    Q_PROPERTY(bool canShowImage READ canShowImage NOTIFY canShowImageChanged)
    Q_PROPERTY(bool canShowFootprint READ canShowFootprint NOTIFY canShowFootprintChanged)
    Q_PROPERTY(bool canShowMap READ canShowMap NOTIFY canShowMapChanged)
    Q_PROPERTY(bool canViewImage READ canViewImage NOTIFY canViewImageChanged)

public:
    explicit DummySourceService(QObject* parent = nullptr);

    Source* firstSelected() const { return nullptr; }
    int numSelected() const { return 0; }
    Source* firstSource() const { return nullptr; }
    RemoteSource* remoteSource() const { return nullptr; }
    int rows() const { return 0; }
    Source* outputFile() const { return nullptr; }
    Source* hovered() const { return nullptr; }
    bool loadingSrcGeoData() const { return false; }
    QString geolocationToDisplay() const { return QStringLiteral(""); }
    QString coordinatesToDisplay() const { return QStringLiteral(""); }
    QString transparencyToDisplay() const { return QStringLiteral(""); }
    QString bandsToDisplay() const { return QStringLiteral(""); }
    QString humanFilesize() const { return QStringLiteral(""); }
    QString selectedPixelSize() const { return QStringLiteral(""); }
    QString totalFeatures() const { return QStringLiteral(""); }
    QString totalLayers() const { return QStringLiteral(""); }
    QString liveBounds() const { return QStringLiteral(""); }
    QString liveSelectedBounds() const { return QStringLiteral(""); }
    bool canBuildImage() const { return false; }
    bool canShowImage() const { return false; }
    bool canShowFootprint() const { return false; }
    bool canShowMap() const { return false; }
    bool canViewImage() const { return false; }
    // The input summary asks for the embedded values whatever task it shows.
    Q_INVOKABLE QString embeddedCoordinatesToDisplay() const { return QString(); }
    Q_INVOKABLE QString embeddedGeolocationToDisplay() const { return QString(); }
    Q_INVOKABLE QString embeddedTransparencyToDisplay() const { return QString(); }
    Q_INVOKABLE QString embeddedBandsToDisplay() const { return QString(); }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void rowsChanged(bool filesAdded = false);
    void firstSelectedChanged(Source* source, bool selectAll = false);
    void selectionChangeCompleted(Source*, bool);
    void firstSourceChanged(Source*);
    void outputFileChanged(Source*);
    void remoteSourceChanged(RemoteSource*);
    void removedSource(Source*);
    void removedSourceUid(const QString&);
    void scrollFileList(int index);
    void hoveredChanged(Source*);
    void loadingSrcGeoDataChanged(bool);
    void openCoordinatesDialog(Source*);
    void openGeolocationDialog(Source*);
    void geolocationToDisplayChanged();
    void coordinatesToDisplayChanged();
    void transparencyToDisplayChanged();
    void bandsToDisplayChanged();
    void humanFilesizeChanged();
    void numSelectedChanged();
    void selectedPixelSizeChanged();
    void totalLayersChanged();
    void totalFeaturesChanged();
    void outputSizeAdjusted();
    void liveBoundsChanged();
    void liveSelectedBoundsChanged();
    void canBuildImageChanged(bool);
    void canShowImageChanged(bool);
    void canShowFootprintChanged(bool);
    void canShowMapChanged(bool);
    void canViewImageChanged(bool);

public slots:
    void setDummySource(Source*) {}
    void setDummyBool(bool) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    bool checkMissingGeoinformation() { return false; }
    void clearSelection(bool) {}
    void clearSelection() {}
    bool isSelected(const QString&) const { return false; }
    void openAddDialog() {}
    void openUploadAddDialog() {}
    void parseAndStart(const QList<QUrl>&, bool = false) {}
    void parseAndStartUpload(const QList<QUrl>&) {}
    void prepareVisibilityTable() {}
    void removeOutputFile() {}
    void removeSelected() {}
    void selectAll() {}
    void selectNext() {}
    void selectPrevious() {}
    void setEmbeddedBandsOnSelected() {}
    void setEmbeddedCoordinatesOnSelected() {}
    void setEmbeddedGeolocationOnSelected() {}
    void setEmbeddedTransparencyOnSelected() {}
    void setIgnoreAlphaOnSelected() {}
    void setLoadingSrcGeoData(bool) {}
    void setNodataOnAll(const QColor&) {}
    void setNodataOnSelected(const QColor&) {}
    bool setWktOnSelected(const QString&) { return false; }
    bool verifyDataScales() const { return false; }
};
