#pragma once
// Stands for the MergeTilesService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QList>
#include <QString>
#include <QUrl>

#include "app/placeholders/empty_model.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/source/source.h"

class DummyMergeTilesService : public EmptyListModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage WRITE dummySetString NOTIFY stateMessageChanged)
    Q_PROPERTY(bool mergeAborted READ mergeAborted WRITE dummySetBool NOTIFY mergeAbortedChanged)
    Q_PROPERTY(bool merging READ merging WRITE dummySetBool NOTIFY mergingChanged)
    Q_PROPERTY(double done READ done WRITE dummySetDouble NOTIFY doneChanged)
    Q_PROPERTY(double total READ total WRITE dummySetDouble NOTIFY totalChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)
    Q_PROPERTY(QString liveBounds READ liveBounds WRITE dummySetString NOTIFY liveBoundsChanged)
    Q_PROPERTY(bool reencode READ reencode WRITE dummySetBool NOTIFY reencodeChanged)
    Q_PROPERTY(bool sparse READ sparse WRITE dummySetBool NOTIFY sparseChanged)
    Q_PROPERTY(QString outputFilename READ outputFilename NOTIFY outputFilenameChanged)
    Q_PROPERTY(ViewerSource* outputFile READ outputFile WRITE dummySetSource NOTIFY outputFileChanged)

public:
    explicit DummyMergeTilesService(QObject* parent = nullptr);

    int rows() const { return 0; }
    QString stateMessage() const { return QStringLiteral(""); }
    bool mergeAborted() const { return false; }
    bool merging() const { return false; }
    double done() const { return 0.0; }
    double total() const { return 0.0; }
    bool hasSelected() const { return false; }
    QString liveBounds() const { return QStringLiteral(""); }
    bool reencode() const { return false; }
    bool sparse() const { return false; }
    QString outputFilename() const { return QStringLiteral(""); }
    ViewerSource* outputFile() const { return nullptr; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void mergeFinished();
    void mergeFailed();
    void mergeAbortedChanged(bool);
    void mergingChanged(bool);
    void stateMessageChanged(const QString&);
    void hasSelectedChanged();
    void rowsChanged();
    void doneChanged(double);
    void totalChanged(double);
    void liveBoundsChanged(const QString&);
    void sourceAdded(ViewerSource*);
    void removedSource(ViewerSource*);
    void removedAllSources();
    void reencodeChanged(bool);
    void sparseChanged(bool);
    void outputFileChanged(ViewerSource*);
    void outputFilenameChanged();

public slots:
    void dummySetString(const QString&) {}
    void dummySetBool(bool) {}
    void dummySetDouble(double) {}
    void dummySetSource(ViewerSource*) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    bool checkCanMerge() { return false; }
    ViewerSource* getSource(int) const { return nullptr; }
    QString inputFormats() const { return QStringLiteral(""); }
    void openAddDialog() {}
    QString outputDestination() const { return QStringLiteral(""); }
    void parseAndStart(const QList<QUrl>&) {}
    void removeAllSources() {}
    void removeSelected() {}
    void selectAll() {}
    bool setOutputFile() { return false; }
};
