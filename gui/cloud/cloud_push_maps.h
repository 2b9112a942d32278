#pragma once
// The maps a storage bucket holds, behind the bucket map dialog of a finished
// bucket upload: name, format, zoom range, scale and profile per row, a
// selection, removal of the selected maps (one per run of its own push thread,
// the list read again afterwards) and removal of every map of the bucket. A
// failed listing empties the rows, the selection and the thread's prepared
// flag, so removing everything never reaches a bucket that was not listed.

#include <QAbstractListModel>
#include <QList>
#include <QStack>
#include <QStringList>

class CloudPushThread;
class UploadQueue;

class CloudPushMaps : public QAbstractListModel {
    Q_OBJECT

    Q_PROPERTY(int rows READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)

public:
    enum Roles { SelectedRole = Qt::UserRole, AddRole, ZoomRole, ScaleRole, FormatRole, ProfileRole };

    explicit CloudPushMaps(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    bool processing() const { return processing_; }
    bool hasSelected() const { return !selection_.isEmpty(); }
    QList<int> selection() const { return selection_; }

    // The model's push thread, for tests that watch it.
    CloudPushThread* pushThread() const { return thread_; }

signals:
    void hasSelectedChanged();
    void processingChanged(bool processing);
    void rowsChanged();
    void mapRemoveFinished();
    void bucketDestroyFinished();

public slots:
    // Mode 0 selects the row alone, mode 1 toggles it; an invalid index clears.
    void setSelected(const QModelIndex& index, int mode);
    void setSelected(const QModelIndex& index);
    // Removes the selected rows (the maps are gone) and clears the selection.
    void removeSelected();
    // Selects the row named like the options task's title.
    void initSelection();
    void setProcessing(bool processing);
    // Lists the bucket of the options task's cloud.
    void prepareAndList();
    void removeSelectedMaps();
    void removeMap();
    void deleteAll();
    void setInitSelection(bool init) { initSelection_ = init; }

private slots:
    void cloudPushFinished();

private:
    void clearSelection();
    void emitSelectedChanged(int row);
    // Forgets the listing: rows, selection and the thread's prepared flag.
    void dropListing();
    void onThreadFailed();

    CloudPushThread* thread_ = nullptr;
    UploadQueue* queue_ = nullptr;
    QList<QStringList> rows_;
    QList<int> selection_;
    bool processing_ = false;
    QStack<QString> removalQueue_;
    bool initSelection_ = false;
    // The last run of the thread reported an error or a warning.
    bool failed_ = false;
};
