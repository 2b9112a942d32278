// The pages reach the active task's services through the main window's
// switching properties ("tiler: hasSelectedTask ? tasks.active.tilerService
// : dummyTilerService"). Every property, signal and method a page uses
// through one of them must exist on the task's service and on its
// placeholder alike; the names are read from the program's own QML.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>

#include "app/loader/service_rows.h"
#include "tasks/task.h"

namespace {

// One switching property of the main window.
struct Binding {
    QString name;         // "tiler"
    QString taskProperty; // "tilerService"
    QString placeholder;  // "dummyTilerService"
};

// How a page uses a name: read or written, called, or handled as a signal.
enum class Use { Property, Call, Handler };

struct Usage {
    QString member;
    Use use;
    QString file;
    bool operator<(const Usage& other) const
    {
        return std::tie(member, use, file) < std::tie(other.member, other.use, other.file);
    }
};

QString qmlText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // Line comments go; "//" inside an address ("http://") stays.
    text.remove(QRegularExpression(QStringLiteral("(^|\\s)//[^\\n]*"), QRegularExpression::MultilineOption));
    return text;
}

std::map<QString, QString> qmlFiles()
{
    std::map<QString, QString> files;
    QDirIterator it(QStringLiteral(":/QML"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = qmlText(path);
    }
    return files;
}

std::vector<Binding> switchingBindings(const QString& mainQml)
{
    static const QRegularExpression binding(QStringLiteral(
        "property\\s+QtObject\\s+(\\w+)\\s*:\\s*hasSelectedTask\\s*\\?\\s*tasks\\.active\\.(\\w+)\\s*:\\s*(\\w+)"));
    std::vector<Binding> bindings;
    for (auto it = binding.globalMatch(mainQml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bindings.push_back({match.captured(1), match.captured(2), match.captured(3)});
    }
    return bindings;
}

// The names a file gives a binding: the binding's own name, and page
// properties that hold it ("property QtObject coordinates:
// window.outputCoordinates").
QStringList namesFor(const QString& binding, const QString& text)
{
    QStringList names{binding};
    const QRegularExpression alias(QStringLiteral("property\\s+QtObject\\s+(\\w+)\\s*:\\s*(?:window\\.)?%1\\s*$")
                                       .arg(binding),
                                   QRegularExpression::MultilineOption);
    for (auto it = alias.globalMatch(text); it.hasNext();) names.append(it.next().captured(1));
    names.removeDuplicates();
    return names;
}

// The block that follows position `open` (an opening brace), braces balanced.
QString blockAt(const QString& text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('{')) ++depth;
        if (text[i] == QLatin1Char('}') && --depth == 0) return text.mid(open, i - open + 1);
    }
    return text.mid(open);
}

QString signalOfHandler(const QString& handler)
{
    return handler.left(1).toLower() + handler.mid(1);
}

void addUsesIn(const QString& file, const QString& text, const QString& name, std::set<Usage>* uses)
{
    // name.member; not a task's own service (tasks.active.loading, task.sources,
    // tasksPage.selected.sources).
    const QRegularExpression member(
        QStringLiteral("(?<![\\w$])(?<!active\\.)(?<!task\\.)(?<!selected\\.)%1\\.(\\w+)(\\s*\\()?").arg(name));
    for (auto it = member.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        uses->insert({match.captured(1), match.captured(2).isEmpty() ? Use::Property : Use::Call, file});
    }
    // Connections { target: name; function onRowsChanged() ... } and onRowsChanged: ...
    const QRegularExpression connections(QStringLiteral("\\bConnections\\s*\\{"));
    const QRegularExpression target(QStringLiteral("\\btarget\\s*:\\s*(?:window\\.)?%1\\s*(;|\\n)").arg(name));
    const QRegularExpression handler(QStringLiteral("(?:function\\s+on([A-Z]\\w*)\\s*\\(|\\bon([A-Z]\\w*)\\s*:)"));
    for (auto it = connections.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch open = it.next();
        const QString block = blockAt(text, open.capturedEnd() - 1);
        if (!target.match(block).hasMatch()) continue;
        for (auto h = handler.globalMatch(block); h.hasNext();) {
            const QRegularExpressionMatch found = h.next();
            const QString name = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
            uses->insert({signalOfHandler(name), Use::Handler, file});
        }
    }
}

// The argument counts a page may call the public method (or signal) with.
std::set<int> argumentCounts(const QMetaObject& meta, const QString& name, bool signalOnly)
{
    std::set<int> counts;
    for (int i = 0; i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.name() != name.toLatin1() || method.access() != QMetaMethod::Public) continue;
        if (!signalOnly || method.methodType() == QMetaMethod::Signal) counts.insert(method.parameterCount());
    }
    return counts;
}

bool hasMethod(const QMetaObject& meta, const QString& name, bool signalOnly)
{
    return !argumentCounts(meta, name, signalOnly).empty();
}

bool offers(const QMetaObject& meta, const Usage& usage)
{
    switch (usage.use) {
    case Use::Handler: return hasMethod(meta, usage.member, true);
    case Use::Call: return hasMethod(meta, usage.member, false);
    case Use::Property:  // a property, or a method used as a value (signal.connect)
        return meta.indexOfProperty(usage.member.toLatin1().constData()) >= 0 || hasMethod(meta, usage.member, false);
    }
    return false;
}

const char* useName(Use use)
{
    switch (use) {
    case Use::Property: return "property";
    case Use::Call: return "method";
    case Use::Handler: return "signal";
    }
    return "";
}

const QMetaObject* serviceOfTask(const QString& taskProperty)
{
    const int index = Task::staticMetaObject.indexOfProperty(taskProperty.toLatin1().constData());
    if (index < 0) return nullptr;
    return Task::staticMetaObject.property(index).metaType().metaObject();
}

std::unique_ptr<QObject> placeholderNamed(const QString& contextName)
{
    for (const ServiceRow& row : placeholderRows())
        if (contextName == QLatin1String(row.contextName)) return std::unique_ptr<QObject>(row.create(nullptr));
    return nullptr;
}

TEST(PlaceholderInterfaces, EveryNameThePagesUseIsOnTheServiceAndItsPlaceholder)
{
    const std::map<QString, QString> files = qmlFiles();
    ASSERT_TRUE(files.count(QStringLiteral(":/QML/Application/main.qml")));
    const std::vector<Binding> bindings = switchingBindings(files.at(QStringLiteral(":/QML/Application/main.qml")));
    ASSERT_EQ(bindings.size(), placeholderRows().size());

    size_t checked = 0;
    for (const Binding& binding : bindings) {
        SCOPED_TRACE(binding.name.toStdString());
        const QMetaObject* service = serviceOfTask(binding.taskProperty);
        ASSERT_NE(service, nullptr) << "Task has no service property " << binding.taskProperty.toStdString();
        const std::unique_ptr<QObject> placeholder = placeholderNamed(binding.placeholder);
        ASSERT_TRUE(placeholder) << "no placeholder " << binding.placeholder.toStdString();

        std::set<Usage> uses;
        for (const auto& [path, text] : files) {
            for (const QString& name : namesFor(binding.name, text)) addUsesIn(path, text, name, &uses);
        }
        for (const Usage& usage : uses) {
            for (const QMetaObject* meta : {service, placeholder->metaObject()}) {
                EXPECT_TRUE(offers(*meta, usage))
                    << meta->className() << " has no " << useName(usage.use) << " " << usage.member.toStdString()
                    << " (" << usage.file.toStdString() << " uses it through " << binding.name.toStdString() << ")";
            }
            if (usage.use != Use::Call) continue;
            // A call the task's service takes is a call the placeholder takes.
            const std::set<int> taken = argumentCounts(*placeholder->metaObject(), usage.member, false);
            for (int count : argumentCounts(*service, usage.member, false)) {
                EXPECT_TRUE(taken.count(count)) << placeholder->metaObject()->className() << "::"
                                                << usage.member.toStdString() << " takes no call with " << count
                                                << " arguments";
            }
        }
        checked += uses.size();
    }
    EXPECT_GT(checked, 150u) << "the pages' uses were not found";
}

}  // namespace
