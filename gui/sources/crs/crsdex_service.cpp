/*
 * Runs a remote search and presents its hits as an item model. A search goes from search through
 * loadMoreResults and requestAddress to the network, comes back in receivedResults, and is put
 * under the invisible root_ by showResults. The first request asks for a few hits; when more are
 * announced, moreRow_ follows them, and a double click on it asks again with the full limit. Model
 * indexes carry raw result pointers, so hits are freed only between beginResetModel and
 * endResetModel. reply_ names the one request whose answer counts.
 */
#include "sources/crs/crsdex_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "job/schemes/tiling_preset.h"
#include "sources/crs/crsdex_records.h"
#include "sources/crs/pretty_wkt.h"

namespace {

Q_LOGGING_CATEGORY(crsdexLog, "velmora.crsdex")

const QString kMoreRowName = QStringLiteral("Load more results ...");

// The address as logged: never the query, which holds the key.
QString loggedAddress(const QUrl& address)
{
    return address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

QString errorName(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QString::fromLatin1(name) : QString::number(error);
}

}  // namespace

// root_ has to be declared before moreRow_ in the class, as members are initialised in that order
// and moreRow_ takes root_ as its Qt parent. That parent also frees moreRow_ while it is not
// listed as a row.
CrsdexService::CrsdexService(QObject* parent)
    : QAbstractItemModel(parent),
      network_(new QNetworkAccessManager(this)),
      root_(new CrsdexResult(this)),
      moreRow_(new CrsdexResult(root_))
{
    moreRow_->setLevel(CrsdexResult::LevelMoreRow);
    moreRow_->setName(kMoreRowName);
    const ServiceManager* registry = ServiceManager::instance();
    settingsService_ = registry->get<SettingsService>();
    cloudService_ = registry->get<CloudService>();
    if (cloudService_)
        connect(cloudService_, &CloudService::hostingKeyChanged, this,
                [this](const QString& key) { hostingKey_ = key; });
    connect(network_, &QNetworkAccessManager::finished, this, &CrsdexService::receivedResults);
}

// The network manager, a child, takes the reply in flight with it.
CrsdexService::~CrsdexService() = default;

// ---- Model --------------------------------------------------------------

CrsdexResult* CrsdexService::resultAt(const QModelIndex& index) const
{
    // An invalid index stands for the invisible root, as Qt's models expect. The cast holds
    // because createIndex here stores nothing but CrsdexResult pointers.
    return index.isValid() ? static_cast<CrsdexResult*>(index.internalPointer()) : root_;
}

QModelIndex CrsdexService::indexOf(CrsdexResult* result) const
{
    if (!result || result == root_) return {};
    return createIndex(result->row(), 0, result);
}

int CrsdexService::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children; otherwise each cell of a row would repeat the
    // subtree.
    if (parent.column() > 0) return 0;
    return resultAt(parent)->childCount();
}

int CrsdexService::columnCount(const QModelIndex&) const { return ColumnsSize; }

QModelIndex CrsdexService::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnsSize || parent.column() > 0) return {};
    CrsdexResult* child = resultAt(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CrsdexService::parent(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    return indexOf(resultAt(index)->parentResult());
}

Qt::ItemFlags CrsdexService::flags(const QModelIndex& index) const
{
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::NoItemFlags;
}

QVariant CrsdexService::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const kTitles[] = {"Code", "Name", "Area", "Accuracy"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnsSize)
        return {};
    return QString::fromLatin1(kTitles[section]);
}

QVariant CrsdexService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const CrsdexResult* result = resultAt(index);
    switch (role) {
    case Qt::DisplayRole: return result->columnValue(index.column());
    case CodeRole: return result->code();
    case NameRole: return result->name();
    case AreaRole: return result->area();
    case AccuracyRole:
        // The "more" row has no accuracy to show; a hit with 0.5 gives "0.5 m".
        if (result->level() == CrsdexResult::LevelMoreRow) return QString();
        return QString::number(result->accuracy(), 'g', 6) + QStringLiteral(" m");
    default: return {};
    }
}

QHash<int, QByteArray> CrsdexService::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {CodeRole, "code"}, {NameRole, "name"},
            {AreaRole, "area"}, {AccuracyRole, "accuracy"}};
}

// ---- Searching ----------------------------------------------------------

QString CrsdexService::wktFromEPSG(const QString& epsgCode) const
{
    const std::optional<std::string> wkt =
        webMercatorSrsText(QStringLiteral("EPSG:%1").arg(epsgCode).toStdString());
    return wkt ? QString::fromStdString(*wkt) : QString();
}

void CrsdexService::search(const QString& search)
{
    beginResetModel();
    searchText_ = search;
    numResults_ = 0;
    limit_ = kFirstLimit;
    if (search.isEmpty()) {
        setNote(QString());
    } else {
        setNote(tr("Searching for %1 ...").arg(search));
        loadMoreResults();
    }
    endResetModel();
}

QUrl CrsdexService::requestAddress() const
{
    QUrl address = settingsService_ ? settingsService_->crsSearchService() : QUrl();
    if (address.isEmpty()) return {};
    // The text is one path segment whatever it holds: "/", "?", "#" and "%"
    // are percent-encoded, and the ".json" after it keeps it from being a
    // dot segment, so the text never changes the address.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(searchText_));
    // The configured path has to end in "/", since "search/" is joined on directly. A search for
    // "a/b" adds "search/a%2Fb.json"; StrictMode takes such percent codes as already encoded.
    address.setPath(address.path(QUrl::FullyEncoded) + QStringLiteral("search/") + segment
                        + QStringLiteral(".json"),
                    QUrl::StrictMode);
    const QString query = QStringLiteral("key=%1&exports=1&transformations=1&limit=%2")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(hostingKey_)))
                              .arg(limit_);
    address.setQuery(query, QUrl::StrictMode);
    return address;
}

void CrsdexService::loadMoreResults()
{
    QNetworkReply* earlier = reply_;
    const QUrl address = requestAddress();
    if (address.isEmpty()) {
        reply_ = nullptr;
        loading_ = false;
        setNote(tr("Server response error"));
    } else {
        QNetworkRequest request(address);
        request.setTransferTimeout(kTimeoutMilliseconds);
        loading_ = true;
        reply_ = network_->get(request);
    }
    // abort can emit finished before it returns, so it comes last: reply_ already names the new
    // request or null, and receivedResults then only deletes the earlier reply. Aborted first,
    // that reply would pass for the current one, clear loading_ and report an error.
    if (earlier) earlier->abort();
}

void CrsdexService::receivedResults(QNetworkReply* reply)
{
    // Each finished reply is freed here, wanted or not; deleteLater because the reply may still be
    // in the middle of its own signal.
    reply->deleteLater();
    if (reply != reply_) return;
    // Comes before the checks below, so that loading_ is cleared on success and failure alike.
    finishReply();
    // An empty search leaves the request in flight running; its late answer is dropped here.
    if (searchText_.isEmpty()) return;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(crsdexLog).noquote() << QStringLiteral("Crsdex request to %1 failed: %2 (HTTP %3)")
                                              .arg(loggedAddress(reply->url()), errorName(reply->error()))
                                              .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        setNote(tr("Server response error"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(crsdexLog).noquote() << QStringLiteral("Crsdex response parse JSON error: ") + parseError.errorString();
        setNote(tr("Malformed server response"));
        return;
    }
    CrsdexResponse response;
    response.fromVariant(document.object().toVariantMap());
    // The announced total can exceed what is ever asked for: 327 is shown as 50, and showResults
    // compares its rows with this capped number.
    setNumResults(qMin(response.total, kMaxResults));
    setNote(tr("Found %1 valid record%2").arg(numResults_).arg(numResults_ == 1 ? QString() : QStringLiteral("s")));
    if (numResults_ > 0 && !response.results.isEmpty()) showResults(response.takeResults());
}

void CrsdexService::finishReply()
{
    reply_ = nullptr;
    loading_ = false;
}

// Appends a non-empty list of hits below the rows present; an empty one would give beginInsertRows
// a last row before its first. The "more" row is taken off beforehand and put back at the end only
// if hits are still to come: with 10 hits of 50 it becomes row 10, with all 50 it stays off.
void CrsdexService::showResults(QList<CrsdexResult*> results)
{
    const int last = root_->childCount() - 1;
    if (last >= 0 && root_->child(last) == moreRow_) {
        beginRemoveRows({}, last, last);
        root_->removeChild(last);
        endRemoveRows();
    }
    const int first = root_->childCount();
    beginInsertRows({}, first, first + static_cast<int>(results.size()) - 1);
    root_->appendChildren(results);
    endInsertRows();
    if (root_->childCount() < numResults_) {
        const int row = root_->childCount();
        beginInsertRows({}, row, row);
        root_->appendChildren({moreRow_});
        endInsertRows();
    }
}

// ---- Selecting ----------------------------------------------------------

void CrsdexService::singleClicked(const QModelIndex& index)
{
    if (!index.isValid() || loading_) return;
    const CrsdexResult* result = resultAt(index);
    if (result->level() == CrsdexResult::LevelMoreRow) {
        emit resultSelected(QString());
        return;
    }
    const QString wkt = prettyWktFromWkt(result->wkt());
    // Kept for doubleClicked, which does not apply a row whose WKT could not be read.
    selectionInvalid_ = wkt.isEmpty();
    emit resultSelected(wkt);
}

void CrsdexService::doubleClicked(const QModelIndex& index)
{
    if (!index.isValid()) return;
    if (resultAt(index)->level() == CrsdexResult::LevelMoreRow) {
        // The request carries a limit but no offset, so the first hits come again: all rows are
        // dropped and up to 50 are fetched afresh. moreRow_ survives dropRows for later use.
        beginResetModel();
        dropRows();
        limit_ = kMaxResults;
        setNote(tr("Loading more results ..."));
        loadMoreResults();
        endResetModel();
        return;
    }
    if (selectionInvalid_) return;
    // Called before the signal so that resultSelected, when it is emitted, precedes setClicked.
    singleClicked(index);
    emit setClicked();
}

void CrsdexService::clearResults()
{
    beginResetModel();
    dropRows();
    limit_ = kFirstLimit;
    endResetModel();
}

// Call this only inside a model reset: until clearChildren the list holds freed pointers, and so
// do indexes of the old rows. Deleting a hit frees its transformations too, as they are its Qt
// children.
void CrsdexService::dropRows()
{
    for (int row = 0; row < root_->childCount(); ++row) {
        CrsdexResult* result = root_->child(row);
        if (result != moreRow_) delete result;
    }
    root_->clearChildren();
}

void CrsdexService::setNumResults(int numResults)
{
    if (numResults_ == numResults) return;
    numResults_ = numResults;
    emit numResultsChanged(numResults_);
}

void CrsdexService::setNote(const QString& note)
{
    if (note_ == note) return;
    note_ = note;
    emit noteChanged(note_);
}
