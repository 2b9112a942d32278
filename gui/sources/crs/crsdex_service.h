#pragma once
// Finds coordinate systems through the remote coordinate-system search
// service ("services/crsSearch") and shows the hits with their
// transformations as a tree of four columns; the selected row's WKT goes out
// through resultSelected. wktFromEPSG answers locally, without the network.
//
// One request is in flight at a time: a new one aborts the earlier, whose
// answer is ignored. Requests time out after 20 s. Interface thread only.

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QString>

class CloudService;
class CrsdexResult;
class QNetworkAccessManager;
class QNetworkReply;
class SettingsService;

class CrsdexService : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(int numResults READ numResults WRITE setNumResults NOTIFY numResultsChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)

public:
    enum Columns { ColumnCode = 0, ColumnName = 1, ColumnArea = 2, ColumnAccuracy = 3, ColumnsSize = 4 };
    Q_ENUM(Columns)
    enum Roles { CodeRole = Qt::UserRole, NameRole, AreaRole, AccuracyRole };

    // Hits shown at most, and asked for at first.
    static constexpr int kMaxResults = 50;
    static constexpr int kFirstLimit = 10;
    static constexpr int kTimeoutMilliseconds = 20000;

    explicit CrsdexService(QObject* parent = nullptr);
    ~CrsdexService() override;

    int numResults() const { return numResults_; }
    QString note() const { return note_; }
    bool loading() const { return loading_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // The pretty WKT of "EPSG:<code>" from the local database; empty when
    // the code is unknown.
    QString wktFromEPSG(const QString& epsgCode) const;
    void search(const QString& search);
    void loadMoreResults();
    void doubleClicked(const QModelIndex& index);
    void singleClicked(const QModelIndex& index);
    void clearResults();
    void setNumResults(int numResults);
    void setNote(const QString& note);

signals:
    void numResultsChanged(int numResults);
    void noteChanged(const QString& note);
    void resultSelected(const QString& wkt);
    void setClicked();

private slots:
    void receivedResults(QNetworkReply* reply);

private:
    CrsdexResult* resultAt(const QModelIndex& index) const;
    QModelIndex indexOf(CrsdexResult* result) const;
    // The request's address, or empty when the service is not configured
    // (or its address was refused).
    QUrl requestAddress() const;
    void showResults(QList<CrsdexResult*> results);
    // Takes every row off the root, freeing all but the reused "more" row.
    void dropRows();
    void finishReply();

    QNetworkAccessManager* network_ = nullptr;
    QString hostingKey_;
    CrsdexResult* root_ = nullptr;
    CrsdexResult* moreRow_ = nullptr;
    QPointer<QNetworkReply> reply_;
    int numResults_ = 0;
    int limit_ = kFirstLimit;
    QString searchText_;
    QString note_;
    bool loading_ = false;
    bool selectionInvalid_ = false;
    CloudService* cloudService_ = nullptr;
    SettingsService* settingsService_ = nullptr;
};
