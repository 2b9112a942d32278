/*
 * Plays the cloud's side of sign-in, account and upload over one scripted HTTP server. Each
 * request passes the token check, then is routed by path and method to a step, where a scripted
 * fault may replace the normal answer. An announcement starts a new ingest: it raises the counter
 * behind both ids, resets the poll and cancel state and adds an upload endpoint. The later steps
 * work on that latest ingest only, and the request to process copies the bytes its endpoint holds
 * to the store folder.
 */
#include "testkit/gui/cloud_stand_in.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVariantMap>

#include "testkit/gui/resumable_upload_endpoint.h"

namespace fixtures {

namespace {

ScriptedReply jsonReply(const QVariantMap& object, int status = 200)
{
    return ScriptedReply::json(QJsonDocument::fromVariant(object).toJson(QJsonDocument::Compact), status);
}

ScriptedReply unauthorized()
{
    return ScriptedReply::json(R"({"errors": [{"message": "Unauthorized"}]})", 401);
}

QVariantMap bodyOf(const ReceivedRequest& request)
{
    // A body that is not a JSON object gives an empty map, so its fields read as empty text or 0
    // instead of failing.
    return QJsonDocument::fromJson(request.body).toVariant().toMap();
}

}  // namespace

CloudStandIn::CloudStandIn(ScriptedHttpServer::Transport transport, quint16 port, QObject* parent)
    : QObject(parent), server_(transport, nullptr, port)
{
    states_ = {{QStringLiteral("processing"), 50, {}}, {QStringLiteral("completed"), 100, {}}};
    server_.setHandler([this](const ReceivedRequest& request) { return answer(request); });
    connect(&server_, &ScriptedHttpServer::requestReceived, this, [this](const ReceivedRequest& request) {
        emit requestLogged(QString::fromUtf8(request.method + ' ' + request.target));
    });
}

CloudStandIn::~CloudStandIn() = default;

QUrl CloudStandIn::origin() const { return QUrl(server_.origin()); }

QUrl CloudStandIn::ingestBase() const { return QUrl(server_.origin(QStringLiteral("/v1"))); }

void CloudStandIn::failNext(Step step, int status, const QByteArray& body, int times)
{
    answerNext(step, ScriptedReply::json(body, status), times);
}

void CloudStandIn::answerNext(Step step, const ScriptedReply& reply, int times)
{
    // All steps share one queue, so repeated calls for the same step are used up in the order they
    // were made; a count of 0 adds nothing.
    for (int i = 0; i < times; ++i) faults_.append({step, reply});
}

QStringList CloudStandIn::requestLines() const
{
    QStringList lines;
    for (const ReceivedRequest& request : server_.requests())
        lines.append(QString::fromUtf8(request.method + ' ' + request.target));
    return lines;
}

QByteArray CloudStandIn::uploadedBytes() const { return uploads() ? uploads()->held() : QByteArray(); }

bool CloudStandIn::authorized(const ReceivedRequest& request) const
{
    // The token is read from the account on each request, so a change to it counts from the next
    // request on.
    return request.headers.value("authorization") == "Token " + account_.token.toUtf8();
}

bool CloudStandIn::takeFault(Step step, ScriptedReply& reply)
{
    // One-time faults come before permanent ones, and only the first match is removed. With Status
    // A, Announce B, Status C queued, two status polls take A and then C, while B waits for its
    // announcement. When nothing matches, the reply is left untouched.
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        if (faults_[i].step != step) continue;
        reply = faults_[i].reply;
        faults_.removeAt(i);
        return true;
    }
    // These are never removed, and the earliest one registered for a step wins.
    for (const Fault& fault : alwaysFaults_) {
        if (fault.step != step) continue;
        reply = fault.reply;
        return true;
    }
    return false;
}

ScriptedReply CloudStandIn::answer(const ReceivedRequest& request)
{
    const QString path = QString::fromUtf8(request.path());
    // Runs ahead of routing, so a 401 uses up no scripted fault, and sign-in too needs the current
    // token.
    if (!authorized(request)) return unauthorized();
    if (path == QLatin1String("/api/sessions") || path == QLatin1String("/api/account"))
        return answerAccount(request);
    // Dropping three characters removes "/v1" but keeps the slash: "/v1/tiles/ingest" becomes
    // "/tiles/ingest".
    if (path.startsWith(QLatin1String("/v1/"))) return answerIngest(request, path.mid(3));
    return ScriptedReply::text(404, "not found");
}

ScriptedReply CloudStandIn::answerAccount(const ReceivedRequest& request) const
{
    auto* self = const_cast<CloudStandIn*>(this);
    ScriptedReply fault;
    // From here the method alone picks the branch, whichever of the two account paths was asked
    // for: DELETE signs out, POST signs in, anything else reads the account.
    if (request.method == "DELETE") return self->takeFault(Step::SignOut, fault) ? fault : jsonReply({});
    if (request.method == "POST") {
        // Checked before the token is switched, so a failed sign-in leaves the old token valid.
        if (self->takeFault(Step::SignIn, fault)) return fault;
        QVariantMap user{{QStringLiteral("title"), account_.title}};
        if (!account_.email.isEmpty()) user.insert(QStringLiteral("email"), account_.email);
        const QString token = issuedToken_.isEmpty() ? account_.token : issuedToken_;
        // From the next request on only this token is accepted; a client that keeps a different
        // earlier one gets 401.
        self->account_.token = token;
        return jsonReply({{QStringLiteral("token"), token}, {QStringLiteral("user"), user}});
    }
    if (self->takeFault(Step::Account, fault)) return fault;
    QVariantList keys;
    if (!account_.hostingKey.isEmpty())
        keys.append(QVariantMap{{QStringLiteral("service"), QStringLiteral("hosting")},
                                {QStringLiteral("token"), account_.hostingKey}});
    keys.append(QVariantMap{{QStringLiteral("service"), QStringLiteral("static_maps")},
                            {QStringLiteral("token"), account_.staticMapsKey}});
    return jsonReply({{QStringLiteral("plan_name"), account_.plan},
                      {QStringLiteral("tiles_count"), account_.tilesCount},
                      {QStringLiteral("tiles_count_limit"), account_.tilesCountLimit},
                      {QStringLiteral("storage_used"), account_.storageUsed},
                      {QStringLiteral("storage_limit"), account_.storageLimit},
                      {QStringLiteral("service_keys"), keys}});
}

ScriptedReply CloudStandIn::answerIngest(const ReceivedRequest& request, const QString& path)
{
    // The console uploader announces under "/tiles/ingest", the graphical
    // program under "/datasets/ingest"; the steps are alike.
    const QString collection = path.startsWith(QLatin1String("/tiles/ingest")) ? QStringLiteral("/tiles/ingest")
                                                                              : QStringLiteral("/datasets/ingest");
    // The path is built from the latest ids, so after a second announcement "ingest-2" is answered
    // and "ingest-1" falls through to 404.
    const QString ingest = collection + QLatin1Char('/') + ingestId();
    const QString tiles = QStringLiteral("/tiles/") + documentId();
    ScriptedReply fault;
    // The normal reply is passed as a function and runs only when no fault was taken. A faulted
    // announcement therefore adds no endpoint and leaves the counter alone, and a faulted cancel
    // does not cancel.
    const auto step = [&](Step kind, auto&& reply) { return takeFault(kind, fault) ? fault : reply(); };
    if (request.method == "POST" && path == collection)
        return step(Step::Announce, [&] { return announce(request); });
    // Until the first announcement the ids would read "ingest-0" and "doc-0"; this keeps them from
    // matching.
    if (announcements_ == 0) return ScriptedReply::text(404, "no such ingest");
    if (request.method == "POST" && path == ingest + QStringLiteral("/process"))
        return step(Step::Process, [&] { return process(); });
    if (request.method == "GET" && path == ingest) return step(Step::Status, [&] { return status(); });
    if (request.method == "POST" && path == ingest + QStringLiteral("/cancel")) {
        return step(Step::Cancel, [&] {
            // Status polls answer "canceled" from now on, until a new announcement clears the
            // flag.
            cancelled_ = true;
            return jsonReply({});
        });
    }
    if (request.method == "GET" && path == tiles) {
        return step(Step::Details, [&] {
            return jsonReply({{QStringLiteral("title"), announcedName_},
                              {QStringLiteral("description"), QStringLiteral("Uploaded tile set")},
                              {QStringLiteral("attribution"), QStringLiteral("Stand-in attribution")}});
        });
    }
    if (request.method == "POST" && path == tiles + QStringLiteral("/change_metadata"))
        return step(Step::Metadata, [&] { return metadata(request); });
    return ScriptedReply::text(404, "not found");
}

ScriptedReply CloudStandIn::announce(const ReceivedRequest& request)
{
    const QVariantMap body = bodyOf(request);
    // Raised first because the ids in the reply are made from it: the first announcement hands out
    // "ingest-1" and "doc-1".
    ++announcements_;
    announcedName_ = body.value(QStringLiteral("filename")).toString();
    announcedSize_ = body.value(QStringLiteral("size")).toLongLong();
    cancelled_ = false;
    polls_ = 0;
    storedTitle_.clear();
    // Earlier endpoints stay in the list and live as long as this object; only the last one is
    // used for the stored bytes.
    uploads_.push_back(std::make_unique<ResumableUploadEndpoint>());
    if (prepareUpload_) prepareUpload_(*uploads_.back());
    return jsonReply({{QStringLiteral("id"), ingestId()},
                      {QStringLiteral("document_id"), documentId()},
                      {QStringLiteral("upload_url"),
                       uploadAddress_.isEmpty() ? uploads_.back()->uploadUrl() : uploadAddress_}});
}

ScriptedReply CloudStandIn::process()
{
    // Storing comes before the reply is built. The reply says "processing" whatever states are
    // scripted; those show only in the status polls.
    storeUpload();
    return jsonReply({{QStringLiteral("state"), QStringLiteral("processing")}});
}

ScriptedReply CloudStandIn::status()
{
    // This value stands when the ingest was cancelled or the script is empty. Otherwise the poll
    // count is the index, held at the last entry: with two states, polls 0, 1, 2 and 3 read
    // entries 0, 1, 1 and 1.
    ProcessingState state{QStringLiteral("canceled"), 0, {}};
    if (!cancelled_ && !states_.isEmpty()) state = states_.at(std::min<qsizetype>(polls_, states_.size() - 1));
    ++polls_;
    QVariantMap answer{{QStringLiteral("id"), ingestId()},
                       {QStringLiteral("state"), state.state},
                       {QStringLiteral("progress"), state.progress}};
    if (!state.errors.isEmpty()) answer.insert(QStringLiteral("errors"), state.errors);
    // The document id is given only with the exact state "completed", so a client cannot learn it
    // earlier from a poll.
    if (state.state == QLatin1String("completed")) answer.insert(QStringLiteral("document_id"), documentId());
    return jsonReply(answer);
}

ScriptedReply CloudStandIn::metadata(const ReceivedRequest& request)
{
    const QVariantMap body = bodyOf(request);
    // A request without a title clears the stored one; the reply echoes the whole body.
    storedTitle_ = body.value(QStringLiteral("title")).toString();
    return jsonReply(body);
}

void CloudStandIn::storeUpload()
{
    // Without a store folder or an announced name, or with a "/" in the name, nothing is written
    // and no signal is sent.
    if (storeFolder_.isEmpty() || announcedName_.isEmpty() || announcedName_.contains(QLatin1Char('/'))) return;
    QDir().mkpath(storeFolder_);
    QFile file(QDir(storeFolder_).filePath(announcedName_));
    if (file.open(QIODevice::WriteOnly) && file.write(uploadedBytes()) == uploadedBytes().size())
        emit uploadStored(file.fileName());
}

}  // namespace fixtures
