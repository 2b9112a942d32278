#pragma once
// Stands for the OutputCoordinatesService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QString>

#include "app/placeholders/empty_model.h"

class DummyOutputCoordinatesService : public EmptyTableModel {
    Q_OBJECT
    Q_PROPERTY(int selectedProfile READ selectedProfile WRITE setDummyInt NOTIFY selectedProfileChanged)
    Q_PROPERTY(int selectedTilingPreset READ selectedTilingPreset WRITE setDummyInt NOTIFY selectedTilingPresetChanged)
    Q_PROPERTY(int tileWidth READ tileWidth WRITE setDummyInt NOTIFY tileWidthChanged)
    Q_PROPERTY(int tileHeight READ tileHeight WRITE setDummyInt NOTIFY tileHeightChanged)
    Q_PROPERTY(QString tilingBox READ tilingBox WRITE setDummyString NOTIFY tilingBoxChanged)
    Q_PROPERTY(int resolutionType READ resolutionType WRITE setDummyInt NOTIFY resolutionTypeChanged)
    Q_PROPERTY(int resolutionZoomLevel READ resolutionZoomLevel WRITE setDummyInt NOTIFY resolutionZoomLevelChanged)
    Q_PROPERTY(QString resolutionValue READ resolutionValue WRITE setDummyString NOTIFY resolutionValueChanged)
    Q_PROPERTY(QString tilingEpsg READ tilingEpsg WRITE setDummyString NOTIFY tilingEpsgChanged)
    Q_PROPERTY(QString tilingWkt READ tilingWkt WRITE setDummyString NOTIFY tilingWktChanged)
    Q_PROPERTY(bool centered READ centered WRITE setDummyBool NOTIFY centeredChanged)
    Q_PROPERTY(QString epsgFromInput READ epsgFromInput CONSTANT)
    Q_PROPERTY(QString wktFromInput READ wktFromInput CONSTANT)
    Q_PROPERTY(QString wktCode READ wktCode CONSTANT)
    Q_PROPERTY(QString wktName READ wktName CONSTANT)
    Q_PROPERTY(QString wktDatum READ wktDatum CONSTANT)
    Q_PROPERTY(QString wktToWgs84 READ wktToWgs84 CONSTANT)

public:
    explicit DummyOutputCoordinatesService(QObject* parent = nullptr);

    int selectedProfile() const { return 0; }
    int selectedTilingPreset() const { return 0; }
    int tileWidth() const { return 0; }
    int tileHeight() const { return 0; }
    QString tilingBox() const { return QStringLiteral(""); }
    int resolutionType() const { return 0; }
    int resolutionZoomLevel() const { return 0; }
    QString resolutionValue() const { return QStringLiteral(""); }
    QString tilingEpsg() const { return QStringLiteral(""); }
    QString tilingWkt() const { return QStringLiteral(""); }
    bool centered() const { return false; }
    QString epsgFromInput() const { return QStringLiteral(""); }
    QString wktFromInput() const { return QStringLiteral(""); }
    QString wktCode() const { return QStringLiteral(""); }
    QString wktName() const { return QStringLiteral(""); }
    QString wktDatum() const { return QStringLiteral(""); }
    QString wktToWgs84() const { return QStringLiteral(""); }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectedProfileChanged();
    void selectedTilingPresetChanged();
    void tileWidthChanged();
    void tileHeightChanged();
    void outputCoordinatesLabelChanged();
    void tilingBoxChanged();
    void resolutionTypeChanged();
    void resolutionZoomLevelChanged();
    void resolutionValueChanged();
    void tilingEpsgChanged();
    void tilingWktChanged();
    void centeredChanged();
    void uncheckAllButtons();

public slots:
    void setDummyInt(int) {}
    void setDummyString(const QString&) {}
    void setDummyBool(bool) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void cancelSettings() {}
    bool confirmSettings(int) { return false; }
    void openDialogSupportiveFiles() {}
    int preparePage() { return 0; }
    void prepareTab(int, bool = true) {}
    void prepareTab() {}
    void prepareWktDetails() {}
};
