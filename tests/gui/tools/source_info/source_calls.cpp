/*
 * Turns the words of a command line into calls on a Source and runs them. One table gives each
 * call its number of arguments and its function; parsing splits the words by it and refuses
 * unknown names and missing arguments, so running can rely on both. Parsing touches no Source,
 * which lets a wrong command line fail before anything is opened. Each run gives a JSON value,
 * null where the call has no result to show. Some entries reach past the Source to the coordinate
 * system services or to the task's job, and loads that end later are waited for by their signals.
 */
#include "source_calls.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMetaMethod>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "app/registry/service_manager.h"
#include "job/tiling_job.h"
#include "sources/crs/srs_service.h"
#include "sources/crs/utm_service.h"
#include "sources/inputs/source/source.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace {

using Run = std::function<QJsonValue(Source&, const QStringList&)>;

// The functions index their arguments without checking, so the count must cover the highest index
// each one uses.
struct CallKind {
    int arguments;
    Run run;
};

// Reads with a decimal point whatever the user's locale. Text that is no number becomes NaN, which
// a real 0 cannot be confused with.
double number(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

// Text that is no integer gives 0, so for the on/off calls "yes" means off and "1" means on.
int integer(const QString& text) { return QLocale::c().toInt(text); }

QJsonValue none() { return QJsonValue(QJsonValue::Null); }

// Calls an invokable of a global service by name, so that the tool works
// with whatever the service offers; null when it offers no such call.
QJsonValue invokeText(QObject* service, const char* name, int first, const QString& second)
{
    if (!service) return none();
    const QMetaObject* meta = service->metaObject();
    // Starting at methodOffset leaves out inherited methods, QObject's own among them.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != 2) continue;
        QString result;
        // The first argument is passed under the type name the method itself declares, so a
        // parameter declared as an enum of int size is matched too. The direct connection fills
        // the result before invoke returns.
        const bool called = method.invoke(service, Qt::DirectConnection, QGenericReturnArgument("QString", &result),
                                          QGenericArgument(method.parameterTypeName(0).constData(), &first),
                                          QGenericArgument("QString", &second));
        // The first method that fits by name and count decides; if it cannot be invoked, no later
        // one is tried.
        return called ? QJsonValue(result) : none();
    }
    return none();
}

// Returns the text that was found, not the answer of setWKT. Null and empty text are handed back
// without touching the Source.
QJsonValue applyWkt(Source& source, const QJsonValue& wkt)
{
    if (wkt.isString() && !wkt.toString().isEmpty()) source.setWKT(wkt.toString());
    return wkt;
}

// "ESRI" in any case selects 1, and any other word selects 0: "esri" gives 1, "EPSG" gives 0.
QJsonValue wktFromDatabase(Source& source, const QStringList& a)
{
    const int database = a[0].compare(QLatin1String("ESRI"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    QObject* srs = ServiceManager::instance()->get<SRSService>();
    return applyWkt(source, invokeText(srs, "wktFromDatabase", database, a[1]));
}

// The sidecar files are read off the calling thread; the call reports once
// they were applied.
QJsonValue sidecarFiles(Source& source, const QStringList& a)
{
    // The spy must exist before the load starts, or a signal sent early would be lost.
    QSignalSpy applied(&source, &Source::supportiveFilesApplied);
    source.loadSupportiveFiles(a);
    // Runs an event loop for up to two minutes, so that work finished on another thread can be
    // delivered to this one.
    applied.wait(120000);
    return none();
}

// The cutline file is read off the calling thread; the call reports once
// it has been applied (or refused).
QJsonValue cutlineFile(Source& source, const QStringList& a)
{
    QSignalSpy ended(&source, &Source::cutlineLoadingChanged);
    source.loadCutlineFile(a[0]);
    // Waits only while the load is still going: wait needs a new signal, so after a load that has
    // already ended it would sit out the full two minutes.
    if (source.cutlineLoading()) ended.wait(120000);
    return none();
}

// Sets the service's three inputs, has it build the text and catches that text from its signal.
// "33 n 0" sets zone "33", direction 0 and system 0. The properties must be set before setSRS is
// invoked.
QJsonValue utmWkt(Source& source, const QStringList& a)
{
    QObject* utm = ServiceManager::instance()->get<UTMService>();
    if (!utm || utm->metaObject()->indexOfMethod("setSRS()") < 0) return none();
    // Connecting by text lets a service without this signal show up as an invalid spy at run time,
    // answered with null.
    QSignalSpy made(utm, SIGNAL(wktChanged(QString)));
    if (!made.isValid()) return none();
    utm->setProperty("zone", a[0]);
    utm->setProperty("direction", a[1].compare(QLatin1String("S"), Qt::CaseInsensitive) == 0 ? 1 : 0);
    utm->setProperty("system", integer(a[2]));
    QMetaObject::invokeMethod(utm, "setSRS", Qt::DirectConnection);
    // The direct call has already emitted by now if it made a text. No signal gives an empty
    // string, which applyWkt returns but does not set.
    return applyWkt(source, made.isEmpty() ? QJsonValue(QString()) : QJsonValue(made.takeFirst().at(0).toString()));
}

// The task's job, also when the Source keeps its input out of it.
TilingJob* taskJob(const Source& source)
{
    // Climbs the chain of parents until it meets a Task, so it works however deep the Source hangs
    // beneath it.
    for (QObject* ancestor = source.parent(); ancestor; ancestor = ancestor->parent()) {
        if (const auto* task = qobject_cast<Task*>(ancestor)) return task->tiler()->job();
    }
    return nullptr;
}

// Gives true when writeTaskFile returns 0, and false on any other status or when no Task stands
// above the Source.
QJsonValue writeTask(Source& source, const QStringList& a)
{
    TilingJob* job = taskJob(source);
    if (!job) return false;
    ErrorInfo error;
    return job->writeTaskFile(a[0].toUtf8().constData(), &error) == 0;
}

// Built once, at the first call. The keys are the names without their leading dashes, as
// parseSourceCalls looks them up.
const std::map<QString, CallKind>& callKinds()
{
    static const std::map<QString, CallKind> kinds = {
        {"setBoundingBox", {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setBoundingBox(a[0])); }}},
        {"setCorners", {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setCorners(a[0])); }}},
        {"setGeotransformation",
         {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setGeotransformation(a[0])); }}},
        {"loadSupportiveFiles", {1, sidecarFiles}},
        {"setWKT", {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setWKT(a[0])); }}},
        {"setWKTDefinition", {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setWKTDefinition(a[0])); }}},
        {"setBand", {2, [](Source& s, const QStringList& a) { s.setBand(integer(a[0]), integer(a[1])); return none(); }}},
        {"setDataScale",
         {3, [](Source& s, const QStringList& a) {
              return QJsonValue(s.setDataScale(integer(a[0]), number(a[1]), number(a[2])));
          }}},
        {"setNodata",
         {1, [](Source& s, const QStringList& a) {
              // "none" becomes an invalid QColor, since a default one holds no colour.
              s.setNodata(a[0] == QLatin1String("none") ? QColor() : QColor(a[0]));
              return none();
          }}},
        {"setIgnoreAlpha", {1, [](Source& s, const QStringList& a) { s.setIgnoreAlpha(integer(a[0]) != 0); return none(); }}},
        {"unsetIgnoreAlpha", {0, [](Source& s, const QStringList&) { s.unsetIgnoreAlpha(); return none(); }}},
        {"setApplyCutline", {1, [](Source& s, const QStringList& a) { s.setApplyCutline(integer(a[0]) != 0); return none(); }}},
        {"setCutlinePoints",
         {1, [](Source& s, const QStringList& a) {
              // Text that is not a JSON array ends as an empty array.
              s.setCutlinePoints(QJsonDocument::fromJson(a[0].toUtf8()).array());
              return none();
          }}},
        {"setEmbeddedGeolocation", {0, [](Source& s, const QStringList&) { s.setEmbeddedGeolocation(); return none(); }}},
        {"setEmbeddedCoordinates", {0, [](Source& s, const QStringList&) { s.setEmbeddedCoordinates(); return none(); }}},
        {"setEmbeddedTransparency", {0, [](Source& s, const QStringList&) { s.setEmbeddedTransparency(); return none(); }}},
        {"setEmbeddedBands", {0, [](Source& s, const QStringList&) { s.setEmbeddedBands(); return none(); }}},
        {"setMinZoom", {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setMinZoom(integer(a[0]))); }}},
        {"setMaxZoom", {1, [](Source& s, const QStringList& a) { return QJsonValue(s.setMaxZoom(integer(a[0]))); }}},
        {"cutlineFile", {1, cutlineFile}},
        {"wktFromDatabase", {2, wktFromDatabase}},
        {"utm", {3, utmWkt}},
        {"task", {1, writeTask}},
    };
    return kinds;
}

}  // namespace

// Gives no list and fills ERROR at the first wrong word. FILE and STANDALONE are written as they
// are met, so they may be set even then.
std::optional<std::vector<SourceCall>> parseSourceCalls(const QStringList& arguments, QString* file,
                                                        bool* standalone, QString* error)
{
    std::vector<SourceCall> calls;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Tested before the table, where this word would be an unknown call.
        if (argument == QLatin1String("--standalone")) {
            *standalone = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            if (!file->isEmpty()) {
                *error = QStringLiteral("only one file can be opened: %1").arg(argument);
                return std::nullopt;
            }
            *file = argument;
            continue;
        }
        const QString name = argument.mid(2);
        const auto kind = callKinds().find(name);
        if (kind == callKinds().end()) {
            *error = QStringLiteral("unknown call: %1").arg(argument);
            return std::nullopt;
        }
        // The last argument must still lie inside the list. "--setBand 1" has 2 words and needs 2
        // arguments: 0 + 2 >= 2, refused; with a third word 2 >= 3 is false and it passes.
        if (i + kind->second.arguments >= arguments.size()) {
            *error = QStringLiteral("%1 needs %2 arguments").arg(argument).arg(kind->second.arguments);
            return std::nullopt;
        }
        // Arguments are taken as they stand, so one that begins with dashes is not read as a call.
        calls.push_back({name, arguments.mid(i + 1, kind->second.arguments)});
        // Stops on the last argument, and the loop's own step moves to the next word: from 0 with
        // two arguments to 2, then 3.
        i += kind->second.arguments;
    }
    return calls;
}

// Expects a call from parseSourceCalls; at throws std::out_of_range for a name the table lacks.
QJsonValue runSourceCall(Source& source, const SourceCall& call)
{
    return callKinds().at(call.name).run(source, call.arguments);
}
