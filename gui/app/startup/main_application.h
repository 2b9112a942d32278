#pragma once
// The graphical program's application object: a file that the system asks
// the program to open goes to the task being edited, as a file named on the
// command line does.

#include <QApplication>

class MainApplication : public QApplication {
    Q_OBJECT

public:
    MainApplication(int& argc, char** argv);
    ~MainApplication() override;

    bool event(QEvent* event) override;
};
