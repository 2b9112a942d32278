#pragma once
// The update service as the interface sees it: composes the feed address
// from the release channel, hands it to the feed checker, starts checks,
// mirrors the proposed update into read-only properties for the update
// dialog, passes error and information texts on and routes the feed's
// queue message to the task list. Installing starts the updater program
// beside this one with the proposed version and the installer address;
// once it runs, the main window ends the program through its quit sequence
// (updaterStarted). GUI thread only.

#include <QObject>
#include <QString>

class ErrorService;
class FvUpdater;
class Namespace;
class SettingsService;
class TasksService;

class AutoUpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString proposedVersion READ proposedVersion NOTIFY proposedVersionChanged)
    Q_PROPERTY(QString proposedPubDate READ proposedPubDate NOTIFY proposedPubDateChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY releaseNotesChanged)
    Q_PROPERTY(QString downloadLink READ downloadLink NOTIFY downloadLinkChanged)
    Q_PROPERTY(QString downloadShortlink READ downloadShortlink NOTIFY downloadShortlinkChanged)
    Q_PROPERTY(QString postponeLimit READ postponeLimit NOTIFY postponeLimitChanged)

public:
    // With the process's one feed checker.
    explicit AutoUpdateService(QObject* parent = nullptr);
    // With the given feed checker (tests).
    AutoUpdateService(FvUpdater* updater, QObject* parent);

    QString proposedVersion() const { return proposedVersion_; }
    QString proposedPubDate() const { return proposedPubDate_; }
    QString releaseNotes() const { return releaseNotes_; }
    QString downloadLink() const { return downloadLink_; }
    QString downloadShortlink() const { return downloadShortlink_; }
    QString postponeLimit() const { return postponeLimit_; }
    QString updateUrl() const { return updateUrl_; }

    // The feed address: the download server's base, "engine", the channel
    // ("testing" under VELMORA_TESTING, else "beta" for beta testers, else
    // none) and "release/appcast.xml". Empty without a usable base.
    QString feedUrl() const;

    // The updater program: "velmora-engine-updater" in the program's folder
    // as found at its start; empty when that folder was not found. Only an
    // absolute path is ever started.
    QString updaterProgram() const;
    // Tests start another program in its place.
    void setUpdaterProgram(const QString& path) { updaterProgram_ = path; }

signals:
    void updateUrlChanged(const QString& url);
    void updateAvailable();
    void proposedVersionChanged(const QString& version);
    void proposedPubDateChanged(const QString& pubDate);
    void releaseNotesChanged(const QString& content);
    void downloadLinkChanged(const QString& downloadLink);
    void downloadShortlinkChanged(const QString& downloadLink);
    void postponeLimitChanged(const QString& postponeLimit);
    void errorMessage(const QString& message);
    void informationMessage(const QString& message);
    // The updater runs: the main window quits (without asking again).
    void updaterStarted();

public slots:
    void setUpdateUrl(const QString& url);
    virtual void checkForUpdates(bool silent);
    void installUpdate();
    void setProposedVersion(const QString& version);
    void setProposedPubDate(const QString& pubDate);
    void setReleaseNotes(const QString& content);
    void setDownloadLink(const QString& link);
    void setDownloadShortlink(const QString& link);
    void setPostponeLimit(const QString& postponeLimit);
    // Starts the updater with the proposed version and `url`. Nothing starts
    // without an address, or when the user keeps a running task; a program
    // that cannot be started leaves this one running with an error message.
    void launchUpdater(const QString& url);

private:
    void connectUpdater();
    void checkSilently();
    // The quit question while a task runs; true to go on.
    bool confirmQuit() const;

    Namespace* namespace_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    TasksService* tasksService_ = nullptr;
    FvUpdater* updater_ = nullptr;
    QString updateUrl_;
    QString proposedVersion_;
    QString proposedPubDate_;
    QString releaseNotes_;
    QString downloadLink_;
    QString downloadShortlink_;
    QString postponeLimit_;
    QString updaterProgram_;
};
