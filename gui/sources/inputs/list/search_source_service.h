#pragma once
// Search within the inputs of one task: a second table model over the task's
// input list holding the inputs that match a text, filled by a thread of its
// own. A new search supersedes one still running: results of an older
// search are dropped, never mixed in.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

#include "sources/inputs/list/search_source_service_interface.h"

class Source;
class SourceService;
class SourceTask;

class SearchSourceService : public SearchSourceServiceInterface {
    Q_OBJECT

public:
    class SearchThread;

    explicit SearchSourceService(QObject* parent = nullptr);
    // Joins the search thread.
    ~SearchSourceService() override;

    int rows() const override { return static_cast<int>(results_.size()); }
    bool inProgress() const override { return inProgress_; }
    QString lastSearch() const override { return lastSearch_; }
    bool active() const override { return active_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE Source* getSource(int index) const;
    // A copy of the results in order.
    QList<Source*> results() const { return results_; }
    Source* hovered() const { return hovered_; }
    void setHovered(Source* source);

    // The match rule: true when `text` (any case) equals, as a whole, one of
    // the input's texts (name, base name, coordinate system, georeference,
    // content).
    static bool matches(const QStringList& texts, const QString& text);

    // Ends a running search and joins the thread; before the task deletes
    // its services, and by the destructor.
    void stop();

    // One input as a search sees it, copied on the interface thread.
    struct Entry {
        Source* source = nullptr;
        QString uid;
        QStringList texts;
    };

public slots:
    void startSearch(const QString& string) override;
    void setInProgress(bool inProgress) override;
    void setLastSearch(const QString& lastSearch) override;
    void setActive(bool active) override;
    void cancelSearch() override;
    void resetModel();
    void removeSource(Source* source);
    void searchFinished();

private slots:
    void mirrorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);

protected:
    // The inputs in row order with the texts a search compares.
    virtual QList<Entry> collectEntries() const;
    virtual bool isInputSelected(const Entry& entry) const;
    // Takes a non-matching input out of the selection, without notification.
    virtual void unselectInput(Source* source);
    virtual QVariant inputData(Source* source, int role) const;
    virtual void selectInput(Source* source, int mode);
    virtual void announceSelection();

private:
    friend class SearchThread;
    SourceService* inputList() const;
    SourceTask* task() const;
    // On the interface thread: the thread's verdict on entry `index` of
    // search `generation`; ignored when a newer search has started.
    void applyMatch(quint64 generation, int index, bool matched);
    void launch();
    int resultRow(Source* source) const;
    void emitHoverRow(Source* source);

    SearchThread* thread_;
    QList<Entry> entries_;  // the inputs of the current search
    QString searchText_;
    QList<Source*> results_;
    QHash<QString, Source*> resultsByUid_;
    Source* hovered_ = nullptr;
    bool inProgress_ = false;
    QString lastSearch_;
    bool active_ = false;
    std::atomic<quint64> generation_{0};
    bool restartPending_ = false;
    int unfinishedRuns_ = 0;  // thread runs whose end has not been handled
    bool stopped_ = false;
};
