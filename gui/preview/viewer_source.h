#pragma once
// A tile set shown in the map preview. For now its identifier and file name,
// which name its working folder and VRT file.

#include <QColor>
#include <QObject>
#include <QString>

class ViewerSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString uid READ uid WRITE setUid NOTIFY uidChanged)
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)

public:
    explicit ViewerSource(QObject* parent = nullptr);

    QString uid() const;
    QString filename() const;
    void setUid(const QString& uid);
    void setFilename(const QString& filename);
    // Whether the raster needs overviews before it previews smoothly.
    virtual bool needsOverview() const { return false; }
    virtual bool isGeoPackage() const { return false; }
    virtual bool isMBTiles() const { return false; }

    // The colour of pixel (x, y) of the opened dataset; white when it cannot
    // be read.
    virtual QColor getColor(int x, int y);
    // Closes the dataset and opens it again with the input's current options.
    virtual void reopen();
    // Closes the dataset.
    virtual void closeDataset();

signals:
    void needsOverviewChanged(bool needsOverview);
    void uidChanged(const QString& uid);
    void filenameChanged(const QString& filename);

private:
    QString uid_;
    QString filename_;
};
