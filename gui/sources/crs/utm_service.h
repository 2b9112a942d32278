#pragma once
// Composes a UTM coordinate system from a zone, a hemisphere and a datum; the
// result reaches the caller only through wktChanged. Interface thread only.

#include <QObject>
#include <QString>

class ErrorService;

class UTMService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(int system READ system WRITE setCSystem NOTIFY systemChanged)
    Q_PROPERTY(QString zone READ zone WRITE setZone NOTIFY zoneChanged)

public:
    enum DirectionType { DirectionNorth = 0, DirectionSouth = 1 };
    Q_ENUM(DirectionType)
    // Value 3 is NAD83 (the enumerator keeps its historic spelling).
    enum SystemType { SystemWGS84 = 0, SystemWGS72 = 1, SystemNAD27 = 2, SystemWGS83 = 3 };
    Q_ENUM(SystemType)

    explicit UTMService(QObject* parent = nullptr);

    int direction() const { return direction_; }
    int system() const { return system_; }
    QString zone() const { return zone_; }

public slots:
    // Builds the WKT and emits wktChanged; an empty zone, a zone outside
    // 1..60 or an unknown system gives an error message instead.
    void setSRS();
    void resetDefaults();
    void setDirection(int direction);
    void setCSystem(int system);
    void setZone(const QString& zone);

signals:
    void directionChanged(int direction);
    void systemChanged(int system);
    void zoneChanged(const QString& zone);
    void wktChanged(const QString& wkt);

private:
    void showError(const QString& text) const;

    ErrorService* errorService_ = nullptr;
    int direction_ = DirectionNorth;
    int system_ = SystemWGS84;
    QString zone_ = QStringLiteral("30");
};
