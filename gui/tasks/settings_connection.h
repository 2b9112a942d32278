#pragma once
// The tasks' side of the settings: the task being edited and the queued
// tasks not yet started follow the saved, reset and dropped settings of the
// settings service. Direct connections, so each change reaches the tasks at
// the step of the settings service that signals it.

class SettingsService;
class TasksService;

void connectSettingsToTasks(SettingsService& settings, TasksService& tasks);
