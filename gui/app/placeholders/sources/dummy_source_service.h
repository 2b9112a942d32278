/*
 * Answers each read with a constant, so no answer depends on an earlier write: after
 * setHovered(source), hovered() is still null. Pointers come back null, counts 0 and flags false,
 * and callers have to be ready for that. Of the calls that act, setWktOnSelected() alone reports a
 * result, and it is false. The model side comes from EmptyModel, with the role names supplied by
 * roleNames().
 */
#pragma once
// Stands for the SourceService of the task being edited while no task is
// selected: the pages' view of it, with an empty list, neutral reads, writes
// that keep nothing, signals that are never emitted and calls that do nothing.

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include "app/placeholders/empty_model.h"
#include "sources/inputs/list/source_service_interface.h"

// A pure virtual function added to the interface needs a neutral override here or in EmptyModel,
// or this class becomes abstract and can no longer be created.
class DummySourceService : public EmptyModel<SourceServiceInterface> {
    Q_OBJECT

public:
    explicit DummySourceService(QObject* parent = nullptr);

    Source* firstSelected() const override { return nullptr; }
    int numSelected() const override { return 0; }
    Source* firstSource() const override { return nullptr; }
    RemoteSource* remoteSource() const override { return nullptr; }
    // Has to agree with the empty list underneath: a count above 0 would send callers to rows that
    // do not exist.
    int rows() const override { return 0; }
    Source* outputFile() const override { return nullptr; }
    Source* hovered() const override { return nullptr; }
    bool loadingSrcGeoData() const override { return false; }
    QString geolocationToDisplay() const override { return QStringLiteral(""); }
    QString coordinatesToDisplay() const override { return QStringLiteral(""); }
    QString transparencyToDisplay() const override { return QStringLiteral(""); }
    QString bandsToDisplay() const override { return QStringLiteral(""); }
    QString humanFilesize() const override { return QStringLiteral(""); }
    QString selectedPixelSize() const override { return QStringLiteral(""); }
    QString totalFeatures() const override { return QStringLiteral(""); }
    QString totalLayers() const override { return QStringLiteral(""); }
    QString liveBounds() const override { return QStringLiteral(""); }
    QString liveSelectedBounds() const override { return QStringLiteral(""); }
    bool canBuildImage() const override { return false; }
    bool canShowImage() const override { return false; }
    bool canShowFootprint() const override { return false; }
    bool canShowMap() const override { return false; }
    bool canViewImage() const override { return false; }

    // False for any argument, in step with numSelected() at 0 and firstSelected() at null.
    bool isSelected(const QString&) const override { return false; }
    // The input summary asks for the embedded values whatever task it shows.
    QString embeddedGeolocationToDisplay() const override { return QString(); }
    QString embeddedCoordinatesToDisplay() const override { return QString(); }
    QString embeddedTransparencyToDisplay() const override { return QString(); }
    QString embeddedBandsToDisplay() const override { return QString(); }
    // Not const, unlike the reads around it; the signature has to match the interface, or override
    // fails to compile.
    bool checkMissingGeoinformation() override { return false; }
    bool verifyDataScales() const override { return false; }

    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Both overloads are overridden together: declaring just one would hide the other from calls
    // made through this class.
    void clearSelection(bool) override {}
    void clearSelection() override {}
    void selectNext() override {}
    void selectPrevious() override {}
    void selectAll() override {}

    // The pointer is neither kept nor deleted, here and in the two other setters that take a
    // Source, so ownership stays where it was.
    void setFirstSource(Source*) override {}
    void setHovered(Source*) override {}
    void setLoadingSrcGeoData(bool) override {}
    void setOutputFile(Source*) override {}
    void removeOutputFile() override {}

    void removeSelected() override {}
    void prepareVisibilityTable() override {}

    // A default argument is taken from the static type at the call, so calls through the interface
    // use the interface's default and not this one.
    void parseAndStart(const QList<QUrl>&, bool = false) override {}
    void parseAndStartUpload(const QList<QUrl>&) override {}
    void openAddDialog() override {}
    void openUploadAddDialog() override {}

    void setEmbeddedGeolocationOnSelected() override {}
    void setEmbeddedCoordinatesOnSelected() override {}
    void setEmbeddedTransparencyOnSelected() override {}
    void setEmbeddedBandsOnSelected() override {}
    void setIgnoreAlphaOnSelected() override {}
    // False because there is no selected source that could take the WKT.
    bool setWktOnSelected(const QString&) override { return false; }
    void setNodataOnSelected(const QColor&) override {}
    void setNodataOnAll(const QColor&) override {}
};
