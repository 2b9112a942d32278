/*
 * Publishes a service's chosen object on a web channel that is handed over as a plain QObject.
 */
#include "app/framework/js_injectable.h"

#include <QDebug>
#include <QWebChannel>

JSInjectable::JSInjectable(QObject* parent) : QObject(parent) {}

void JSInjectable::injectToWebChannel(const QString& id, QObject* qQmlWebChannel)
{
    auto* channel = qobject_cast<QWebChannel*>(qQmlWebChannel);
    if (!channel) {
        qWarning() << "Could not inject" << this << "to" << static_cast<QObject*>(nullptr);
        return;
    }
    // An override may return null; nothing is registered then, and no warning is printed.
    if (QObject* published = webChannelObject()) channel->registerObject(id, published);
}
