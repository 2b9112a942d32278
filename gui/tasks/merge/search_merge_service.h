#pragma once
// Search within the tile sets of a merge task: a worker matches the inputs'
// names against a text and the matches form a second list with the merge
// list's roles; inputs that do not match leave the selection.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include "tasks/merge/search_merge_service_interface.h"

class MergeTilesService;
class ViewerSource;

class SearchMergeService : public SearchMergeServiceInterface {
    Q_OBJECT

public:
    // The worker: matches copies of the inputs' names, taken when the search
    // starts, and hands each match and each miss back to the service.
    class SearchThread : public QThread {
    public:
        struct Entry {
            QPointer<ViewerSource> source;
            QString uid, filename, completeBaseName, ext;
        };
        explicit SearchThread(SearchMergeService* service);
        void prepare(const QList<Entry>& entries, const QString& text, quint64 generation);

    protected:
        void run() override;

    private:
        SearchMergeService* service_;
        QList<Entry> entries_;
        QString text_;
        quint64 generation_ = 0;
    };

    explicit SearchMergeService(QObject* parent = nullptr);
    ~SearchMergeService() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    int rows() const override { return results_.size(); }
    bool inProgress() const override { return inProgress_; }
    QString lastSearch() const override { return lastSearch_; }
    bool active() const override { return active_; }
    QList<ViewerSource*> results() const { return results_; }
    // Whether the text equals, as a whole and ignoring case, the file name,
    // the complete base name or the tile extension of an input.
    static bool matches(const SearchThread::Entry& entry, const QString& text);

public slots:
    void startSearch(const QString& string) override;
    void setInProgress(bool inProgress) override;
    void setLastSearch(const QString& lastSearch) override;
    void setActive(bool active) override;
    void cancelSearch() override;
    void resetModel();
    void removeSource(ViewerSource* vsrc);
    void searchFinished();
    ViewerSource* getSource(int index) const;

private:
    friend class SearchThread;
    void takeMatch(ViewerSource* source, bool matched, quint64 generation);
    void addResult(ViewerSource* source);
    void setHovered(ViewerSource* source);
    void mirrorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<MergeTilesService> mergeList_;
    QList<ViewerSource*> results_;
    QHash<QString, ViewerSource*> byUid_;
    ViewerSource* hovered_ = nullptr;
    bool inProgress_ = false;
    QString lastSearch_;
    bool active_ = false;
    quint64 generation_ = 0;
    quint64 endedGeneration_ = 0;
    SearchThread* thread_;
};
