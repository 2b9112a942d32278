/*
 * Ties the window's bound properties to a downloader and an installer that do the work. The public
 * slots drive a run, the notify signals carry its state, message and progress out, and
 * closeUpdater is emitted when the download is cancelled or the installer is done. Setters emit
 * only on a real change, so bindings are not evaluated again for nothing.
 */
#pragma once
// The state of one updater run, as its window shows it: install mode
// downloads and installs a new version, clean-up mode removes the old one
// and starts the new graphical program.

#include <QObject>
#include <QString>

class UpdateDownloader;
class UpdateInstaller;

class UpdaterService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateMessage READ stateMessage WRITE setStateMessage NOTIFY stateMessageChanged)
    Q_PROPERTY(QString toVersion READ toVersion WRITE setToVersion NOTIFY toVersionChanged)
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl NOTIFY downloadUrlChanged)
    Q_PROPERTY(double done READ done NOTIFY doneChanged)
    Q_PROPERTY(double total READ total NOTIFY totalChanged)
    Q_PROPERTY(UpdaterState state READ state WRITE setState NOTIFY stateChanged)

public:
    // The numbers are visible to QML through Q_ENUM, so a changed order changes what a comparison
    // with a plain number means.
    enum UpdaterState { Downloading = 0, Installing = 1, Finalizing = 2, Error = 3 };
    Q_ENUM(UpdaterState)
    enum Mode { InstallMode = 0, CleanUpMode = 1 };

    // For the QML type registration only: no downloader, no installer.
    explicit UpdaterService(QObject* parent = nullptr);
    // A mode other than the two of Mode still creates both helpers but leaves run() without
    // effect.
    UpdaterService(int mode, QObject* parent);
    ~UpdaterService() override;

    QString stateMessage() const { return stateMessage_; }
    QString toVersion() const { return toVersion_; }
    QString downloadUrl() const { return downloadUrl_; }
    double done() const;
    double total() const;
    UpdaterState state() const { return state_; }
    int mode() const { return mode_; }

    // Still owned by this object; null after the constructor for the type registration.
    UpdateDownloader* downloader() const { return downloader_; }
    UpdateInstaller* installer() const { return installer_; }

signals:
    void stateMessageChanged(const QString& stateMessage);
    void stateChanged(UpdaterService::UpdaterState state);
    void modeChanged(int mode);
    void downloadUrlChanged(const QString& url);
    void toVersionChanged(const QString& version);
    void doneChanged(double done);
    void totalChanged(double total);
    void closeUpdater();

public slots:
    void run();
    void startDownload();
    void cancelDownload();
    void downloadFinished();
    void runCleanUp();
    void setStateMessage(const QString& message);
    void processError(const QString& message);
    void setState(UpdaterService::UpdaterState state);
    void setMode(int mode);
    void setDownloadUrl(const QString& url);
    void setToVersion(const QString& version);
    void setOldBinaryPath(const QString& path);

private:
    void prepareDownload(const QString& url);
    bool claimInstallations(int waitMilliseconds);

    // Created without a parent, unlike installer_, so the destructor must delete it.
    UpdateDownloader* downloader_ = nullptr;
    UpdateInstaller* installer_ = nullptr;
    QString stateMessage_;
    QString downloadUrl_;
    // What the window shows: at most the first three parts of an accepted version, or the quoted
    // text of a refused one.
    QString toVersion_;
    QString requestedVersion_;  // the whole version argument
    UpdaterState state_ = Downloading;
    int mode_ = -1;
};
