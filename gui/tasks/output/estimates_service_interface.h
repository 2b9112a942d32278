#pragma once
// What the pages see of a task's estimates: the forecasts and the flag that
// hides them until the first one. The EstimatesService gives it for the task
// being edited; a placeholder gives it while no task is selected.

#include <QObject>

class EstimatesServiceInterface : public QObject {
    Q_OBJECT
    Q_PROPERTY(double estimatedSize READ estimatedSize NOTIFY estimatedSizeChanged)
    Q_PROPERTY(double estimatedTime READ estimatedTime NOTIFY estimatedTimeChanged)
    Q_PROPERTY(double resolutionAtMaxZoom READ resolutionAtMaxZoom NOTIFY resolutionAtMaxZoomChanged)
    Q_PROPERTY(double resolutionAtMaxZoomLatitude READ resolutionAtMaxZoomLatitude NOTIFY
                   resolutionAtMaxZoomLatitudeChanged)
    Q_PROPERTY(bool initState READ initState WRITE setInitState NOTIFY initStateChanged)

public:
    using QObject::QObject;

    virtual double estimatedSize() const = 0;
    virtual double estimatedTime() const = 0;
    virtual double resolutionAtMaxZoom() const = 0;
    virtual double resolutionAtMaxZoomLatitude() const = 0;
    virtual bool initState() const = 0;

signals:
    void estimatedSizeChanged(double size);
    void estimatedTilesChanged(quint64 tiles);
    void estimatedTimeChanged(double time);
    void resolutionAtMaxZoomChanged(double resolution);
    void resolutionAtMaxZoomLatitudeChanged(int resolution);
    void initStateChanged(bool state);

public slots:
    virtual void setInitState(bool state) = 0;
};
