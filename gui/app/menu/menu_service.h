#pragma once
// The main menu's link between the services and the main window: each
// signal asks the window to carry out that menu action; quitLaterApp ends
// the program after a short delay, which is how every quit path ends.

#include <QObject>

class MenuService : public QObject {
    Q_OBJECT

public:
    explicit MenuService(QObject* parent = nullptr);

signals:
    void settingsClicked();
    void quitClicked();
    void cloudAccountClicked();
    void tilesInCloudClicked();
    void documentationClicked();
    void contactSupportClicked();
    void submitReportClicked();
    void checkUpdatesClicked();
    void licenseAgreementClicked();
    void aboutClicked();
    void giveFeedbackClicked();

public slots:
    // Quits the event loop after `seconds`; every call starts its own timer.
    void quitLaterApp(int seconds = 1);
    void loadingFilesChanged(bool loading);
};
