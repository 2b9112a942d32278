#pragma once
// Records the analytics screens and events instead of sending them.

#include <QStringList>

#include "support/analytics_service.h"

namespace fakes {

class RecordingAnalyticsService : public AnalyticsService {
public:
    explicit RecordingAnalyticsService(QObject* parent = nullptr) : AnalyticsService(parent) {}

    void sendCustomEvent(const QString& eventName, const QVariantMap&, const QString&) override
    {
        events.append(eventName);
    }
    void sendScreen(const QString& label, const QString&) override { screens.append(label); }

    QStringList events;
    QStringList screens;
};

}  // namespace fakes
