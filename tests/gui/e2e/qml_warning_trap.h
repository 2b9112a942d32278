#pragma once
// Fails the end-to-end run on any QML warning (a binding to a name the
// services lack, a TypeError, a component that does not load): every such
// message is printed as "QML warning: ..." and counted. Other messages pass
// on unchanged.

namespace e2e {

void installQmlWarningTrap();
// The QML warnings seen since the trap was installed.
int qmlWarnings();

}  // namespace e2e
