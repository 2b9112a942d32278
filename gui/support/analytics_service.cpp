#include "support/analytics_service.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

AnalyticsService::AnalyticsService(QObject* parent) : QObject(parent) {}

void AnalyticsService::sendCustomEvent(const QString& eventName, const QVariantMap& params,
                                       const QString& taskId)
{
    qInfo().nospace() << "stand-in AnalyticsService::sendCustomEvent(" << eventName << ", "
                      << params << ", " << taskId << ")";
}

void AnalyticsService::sendScreen(const QString& label, const QString& taskId)
{
    qInfo().nospace() << "stand-in AnalyticsService::sendScreen(" << label << ", " << taskId << ")";
}

QString AnalyticsService::screenResolution() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}
