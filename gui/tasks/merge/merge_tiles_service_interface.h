/*
 * Declares the abstract list model through which a page works with a merge: row data goes through
 * the inherited model calls, single values through properties with notify signals. The class holds
 * no state, and its getters, setters and slots are pure, so an implementation supplies both the
 * values and the emission of the signals. SearchMergeService also relies on this contract,
 * following removedSource and dataChanged of the merge list.
 */
#pragma once
// What the pages see of a merge task: the tile sets as rows, the merge's
// state, progress and options, the output file, and the page's calls. The
// MergeTilesService gives it for the task being edited; a placeholder gives
// it while no task is selected.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>

class ViewerSource;

// rows and hasSelected have no WRITE because MergeTilesService computes them from its lists; code
// that changes a list has to see that the matching signal goes out, since the model's own row
// signals do not notify a property.
class MergeTilesServiceInterface : public QAbstractListModel {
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
    using QAbstractListModel::QAbstractListModel;

    virtual int rows() const = 0;
    virtual QString stateMessage() const = 0;
    virtual bool mergeAborted() const = 0;
    virtual bool merging() const = 0;
    virtual double done() const = 0;
    // MergeTilesService starts done at 0.0 and total at 1.0, so done / total is 0 before the first
    // progress report and not a division by zero.
    virtual double total() const = 0;
    virtual bool hasSelected() const = 0;
    virtual QString liveBounds() const = 0;
    virtual bool reencode() = 0;
    virtual bool sparse() = 0;
    virtual QString outputFilename() const = 0;
    virtual ViewerSource* outputFile() const = 0;

    virtual void setStateMessage(const QString& stateMessage) = 0;
    virtual void setMergeAborted(bool mergeAborted) = 0;
    virtual void setMerging(bool merging) = 0;
    virtual void setDone(double done) = 0;
    virtual void setTotal(double total) = 0;
    virtual void setLiveBounds(const QString& liveBounds) = 0;
    virtual void setReencode(bool reencode) = 0;
    virtual void setSparse(bool sparse) = 0;
    virtual void setOutputFile(ViewerSource* outputFile) = 0;

signals:
    void mergeFinished();
    // The result's preview has been taken (after mergeFinished).
    void resultReady();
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
    // The search list reads the source's uid in its slot, so the object must still be alive while
    // this is emitted.
    void removedSource(ViewerSource* vsrc);
    void removedAllSources();
    void reencodeChanged(bool reencode);
    void sparseChanged(bool sparse);
    void outputFileChanged(ViewerSource* outputFile);
    void outputFilenameChanged();

public slots:
    virtual void selectAll() = 0;
    virtual void openAddDialog() = 0;
    virtual void removeSelected() = 0;
    virtual void removeAllSources() = 0;
    virtual void parseAndStart(const QList<QUrl>& urlList) = 0;
    virtual ViewerSource* getSource(int row) const = 0;
    // Shares its name with the property's setter: overriding just one of the two hides the other,
    // and a connect by member pointer needs qOverload.
    virtual bool setOutputFile() = 0;
    virtual bool checkCanMerge() = 0;
    virtual QString inputFormats() const = 0;
    virtual QString outputDestination() const = 0;
};
