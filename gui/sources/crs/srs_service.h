#pragma once
// Coordinate-system definitions by code: the WKT of an EPSG or ESRI code and
// the normalised WKT of a source's coordinate system, always as pretty WKT.
// Failures are queued as error messages and give an empty text. Interface
// thread only.

#include <QObject>
#include <QString>

class ErrorService;
class Source;

class SRSService : public QObject {
    Q_OBJECT

public:
    enum Database { EPSG = 0, ESRI = 1 };
    Q_ENUM(Database)

    explicit SRSService(QObject* parent = nullptr);

    // The source's `wkt` read and written again as pretty WKT; empty for a
    // null source or a text that does not read.
    Q_INVOKABLE QString wktFromSource(Source* source) const;
    // The pretty WKT of `code` in `database`; empty after an error message.
    // ESRI takes a one-line ESRI definition or a bare code ("102100").
    Q_INVOKABLE QString wktFromDatabase(SRSService::Database database, const QString& code);

signals:
    void wktChanged(const QString& wkt);

private:
    ErrorService* errorService_ = nullptr;
};
