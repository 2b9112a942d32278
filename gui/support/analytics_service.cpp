#include "support/analytics_service.h"

#include <QGuiApplication>
#include <QScreen>

AnalyticsService::AnalyticsService(QObject* parent) : QObject(parent) {}

void AnalyticsService::sendCustomEvent(const QString&, const QVariantMap&, const QString&) {}

void AnalyticsService::sendScreen(const QString&, const QString&) {}

QString AnalyticsService::screenResolution() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}
