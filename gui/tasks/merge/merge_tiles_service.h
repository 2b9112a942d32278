#pragma once
// The tile sets of one merge task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>
#include <QString>

class ViewerSource;

class MergeTilesService : public QObject {
    Q_OBJECT

public:
    explicit MergeTilesService(QObject* parent = nullptr);

    // The least the task's loader uses: the number of tile sets, clearing
    // the selection, adding one tile set and the end of clearing the list.
    int rows() const { return 0; }
    virtual bool addTileset(const QString& path, bool quiet);
    // The viewer source of the tile set with that uid; null when none.
    virtual ViewerSource* sourceByUid(const QString& uid) const
    {
        Q_UNUSED(uid);
        return nullptr;
    }

public slots:
    virtual void unselectAll(bool notify = true);
    virtual void removeAllSourcesFinish();
};
