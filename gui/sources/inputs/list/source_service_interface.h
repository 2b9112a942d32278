/*
 * Lets pages read and change a task's inputs through one abstract list model, whichever
 * implementation stands behind it. Each property pairs a pure virtual getter with a change signal;
 * a binding reads the getter again when the signal fires, so an implementation has to store the
 * new value before it emits. The signals are declared here, so a connection made to this type
 * works with either implementation. Edits come in through the slots, act on the current selection
 * or on all inputs, and answer through those same signals.
 */
#pragma once
// What the pages see of a task's input list: the list model, the selection,
// the first input, the input under the mouse, the tile set chosen for upload,
// the summaries of the selected inputs, the view flags, and the calls that
// add, select, edit and remove inputs. The SourceService gives it for the
// task being edited; a placeholder gives it while no task is selected.

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include "preview/sources/remote/remote_source.h"
#include "sources/inputs/source/source.h"

// rowCount() and data() are not overridden here, so an implementation supplies them as well as the
// pure virtuals below.
class SourceServiceInterface : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(Source* firstSelected READ firstSelected NOTIFY firstSelectedChanged)
    Q_PROPERTY(int numSelected READ numSelected NOTIFY numSelectedChanged)
    Q_PROPERTY(Source* firstSource READ firstSource WRITE setFirstSource NOTIFY firstSourceChanged)
    Q_PROPERTY(RemoteSource* remoteSource READ remoteSource NOTIFY remoteSourceChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(Source* outputFile READ outputFile WRITE setOutputFile NOTIFY outputFileChanged)
    Q_PROPERTY(Source* hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool loadingSrcGeoData READ loadingSrcGeoData WRITE setLoadingSrcGeoData NOTIFY loadingSrcGeoDataChanged)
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
    using QAbstractListModel::QAbstractListModel;

    // The head of the selection in pick order, not the topmost selected row; null while nothing is
    // selected.
    virtual Source* firstSelected() const = 0;
    virtual int numSelected() const = 0;
    virtual Source* firstSource() const = 0;
    virtual RemoteSource* remoteSource() const = 0;
    virtual int rows() const = 0;
    virtual Source* outputFile() const = 0;
    virtual Source* hovered() const = 0;
    virtual bool loadingSrcGeoData() const = 0;
    // This and the next three give the value the selected inputs share, or a fixed text when
    // nothing is selected or the values differ.
    virtual QString geolocationToDisplay() const = 0;
    virtual QString coordinatesToDisplay() const = 0;
    virtual QString transparencyToDisplay() const = 0;
    virtual QString bandsToDisplay() const = 0;
    virtual QString humanFilesize() const = 0;
    // One selected input gives its width and height; otherwise the text is a rounded pixel total.
    virtual QString selectedPixelSize() const = 0;
    // Features and layers are counted for vector conversions; for other tasks SourceService
    // returns an empty string.
    virtual QString totalFeatures() const = 0;
    virtual QString totalLayers() const = 0;
    // Covers the search results while a search is active, whereas liveSelectedBounds covers the
    // selection.
    virtual QString liveBounds() const = 0;
    virtual QString liveSelectedBounds() const = 0;
    // canBuildImage and canShowImage need exactly one selected input with a preview, and are then
    // opposites: the first holds while the preview needs an overview, the second once it does not.
    virtual bool canBuildImage() const = 0;
    virtual bool canShowImage() const = 0;
    virtual bool canShowFootprint() const = 0;
    // Depends on all inputs, unlike the flags around it, which depend on the selection.
    virtual bool canShowMap() const = 0;
    virtual bool canViewImage() const = 0;

    // Takes the uid rather than a pointer; a uid that matches no input gives false.
    Q_INVOKABLE virtual bool isSelected(const QString& uid) const = 0;
    Q_INVOKABLE virtual QString embeddedGeolocationToDisplay() const = 0;
    Q_INVOKABLE virtual QString embeddedCoordinatesToDisplay() const = 0;
    Q_INVOKABLE virtual QString embeddedTransparencyToDisplay() const = 0;
    Q_INVOKABLE virtual QString embeddedBandsToDisplay() const = 0;
    // True means nothing is missing, which includes an empty list. It is not const because it also
    // asks for an error message that names the files.
    Q_INVOKABLE virtual bool checkMissingGeoinformation() = 0;
    Q_INVOKABLE virtual bool verifyDataScales() const = 0;

signals:
    void rowsChanged(bool filesAdded = false);
    void firstSelectedChanged(Source* firstSelected, bool selectAll = false);
    // Comes last, after the count, flags and summaries have been announced, so a listener can read
    // them all in their new state.
    void selectionChangeCompleted(Source* firstSelected, bool selectAll);
    void firstSourceChanged(Source* firstSource);
    void outputFileChanged(Source* outputFile);
    void remoteSourceChanged(RemoteSource* remoteSource);
    // Sent while the Source still exists, since its deletion is deferred; a listener must drop its
    // pointer now and not keep it.
    void removedSource(Source* source);
    void removedSourceUid(const QString& uid);
    void scrollFileList(int index);
    void hoveredChanged(Source* hovered);
    void loadingSrcGeoDataChanged(bool loadingSrcGeoData);
    void openCoordinatesDialog(Source* addedSource);
    void openGeolocationDialog(Source* addedSource);
    void geolocationToDisplayChanged();
    void coordinatesToDisplayChanged();
    void transparencyToDisplayChanged();
    void bandsToDisplayChanged();
    void humanFilesizeChanged();
    void numSelectedChanged();
    void selectedPixelSizeChanged();
    void totalLayersChanged();
    void totalFeaturesChanged();
    void liveBoundsChanged();
    void liveSelectedBoundsChanged();
    // The five flag signals carry the new value and fire when it differs from the stored one.
    void canBuildImageChanged(bool can);
    void canShowImageChanged(bool can);
    void canShowFootprintChanged(bool can);
    void canShowMapChanged(bool can);
    void canViewImageChanged(bool can);

public slots:
    // Selection.
    virtual void clearSelection(bool notify) = 0;
    virtual void clearSelection() = 0;
    // Stepping works from a selection of exactly one input; with none or several, selectNext and
    // selectPrevious do nothing.
    virtual void selectNext() = 0;
    virtual void selectPrevious() = 0;
    virtual void selectAll() = 0;

    // Pointers.
    virtual void setFirstSource(Source* firstSource) = 0;
    virtual void setHovered(Source* hovered) = 0;
    virtual void setLoadingSrcGeoData(bool loadingSrcGeoData) = 0;
    virtual void setOutputFile(Source* outputFile) = 0;
    virtual void removeOutputFile() = 0;

    // Hands the work to the task's loading service, so a caller should wait for the removal
    // signals instead of expecting the rows to be gone on return.
    virtual void removeSelected() = 0;
    virtual void prepareVisibilityTable() = 0;

    // Adding inputs.
    virtual void parseAndStart(const QList<QUrl>& urlList, bool appStart = false) = 0;
    virtual void parseAndStartUpload(const QList<QUrl>& urlList) = 0;
    virtual void openAddDialog() = 0;
    virtual void openUploadAddDialog() = 0;

    // Edits on the selected inputs.
    virtual void setEmbeddedGeolocationOnSelected() = 0;
    // Does nothing when the selected inputs carry different embedded values; the other setEmbedded
    // slots follow the same rule.
    virtual void setEmbeddedCoordinatesOnSelected() = 0;
    virtual void setEmbeddedTransparencyOnSelected() = 0;
    virtual void setEmbeddedBandsOnSelected() = 0;
    // Flips each input's own setting, so a mixed selection stays mixed.
    virtual void setIgnoreAlphaOnSelected() = 0;
    // False means an input refused the text; inputs handled before it keep the new value.
    virtual bool setWktOnSelected(const QString& srs) = 0;
    virtual void setNodataOnSelected(const QColor& color) = 0;
    virtual void setNodataOnAll(const QColor& color) = 0;
};
