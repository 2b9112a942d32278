#include "walkthrough/support_forms.h"

#include <iostream>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariant>

#include "walkthrough/page_driver.h"

namespace supportforms {

namespace {

constexpr int formStepTimeoutMs = PageDriver::stepTimeoutMs;

bool shown(PageDriver& pages, const QString& window)
{
    QObject* found = pages.find(window);
    return found && found->property("visible").toBool();
}

// On the screen: its handlers of being shown (the form taking its task) have run.
bool exposed(PageDriver& pages, const QString& window)
{
    auto* found = qobject_cast<QQuickWindow*>(pages.find(window));
    return found && found->isVisible() && found->isExposed();
}

}  // namespace

bool readOptions(const QStringList& arguments, const QStringList& known, const QStringList& required,
                 QHash<QString, QString>* options)
{
    for (int i = 0; i < arguments.size(); i += 2) {
        const QString name = arguments.at(i);
        if (!name.startsWith(QLatin1String("--")) || !known.contains(name.mid(2)) || i + 1 >= arguments.size()) {
            std::cerr << "walkthrough: unexpected argument " << name.toStdString() << '\n';
            return false;
        }
        options->insert(name.mid(2), arguments.at(i + 1));
    }
    for (const QString& name : required) {
        if (!options->contains(name)) {
            std::cerr << "walkthrough: --" << name.toStdString() << " is required\n";
            return false;
        }
    }
    return true;
}

bool open(PageDriver& pages, const QString& action, const QString& window)
{
    QObject* found = pages.object(action);
    if (!found || !found->property("enabled").toBool() || !QMetaObject::invokeMethod(found, "trigger")) {
        std::cerr << "walkthrough: " << action.toStdString() << " cannot be triggered\n";
        return false;
    }
    return pages.waitFor([&] { return exposed(pages, window); }, formStepTimeoutMs);
}

bool typeInto(PageDriver& pages, const QString& field, const QString& text)
{
    return text.isEmpty() || pages.type(field, text, false);
}

bool setText(PageDriver& pages, const QString& area, const QString& text)
{
    QObject* found = pages.object(area);
    return found && found->setProperty("text", text);
}

// The click comes from the event loop, not from inside this call: the
// questions it raises wait in nested loops of their own, where the message
// answers can click their buttons. A report waits for its inputs'
// descriptions (a large raster's statistics among them) as a load would.
bool submitUntilClosed(PageDriver& pages, const QString& button, const QString& window)
{
    QQuickItem* item = pages.item(button);
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    QTimer::singleShot(0, &pages, [&pages, item] { pages.click(item); });
    return pages.waitFor([&] { return !shown(pages, window); }, PageDriver::loadTimeoutMs);
}

}  // namespace supportforms
