#pragma once
// A task's output settings over its tiling job. For now only the operations
// the settings service calls, each neutral; the real output settings derive
// from here and tests derive recording fakes.

#include <QList>
#include <QObject>
#include <QString>

class TilingJob;

class TilerService : public QObject {
    Q_OBJECT

public:
    explicit TilerService(QObject* parent = nullptr);

    // Copies the changed application-level settings (read from the settings
    // service's pending record) into the task's job.
    virtual void applyAppSettings();
    // Copies every application-level setting into the task's job.
    virtual void loadAppSettings();
    // Marks the job's application-level options as not set.
    virtual void settingsUnsetAppLevel();
    virtual void setResampling(int code);
    virtual void setMBTilesCompatibility(bool flag);
    virtual void unsetOverviewsResampling();
    virtual void unsetTilingScheme();
    virtual void unsetSparseOutput();
    virtual void unsetSrsSaveEpsg();
    virtual void unsetWatermarkOpacity();
    // The job's input indexes in drawing order.
    virtual QList<int> drawingOrder() const { return {}; }
    virtual void setVisibilityOrder(int visibilityIndex, int inputIndex);
    virtual void unsetExplicitProfile();
    virtual void unsetExplicitStoreType();
    virtual void unsetGlobalZoom();
    // Whether the task turns vector input into vector tiles.
    virtual bool vectorConversion() const { return false; }
    virtual void setOutputDestination(const QString& folder);


    // The task's tiling job; setTiler takes ownership of a job read from a
    // task file, in place of the current one.
    virtual TilingJob* tiler() const;
    virtual void setTiler(TilingJob* tiler);
    virtual void init(bool resetting);
    virtual void resetFinalize();
    virtual void listInvalidPaths();
    virtual void setTaskLoaded(bool loaded);
    virtual void setSavedChangeCount(qint64 count);

signals:
    void modelChanged();
    void projectChanged();
    void taskLoaded();
};
