#pragma once
// Creates the program's global services once, in the fixed order of the
// registration table, registers them with the ServiceManager, publishes
// them and the placeholders of the per-task services to QML, registers the
// QML types, makes the tile server listen and finishes the set-up of the
// services that need later ones. Destroying the loader deletes the
// services, the last registered first. Main thread only.

#include <vector>

#include <QHash>
#include <QObject>
#include <QString>

#include "app/loader/service_rows.h"

class QQmlEngine;
class TileServer;

class ServiceLoader : public QObject {
    Q_OBJECT

public:
    // The first port the tile server tries.
    static constexpr quint16 firstTileServerPort = 30000;

    explicit ServiceLoader(QObject* parent = nullptr);
    ~ServiceLoader() override;

    // The whole set-up; a CommonException of a service constructor passes
    // through, the services registered so far staying registered.
    void registerServices(QQmlEngine* engine);
    // The same over another table of global services (tests).
    void registerServices(QQmlEngine* engine, const std::vector<ServiceRow>& services);

    // Tries the ports from `first` up to 65534 on the loopback address,
    // telling the server each port before it tries it; the port bound, or 0.
    static quint16 listenTileServer(TileServer* server, quint16 first = firstTileServerPort);

private:
    using Published = QHash<QString, QObject*>;

    static void createServices(const std::vector<ServiceRow>& rows, Published& published);
    static void createPlaceholders(Published& published);
    static void finishSetUp();
    static void registerQmlTypes();
    static void setRootContext(QQmlEngine* engine, const Published& published);
};
