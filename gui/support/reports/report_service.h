#pragma once
// The support report and the product feedback. The report describes the
// machine, the program and the task at hand (the first failed task, else the
// first finished one, the running one or the one being edited) and opens a
// support ticket; when it cannot be delivered the user may save it as a
// `.log` file. The service is also the list model of the described task's
// inputs, so the report window can show the description of the selected one.
//
// GUI thread only. Every message to the user goes through ErrorService. The
// inputs' descriptions open and read their files, so they are made on a few
// workers (report_descriptions.cpp); SUBMIT waits for them without holding
// the window.

#include <atomic>
#include <functional>
#include <memory>

#include <QAbstractListModel>
#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/framework/bounded_work.h"

class CloudService;
class ErrorService;
class Namespace;
class PageHistoryService;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class RenderService;
class SettingsService;
class Source;
class Task;
class TasksService;

class ReportService : public QAbstractListModel {
    Q_OBJECT

    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString os READ os CONSTANT)
    Q_PROPERTY(QString memory READ memory CONSTANT)
    Q_PROPERTY(QString tilerWorkingDir READ tilerWorkingDir NOTIFY tilerWorkingDirChanged)
    Q_PROPERTY(QString gdalPackage READ gdalPackage CONSTANT)
    Q_PROPERTY(QString diskInfo READ diskInfo CONSTANT)
    Q_PROPERTY(QString arguments READ arguments NOTIFY argumentsChanged)
    // Follows the selection: readers fetch it again on selectedChanged, and
    // on fileInfoChanged when a description came. Empty while the selected
    // input's description is on its way (`describing`).
    Q_PROPERTY(QString fileInfo READ fileInfo NOTIFY fileInfoChanged)
    Q_PROPERTY(bool describing READ describing NOTIFY describingChanged)
    // SUBMIT was pressed and the report waits for the inputs' descriptions.
    Q_PROPERTY(bool assembling READ assembling NOTIFY assemblingChanged)
    // Read when needed (it changes with the form).
    Q_PROPERTY(bool modified READ modified CONSTANT)
    Q_PROPERTY(QString feedbackName READ feedbackName WRITE setFeedbackName NOTIFY feedbackNameChanged)
    Q_PROPERTY(QString feedbackEmail READ feedbackEmail WRITE setFeedbackEmail NOTIFY feedbackEmailChanged)
    Q_PROPERTY(QString feedbackMessage READ feedbackMessage WRITE setFeedbackMessage NOTIFY feedbackMessageChanged)
    Q_PROPERTY(bool sendingInProgress READ sendingInProgress WRITE setSendingInProgress NOTIFY
                   sendingInProgressChanged)

public:
    enum Roles { SelectedRole = 256 };

    // The descriptions made at once, at most: those of the report, whose
    // band statistics read every band that is not Byte whole, one after
    // another; the others for the input the window shows, which never waits
    // behind them (nor behind one held in a file that does not answer).
    static constexpr int kDescribingThreads = 3;
    static constexpr int kReportDescribingThreads = 1;

    // The HTTP user agent quoted in the report (by default the web engine's
    // default profile's).
    using UserAgentSource = std::function<QString()>;

    explicit ReportService(QObject* parent = nullptr);
    ~ReportService() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    int rows() const { return rowCount(); }
    int selected() const { return selected_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    QString email() const { return email_; }
    QString os() const { return os_; }
    QString memory() const { return memory_; }
    QString tilerWorkingDir() const { return tilerWorkingDir_; }
    QString gdalPackage() const { return gdalPackage_; }
    QString diskInfo() const { return diskInfo_; }
    QString arguments() const { return arguments_; }
    QString fileInfo() const;
    bool describing() const;
    bool assembling() const { return assembling_; }
    bool modified() const { return titleModified_ || messageModified_; }
    QString feedbackName() const { return feedbackName_; }
    QString feedbackEmail() const { return feedbackEmail_; }
    QString feedbackMessage() const { return feedbackMessage_; }
    bool sendingInProgress() const { return sendingInProgress_; }

    Task* task() const { return task_; }
    // The last report assembled by submitReport.
    QString reportText() const { return reportText_; }
    // The description of row i (cached by the input's uid); empty when
    // there is no such row or its file cannot be read, and while it is
    // being made: asking for one not cached yet starts it on a worker.
    QString description(int row);

    // CLOSE: asks first when the form holds the user's text, and says
    // whether the window may close. While the question shows, a report
    // waiting for its inputs is held, not sent; YES drops it with the
    // descriptions still being made, NO lets it go on.
    Q_INVOKABLE bool confirmClose();

    static QString defaultMessage();
    void setUserAgentSource(UserAgentSource source) { userAgentSource_ = std::move(source); }

signals:
    void titleChanged();
    void messageChanged();
    void emailChanged();
    void selectedChanged();
    void closeReportWindow();
    void tilerWorkingDirChanged();
    void argumentsChanged();
    void goToFirstTab();
    void feedbackNameChanged(QString name);
    void feedbackEmailChanged(QString email);
    void feedbackMessageChanged(QString message);
    void sendingInProgressChanged(bool inProgress);
    void closeFeedbackDialog();
    void rowsChanged();
    void fileInfoChanged();
    void describingChanged();
    void assemblingChanged();

public slots:
    void submitReport();
    void resetReportValues();
    void loadArguments();
    void loadWorkingDir();
    void setSelected(int index);
    void removeDescription(Source* source);
    void setFeedbackName(const QString& name);
    void setFeedbackEmail(const QString& email);
    void setFeedbackMessage(const QString& message);
    void setSendingInProgress(bool inProgress);
    void submitFeedback();
    void resetModel();
    void init();
    void removeSources(const QModelIndex& parent, int first, int last);
    void insertSources(const QModelIndex& parent, int first, int last);

private slots:
    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setEmail(const QString& email);
    void setTilerWorkingDir(const QString& directory);
    void setArguments(const QString& arguments);
    void receivedResults();
    bool isValidEmail(const QString& email);
    void submitFeedbackAnonymous();
    void submitFeedbackLogged();
    void submitFeedbackFinished();
    QString feedbackAppInfo();
    void setTask(Task* task, bool disconnectOld);
    void setTask(Task* task);

private:
    // Report text and its pieces (report_text.cpp).
    QString assembleReport();
    QString productLine() const;
    QString estimatesText() const;
    QString renderStatsText() const;
    QString fileSections();
    // The inputs' descriptions (report_descriptions.cpp).
    Source* sourceAt(int row) const;
    // `shown`: the window shows it, so it goes ahead of the others.
    void requestDescription(const Source& source, bool statistics, bool shown);
    // A description's flag that stops its statistics early; the one of the
    // request still asked for is the one whose text is taken.
    using StopFlag = std::shared_ptr<std::atomic_bool>;
    void takeDescription(const QString& uid, const StopFlag& request, const QString& text);
    void dropDescription(const QString& uid);
    void dropDescriptions();
    // Those of rows first..last, which leave the list (unless another row
    // is the same file).
    void dropLeavingDescriptions(int first, int last);
    // Asks for every row's description not cached yet, with band
    // statistics; true when all are cached.
    bool describeEveryRow();
    // The report goes once every row's description came, unless CLOSE's
    // question holds it.
    void continueSubmission();
    // Drops the report that waits for its inputs, and their descriptions
    // on their way.
    void dropSubmission();
    void sendReport();
    void setAssembling(bool assembling);
    QString userAgent() const;
    // The ticket reply's failure path: the question, then maybe the file.
    void offerReportFile(const QStringList& errors);
    void saveReportFile(const QStringList& errors);
    // The end of the file's write, which runs on a worker.
    void reportFileWritten(const QString& path, bool saved);
    void postFeedback(const QNetworkRequest& request, const QByteArray& body);
    QUrl feedbackUrl() const;
    void resetRows();
    // The chosen row is another input now (the window reads it again).
    void announceSelection();
    // The ends of the source list's changes begun by insertSources and
    // removeSources, and what follows either.
    void sourcesInserted(const QModelIndex& parent, int first, int last);
    void sourcesRemoved(const QModelIndex& parent, int first, int last);
    void sourcesChanged();
    void connectSources();
    void disconnectSources();

    ErrorService* errorService_ = nullptr;
    Namespace* namespace_ = nullptr;
    PageHistoryService* pageHistoryService_ = nullptr;
    RenderService* renderService_ = nullptr;
    CloudService* cloudService_ = nullptr;
    TasksService* tasksService_ = nullptr;
    SettingsService* settingsService_ = nullptr;

    Task* task_ = nullptr;
    QList<QMetaObject::Connection> sourceConnections_;
    QString title_;
    QString message_;
    QString email_;
    bool titleModified_ = false;
    bool messageModified_ = false;
    QString os_;
    QString memory_;
    QString gdalPackage_;
    QString diskInfo_;
    QString tilerWorkingDir_;
    QString arguments_;
    QString reportText_;
    QHash<QString, QString> descriptions_;
    // The descriptions on their way, by the input's uid: a text is taken
    // only while its request is still the one held here.
    QHash<QString, StopFlag> describing_;
    BoundedWork describers_{kDescribingThreads, kReportDescribingThreads};
    bool assembling_ = false;
    // CLOSE's question shows: the report that waits is not sent meanwhile.
    bool closeAsked_ = false;
    int selected_ = -1;
    QString feedbackName_;
    QString feedbackEmail_;
    QString feedbackMessage_;
    bool sendingInProgress_ = false;
    QNetworkAccessManager* network_ = nullptr;
    UserAgentSource userAgentSource_;
};
