#pragma once
// The inputs of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class Source;

class SourceService : public QObject {
    Q_OBJECT

public:
    explicit SourceService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void parseAndStart(const QList<QUrl>& urls, bool appStart);

    virtual int rowCount(const QModelIndex& parent = QModelIndex()) const;
    Source* outputFile() const;
    QString totalHumanFilesize() const;
    QString formatHumanFilesize(qint64 bytes) const;
    int totalSizeMB() const;
    QStringList inputFormats() const;
    void insertOutputSource(const QString& path, bool upload);
    Q_INVOKABLE QString outputDir() const;
    // The absolute path dir/name.extension, or the first of name(1),
    // name(2), ... that names no existing file.
    QString uniqueFilePath(const QString& dir, const QString& name, const QString& extension,
                           int number = 0) const;
};
