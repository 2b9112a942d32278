#pragma once
// What the geolocation dialog calls on the task's input list at its close:
// recorded, nothing else.

#include <QList>
#include <QObject>

namespace fakes {

class GuidedSources : public QObject {
    Q_OBJECT

public:
    QList<bool> loadingSrcGeoData;

signals:
    void openCoordinatesDialog(QObject* source);

public slots:
    void setLoadingSrcGeoData(bool loading) { loadingSrcGeoData.append(loading); }
};

}  // namespace fakes
