#pragma once
// The map page of one task, reached through its web channel.
// For now a stand-in that logs each call and does nothing else.

#include "app/framework/js_injectable.h"

class MapService : public JSInjectable {
    Q_OBJECT

public:
    explicit MapService(QObject* parent = nullptr);
};
