#pragma once
// The tile sets of one merge task: the ordered inputs with their selection
// and hover, the checks made when one is added, the output file, the start
// and stop of a merge through the worker, its progress texts and the
// preview of the merged result.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

class ErrorService;
class MergeTilesThread;
class SettingsService;
class SourceService;
class Task;
class TileServer;
class TilerService;
class TilingJob;
class ViewerSource;

class MergeTilesService : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage WRITE setStateMessage NOTIFY stateMessageChanged)
    Q_PROPERTY(bool mergeAborted READ mergeAborted WRITE setMergeAborted NOTIFY mergeAbortedChanged)
    Q_PROPERTY(bool merging READ merging WRITE setMerging NOTIFY mergingChanged)
    Q_PROPERTY(double done READ done WRITE setDone NOTIFY doneChanged)
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY totalChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)
    Q_PROPERTY(QString liveBounds READ liveBounds WRITE setLiveBounds NOTIFY liveBoundsChanged)
    Q_PROPERTY(bool reencode READ reencode WRITE setReencode NOTIFY reencodeChanged)
    Q_PROPERTY(bool sparse READ sparse WRITE setSparse NOTIFY sparseChanged)
    Q_PROPERTY(QString outputFilename READ outputFilename NOTIFY outputFilenameChanged)
    Q_PROPERTY(ViewerSource* outputFile READ outputFile WRITE setOutputFile NOTIFY outputFileChanged)

public:
    enum Roles {
        SelectedRole = Qt::UserRole,  // 256
        AddRole,
        UidRole,
        FormatRole,
        SizeRole,
        PathRole,
        HoveredRole,
        MoveUpRole,
        MoveDownRole,
        ZoomsRole,
    };
    Q_ENUM(Roles)

    explicit MergeTilesService(QObject* parent = nullptr);
    ~MergeTilesService() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    int rows() const { return inputs_.size(); }
    QString stateMessage() const { return stateMessage_; }
    bool mergeAborted() const { return mergeAborted_; }
    bool merging() const { return merging_; }
    double done() const { return done_; }
    double total() const { return total_; }
    bool hasSelected() const { return !selection_.isEmpty(); }
    QString liveBounds() const { return liveBounds_; }
    bool reencode();
    bool sparse();
    QString outputFilename() const;
    ViewerSource* outputFile() const { return outputFile_; }

    void setStateMessage(const QString& stateMessage);
    void setMergeAborted(bool mergeAborted);
    void setMerging(bool merging);
    void setDone(double done);
    void setTotal(double total);
    void setLiveBounds(const QString& liveBounds);
    void setReencode(bool reencode);
    void setSparse(bool sparse);
    void setOutputFile(ViewerSource* outputFile);

    // Adds one file as row 0 (the loader calls it); false when refused.
    virtual bool addTileset(const QString& path, bool quiet);
    // The input or the output preview with that uid; null when none.
    virtual ViewerSource* sourceByUid(const QString& uid) const;
    QList<ViewerSource*> sources() const { return inputs_; }
    Q_INVOKABLE qint64 totalSize() const;
    Q_INVOKABLE int totalSizeMB() const;
    QString outputPath() const { return outputPath_; }
    int rowOf(ViewerSource* source) const { return inputs_.indexOf(source); }
    bool isSelected(ViewerSource* source) const { return selection_.contains(source); }
    ViewerSource* hovered() const { return hovered_; }
    // The merge thread, for tests that wait on it.
    MergeTilesThread* mergeThread() const { return thread_; }

signals:
    void mergeFinished();
    void mergeFailed();
    void mergeAbortedChanged(bool mergeAborted);
    void mergingChanged(bool merging);
    void stateMessageChanged(const QString& stateMessage);
    void hasSelectedChanged();
    void rowsChanged();
    void doneChanged(double done);
    void totalChanged(double total);
    void liveBoundsChanged(const QString& bounds);
    void sourceAdded(ViewerSource* vsrc);
    void removedSource(ViewerSource* vsrc);
    void removedAllSources();
    void reencodeChanged(bool reencode);
    void sparseChanged(bool sparse);
    void outputFileChanged(ViewerSource* outputFile);
    void outputFilenameChanged();

public slots:
    void startMerge();
    void stopMerge();
    void setHovered(ViewerSource* source);
    void setSelected(ViewerSource* source, int mode = 0);
    void selectAll();
    void unselectOne(ViewerSource* source);
    virtual void unselectAll(bool notify = true);
    void openAddDialog();
    void removeSelected();
    void removeAllSources();
    virtual void removeAllSourcesFinish();
    void updateLiveBounds();
    void parseAndStart(const QList<QUrl>& urlList);
    ViewerSource* getSource(int row) const;
    void removeOutputFile();
    bool setOutputFile();
    bool checkCanMerge();
    QString inputFormats() const;
    QString outputDestination() const;

private slots:
    void mergeTick(int id, double done, double total);
    void onError(const QString& error);
    void onDone(bool success);
    QString makeFileFilter() const;
    QString outputExtension() const;
    void onRowsInserted();
    void onRowsRemoved();
    void moveUp(int row);
    void moveDown(int row);

private:
    TilingJob* job() const;
    // The global services, looked up when used.
    ErrorService* errors() const;
    SettingsService* settings() const;
    TileServer* tileServer() const;
    void startLoading(const QList<QUrl>& urls, int action);
    bool refuse(ViewerSource* source, bool quiet, int type, const QString& title, const QString& message);
    void release(ViewerSource* source);
    bool loadOutputPreview();
    void emitRowChanged(ViewerSource* source, int role);
    void sendScreen(const QString& label);

    SourceService* sourceService_ = nullptr;
    TilerService* tilerService_ = nullptr;
    MergeTilesThread* thread_ = nullptr;

    QList<ViewerSource*> inputs_;
    QHash<QString, ViewerSource*> byUid_;
    QList<ViewerSource*> selection_;
    ViewerSource* hovered_ = nullptr;
    ViewerSource* outputFile_ = nullptr;
    QString outputPath_;
    QString stateMessage_;
    bool mergeAborted_ = false;
    bool merging_ = false;
    int currentStage_ = -1;
    int expectedExtraStages_ = 0;
    double done_ = 0.0;
    double total_ = 1.0;
    QString liveBounds_;
    bool reencode_ = false;
    bool sparse_ = true;
};
