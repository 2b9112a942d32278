#pragma once
// The inputs of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class Input;
class Source;

class SourceService : public QObject {
    Q_OBJECT

public:
    explicit SourceService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void parseAndStart(const QList<QUrl>& urls, bool appStart);

    // The absolute path dir/name.extension, or the first of name(1),
    // name(2), ... that names no existing file.
    QString uniqueFilePath(const QString& dir, const QString& name, const QString& extension,
                           int number = 0) const;
    virtual int rowCount(const QModelIndex& parent = QModelIndex()) const;
    Source* outputFile() const;
    QString totalHumanFilesize() const;
    QString formatHumanFilesize(qint64 bytes) const;
    int totalSizeMB() const;
    QStringList inputFormats() const;
    void insertOutputSource(const QString& path, bool upload);
    Q_INVOKABLE QString outputDir() const;

    int rows() const { return 0; }
    Source* firstSelected() const { return nullptr; }
    QVariant data(Source*, int) const { return {}; }
    QList<Source*> sources() const { return {}; }
    bool insertInputSource(const QString& filename, bool quietMode, Input* input);
    void removeSelectedInputs() {}
    void removeAllInputs(bool) {}
    void rollBackInputs(int) {}
    Q_INVOKABLE bool isSelected(const QString&) const { return false; }
    Q_INVOKABLE Source* getSourceByUid(const QString&) const { return nullptr; }
    QString detailsSrs(Source*) const { return {}; }
    QString detailsGeolocation(Source*) const { return {}; }
    QString detailsContent(Source*) const { return {}; }

signals:
    void firstSelectedChanged(Source* firstSelected, bool selectAll = false);

public slots:
    void setSelected(Source*, int, bool, bool) {}
    void clearSelection(bool) {}
    void refreshFirstSelected() {}
    void setHovered(Source*) {}
    void onRowsInserted() {}
    void onRowsRemoved() {}
};
