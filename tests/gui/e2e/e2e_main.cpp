// velmora-gui-e2e SCENARIO [ARGUMENT]...: runs the graphical program in this
// process and the named scenario on its pages; exits 0 only when the
// scenario passed and no QML warning was seen.

#include <iostream>

#include "e2e/qml_warning_trap.h"
#include "walkthrough/driven_program.h"

int main(int argc, char** argv)
{
    e2e::installQmlWarningTrap();
    const int status = runDrivenProgram(argc, argv, "velmora-gui-e2e");
    if (e2e::qmlWarnings() > 0) {
        std::cerr << "e2e: " << e2e::qmlWarnings() << " QML warning(s)\n";
        return status != 0 ? status : 3;
    }
    return status;
}
