#pragma once
// Search within the inputs of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class SearchSourceService : public QObject {
    Q_OBJECT

public:
    explicit SearchSourceService(QObject* parent = nullptr);
};
