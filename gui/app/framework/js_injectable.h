#pragma once
// Base of the services that a web page reaches through a web channel.

#include <QObject>
#include <QString>

class QQmlWebChannel;

class JSInjectable : public QObject {
    Q_OBJECT

public:
    explicit JSInjectable(QObject* parent = nullptr);

public slots:
    // Registers this object in the channel under `id`; warns and does nothing
    // when the object given is no web channel.
    void injectToWebChannel(const QString& id, QObject* qQmlWebChannel);

protected:
    // The object that the channel publishes; a service may hand its page a
    // narrower object than itself.
    virtual QObject* webChannelObject() { return this; }
};
