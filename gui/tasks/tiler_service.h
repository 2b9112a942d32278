#pragma once
// A task's output settings over its tiling job. For now only the operations
// the settings service calls, each neutral; the real output settings derive
// from here and tests derive recording fakes.

#include <QObject>

#include <memory>

class TilingJob;

class TilerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int profile READ profile NOTIFY profileChanged)
    Q_PROPERTY(int storeType READ storeType NOTIFY storeTypeChanged)
    Q_PROPERTY(int maxGlobalZoom READ maxGlobalZoom NOTIFY maxGlobalZoomChanged)
    Q_PROPERTY(bool vectorConversion READ vectorConversion NOTIFY vectorConversionChanged)

public:
    enum Profiles { ProfileMercator = 0, ProfileGeodetic = 1, ProfileCustom = 2, ProfileRaster = 3 };
    Q_ENUM(Profiles)

    // Creates the task's tiling job, which this service owns.
    explicit TilerService(QObject* parent = nullptr);
    ~TilerService() override;

    // The task's tiling job; null only during destruction.
    TilingJob* job() const { return job_.get(); }
    // Output settings the inputs read, as the job holds them.
    virtual int profile() const;
    virtual int storeType() const;
    virtual int maxGlobalZoom() const;
    // Whether the task turns vector inputs into vector tiles.
    bool vectorConversion() const { return vectorConversion_; }
    // Follows the kind of the job's inputs after one was opened.
    void updateVectorConversion();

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

signals:
    void profileChanged(int profile);
    void storeTypeChanged(int storeType);
    void maxGlobalZoomChanged(int maxGlobalZoom);
    void modelChanged();
    void vectorConversionChanged();

private:
    std::unique_ptr<TilingJob> job_;
    bool vectorConversion_ = false;
};
