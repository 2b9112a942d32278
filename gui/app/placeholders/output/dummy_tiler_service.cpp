/*
 * Defines the calls that are not inline; saveTaskAsk alone answers true, without asking or saving.
 */
#include "app/placeholders/output/dummy_tiler_service.h"

DummyTilerService::DummyTilerService(QObject* parent) : TilerServiceInterface(parent) {}

bool DummyTilerService::setOutputFile() { return false; }

bool DummyTilerService::saveTaskAsk() { return true; }

void DummyTilerService::saveTask() {}

// False for any path, which is not looked at.
bool DummyTilerService::loadTask(const QString&) { return false; }

void DummyTilerService::reset(bool) {}
