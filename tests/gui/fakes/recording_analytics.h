/*
 * The two overrides keep their arguments in public lists that a test reads once the code under
 * test has run.
 */
#pragma once
// Records the analytics screens and events instead of sending them.

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "support/analytics_service.h"

namespace fakes {

class RecordingAnalyticsService : public AnalyticsService {
public:
    explicit RecordingAnalyticsService(QObject* parent = nullptr) : AnalyticsService(parent) {}

    void sendCustomEvent(const QString& eventName, const QVariantMap& params, const QString&) override
    {
        // Both lists grow together, so `eventParams.at(i)` belongs to `events.at(i)`; the third
        // argument is dropped.
        events.append(eventName);
        eventParams.append(params);
    }
    void sendScreen(const QString& label, const QString&) override { screens.append(label); }

    QStringList events;
    QList<QVariantMap> eventParams;
    QStringList screens;
};

}  // namespace fakes
