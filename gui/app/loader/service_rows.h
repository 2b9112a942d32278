#pragma once
// The registration tables of the loader: the global services in creation
// order, the placeholders of the per-task services, the QML types and the
// order of the QML root-context names.

#include <functional>
#include <vector>

#include <QObject>
#include <QStringList>

struct ServiceRow {
    int number;
    const char* className;
    const char* contextName;
    std::function<QObject*(QObject* parent)> create;
};

struct QmlTypeRow {
    const char* name;
    std::function<void()> registerType;
};

// The 23 global services; the core's GDAL environment is set up after the
// service numbered gdalAfterService.
const std::vector<ServiceRow>& globalServiceRows();
constexpr int gdalAfterService = 5;
// The 15 placeholders (number, class, context name, factory).
const std::vector<ServiceRow>& placeholderRows();
// The 45 QML types of the module "Velmora" 1.0.
const std::vector<QmlTypeRow>& qmlTypeRows();
// The root-context names in the order they are set: the services and
// "licenseAgreement", then the placeholders.
QStringList rootContextNames();
