#pragma once
// The tile sets of one merge task: the ordered inputs with their selection
// and hover, the checks made when one is added, the output file, the start
// and stop of a merge through the worker, its progress texts and the
// preview of the merged result.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "tasks/merge/merge_tiles_service_interface.h"

class ErrorService;
class MergeTilesThread;
class SettingsService;
class SourceService;
class Task;
class TileServer;
class TilerService;
class TilingJob;
class ViewerSource;

class MergeTilesService : public MergeTilesServiceInterface {
    Q_OBJECT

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

    int rows() const override { return inputs_.size(); }
    QString stateMessage() const override { return stateMessage_; }
    bool mergeAborted() const override { return mergeAborted_; }
    bool merging() const override { return merging_; }
    double done() const override { return done_; }
    double total() const override { return total_; }
    bool hasSelected() const override { return !selection_.isEmpty(); }
    QString liveBounds() const override { return liveBounds_; }
    bool reencode() override;
    bool sparse() override;
    QString outputFilename() const override;
    ViewerSource* outputFile() const override { return outputFile_; }

    void setStateMessage(const QString& stateMessage) override;
    void setMergeAborted(bool mergeAborted) override;
    void setMerging(bool merging) override;
    void setDone(double done) override;
    void setTotal(double total) override;
    void setLiveBounds(const QString& liveBounds) override;
    void setReencode(bool reencode) override;
    void setSparse(bool sparse) override;
    void setOutputFile(ViewerSource* outputFile) override;

    // Adds a file the loader opened on its own thread as row 0; false when
    // refused: `opened` is the tile server's preview of it, moved to this
    // thread, or null when it did not open. It is taken or released.
    // `refusal`, when not empty, is why the loader did not open it
    // (tileSetBoundText), as plain text. Nothing is opened here.
    bool addOpenedTileset(const QString& path, bool quiet, ViewerSource* opened, const QString& refusal);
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

public slots:
    void startMerge();
    void stopMerge();
    void setHovered(ViewerSource* source);
    void setSelected(ViewerSource* source, int mode = 0);
    void selectAll() override;
    void unselectOne(ViewerSource* source);
    virtual void unselectAll(bool notify = true);
    void openAddDialog() override;
    void removeSelected() override;
    void removeAllSources() override;
    virtual void removeAllSourcesFinish();
    void updateLiveBounds();
    void parseAndStart(const QList<QUrl>& urlList) override;
    ViewerSource* getSource(int row) const override;
    void removeOutputFile();
    bool setOutputFile() override;
    bool checkCanMerge() override;
    QString inputFormats() const override;
    QString outputDestination() const override;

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
    // The refusals made before the file is opened; true when refused.
    bool refuseUnopened(const QString& path, bool quiet);
    // A file refused before anything of it was read, by a plain text naming it.
    bool refuseUnread(ViewerSource* source, bool quiet, const QString& refusal);
    bool takeTileset(const QString& path, bool quiet, ViewerSource* source);
    void release(ViewerSource* source);
    bool loadOutputPreview();
    void takeOutputPreview(ViewerSource* preview);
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
