#pragma once
// Stands for the EstimatesService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QObject>

class DummyEstimatesService : public QObject {
    Q_OBJECT
    Q_PROPERTY(double estimatedSize READ estimatedSize NOTIFY estimatedSizeChanged)
    Q_PROPERTY(double estimatedTime READ estimatedTime NOTIFY estimatedTimeChanged)
    Q_PROPERTY(double resolutionAtMaxZoom READ resolutionAtMaxZoom NOTIFY resolutionAtMaxZoomChanged)
    Q_PROPERTY(double resolutionAtMaxZoomLatitude READ resolutionAtMaxZoomLatitude NOTIFY resolutionAtMaxZoomLatitudeChanged)
    Q_PROPERTY(bool initState READ initState WRITE setDummyBool NOTIFY initStateChanged)

public:
    explicit DummyEstimatesService(QObject* parent = nullptr);

    double estimatedSize() const { return 0.0; }
    double estimatedTime() const { return 0.0; }
    double resolutionAtMaxZoom() const { return 0.0; }
    double resolutionAtMaxZoomLatitude() const { return 0.0; }
    bool initState() const { return false; }

signals:
    void estimatedSizeChanged(double);
    void estimatedTilesChanged(quint64);
    void estimatedTimeChanged(double);
    void resolutionAtMaxZoomChanged(double);
    void resolutionAtMaxZoomLatitudeChanged(int);
    void initStateChanged(bool);

public slots:
    void setDummyBool(bool) {}
};
