/*
 * The reads return constants and the setters have empty bodies, so the object holds no state of
 * its own and its calls may come in any order. The row and column counts of 0 come from
 * EmptyTable; only the constructor and the role names are defined in the source file.
 */
#pragma once
// Stands for the OutputCoordinatesService of the task being edited while no
// task is selected: the pages' view of it, with an empty table, neutral
// reads, writes that keep nothing, signals that are never emitted and calls
// that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/output/output_coordinates_service_interface.h"

class DummyOutputCoordinatesService : public EmptyTable<OutputCoordinatesServiceInterface> {
    Q_OBJECT

public:
    explicit DummyOutputCoordinatesService(QObject* parent = nullptr);

    // A selected index of 0 here does not mean that a first entry exists, as the table has no
    // rows.
    int selectedProfile() const override { return 0; }
    int selectedTilingPreset() const override { return 0; }
    // Width and height are 0, so a caller that divides by them must check first.
    int tileWidth() const override { return 0; }
    int tileHeight() const override { return 0; }
    QString tilingBox() const override { return QStringLiteral(""); }
    int resolutionType() const override { return 0; }
    int resolutionZoomLevel() const override { return 0; }
    QString resolutionValue() const override { return QStringLiteral(""); }
    QString tilingEpsg() const override { return QStringLiteral(""); }
    QString tilingWkt() const override { return QStringLiteral(""); }
    bool centered() const override { return false; }
    QString epsgFromInput() const override { return QStringLiteral(""); }
    QString wktFromInput() const override { return QStringLiteral(""); }
    QString wktCode() const override { return QStringLiteral(""); }
    QString wktName() const override { return QStringLiteral(""); }
    QString wktDatum() const override { return QStringLiteral(""); }
    QString wktToWgs84() const override { return QStringLiteral(""); }

    QHash<int, QByteArray> roleNames() const override;

public slots:
    // No setter emits a change signal, and nothing is read back: after setTileWidth(512),
    // tileWidth() still returns 0.
    void setSelectedProfile(int) override {}
    void setSelectedTilingPreset(int) override {}
    void setTileWidth(int) override {}
    void setTileHeight(int) override {}
    void setTilingBox(const QString&) override {}
    void setResolutionType(int) override {}
    void setResolutionZoomLevel(int) override {}
    void setResolutionValue(const QString&) override {}
    void setTilingEpsg(const QString&) override {}
    void setTilingWkt(const QString&) override {}
    void setCentered(bool) override {}

    int preparePage() override { return 0; }
    // Default arguments follow the static type of the call, so this true applies only to calls
    // made through this class; the interface's own declaration decides for calls through the
    // interface.
    void prepareTab(int, bool = true) override {}
    void prepareTab() override {}
    // False for whatever number is passed, so a caller that goes on only after a confirmation
    // stays where it is.
    bool confirmSettings(int) override { return false; }
    void cancelSettings() override {}
    void prepareWktDetails() override {}
    void openDialogSupportiveFiles() override {}
};
