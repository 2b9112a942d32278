#pragma once
// A task's output settings over its tiling job. For now only the operations
// the settings service, the task and the queue call; the real output
// settings derive from here and tests derive recording fakes.

#include <memory>

#include <QObject>
#include <QString>

class TilingJob;
class TilerThread;

class TilerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
    Q_PROPERTY(QString outputDestination READ outputDestination NOTIFY outputDestinationChanged)
    Q_PROPERTY(bool wasRendering READ wasRendering WRITE setWasRendering NOTIFY wasRenderingChanged)

public:
    enum Profiles { ProfileMercator = 0, ProfileGearth = 1, ProfileCustom = 2, ProfileRaster = 3 };
    Q_ENUM(Profiles)

    explicit TilerService(QObject* parent = nullptr);
    ~TilerService() override;

    // The task's job; null only while the service is being destroyed.
    TilingJob* tiler() const;
    // The render thread made for the task's job.
    TilerThread* tilerThread() const;

    virtual void init(bool objectCreate = false);
    QString output() const;
    QString outputDestination() const;
    bool wasRendering() const { return wasRendering_; }
    bool vectorConversion() const;
    int storeType() const;
    int profile() const;
    int tilingScheme() const;
    int minGlobalZoom() const;
    int maxGlobalZoom() const;
    bool retina() const;
    double retinaScale() const;
    QString formatCompressionName() const;
    QString storeTypeName() const;
    QString tilingSrsCode() const;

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

public slots:
    void setWasRendering(bool rendering);
    void setThreads(int threads);
    void loadTask(const QString& path);
    void saveTaskAsk();

signals:
    void outputChanged(QString output);
    void outputDestinationChanged(QString outputDestination);
    void wasRenderingChanged(bool rendering);

private:
    std::unique_ptr<TilingJob> job_;
    TilerThread* thread_ = nullptr;
    bool wasRendering_ = false;
};
