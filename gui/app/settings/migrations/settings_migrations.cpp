// One-time migrations of the settings and the georeferencer's autosave
// database of earlier versions into the current store and folder. Each runs
// while its marker is false and sets the marker whatever its outcome. They
// run inside the settings service's constructor, before any window exists,
// so trouble goes to the Qt log.

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include "app/identity/app_identity.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"

namespace keys = SettingsKeys;

namespace {

// Shared by autosaveDatabasePath() and recoverEarlierProduct(), so a recovered database lands
// exactly where the current path points.
const QString autosaveFileName = QStringLiteral(".gr_autosave.db");

// The box has no parent because no window exists yet. Only Yes counts as consent; closing the box
// does not.
bool askWithMessageBox(const QString& title, const QString& text)
{
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton)
           == QMessageBox::Yes;
}

// A local static is built on first use, so the question can be replaced before any settings
// service exists. The reference lets setMigrationQuestion() assign to it.
SettingsService::MigrationQuestion& migrationQuestion()
{
    static SettingsService::MigrationQuestion question = askWithMessageBox;
    return question;
}

// Serves both as the organisation of the earlier settings and as a folder name in the earlier data
// path, so its spelling must stay as it is.
const QString formerCompany = QStringLiteral("Doravik Technologies GmbH");

// Replaces `current` by a copy of `earlier`, keeping the replaced file as
// "<current>.bckp". A failed copy puts the backup back.
void replaceWithEarlier(const QString& earlier, const QString& current)
{
    const QString backup = current + QStringLiteral(".bckp");
    const bool hadCurrent = QFileInfo::exists(current);
    // QFile::rename() does not overwrite, so a backup that already exists is kept and the recovery
    // ends here with both databases untouched.
    if (hadCurrent && !QFile::rename(current, backup)) {
        qWarning().noquote() << QStringLiteral("Autosaved georeferences not recovered: %1 could not "
                                               "be moved to %2, so %3 was not copied")
                                    .arg(current, backup, earlier);
        return;
    }
    // QFile::copy() does not overwrite either, which is why the current file has to be moved away
    // first.
    if (QFile::copy(earlier, current)) return;
    qWarning().noquote() << QStringLiteral("Autosaved georeferences not recovered: %1 could not be "
                                           "copied to %2")
                                .arg(earlier, current);
    // Without a file to begin with there is no backup to put back.
    if (hadCurrent && !QFile::rename(backup, current))
        qWarning().noquote() << QStringLiteral("The earlier autosaved georeferences stay in %1; "
                                               "they could not be moved back to %2")
                                    .arg(backup, current);
}

}  // namespace

// An empty function brings the message box back. To affect the start-up migrations, the question
// has to be set before the settings service is constructed.
void SettingsService::setMigrationQuestion(MigrationQuestion question)
{
    migrationQuestion() = question ? std::move(question) : MigrationQuestion(askWithMessageBox);
}

// AppDataLocation depends on the application and organisation names, so these have to be set
// before the call.
QString SettingsService::autosaveDatabasePath()
{
    return QStringLiteral("%1/%2").arg(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), autosaveFileName);
}

// Everything the migrations write reaches the file in one commit.
void SettingsService::runMigrations()
{
    // The usual case after the first start: nothing is written or committed. A new migration has
    // to add its marker to this test, or it is skipped wherever the present ones are all set.
    if (markers_.v12_0 && markers_.v11_3 && markers_.v11_2 && markers_.doraviktech
        && markers_.oldVelmora)
        return;
    if (!markers_.v12_0) migrateWatermarkFlag();
    setMarker(keys::v12_0_Restored, markers_.v12_0, &SettingsService::v12_0_RestoredChanged);
    // The earlier stores are visited in a fixed order, this one first and "Velmora" last. Since
    // only absent keys are copied, a key found in several of them keeps the value from the first
    // one visited.
    if (!markers_.v11_3) copyAbsentKeys(identity::organisationName, QStringLiteral("Velmora Desktop"));
    setMarker(keys::v11_3_Restored, markers_.v11_3, &SettingsService::v11_3_RestoredChanged);
    if (!markers_.v11_2) migrateMovedKeys();
    setMarker(keys::v11_2_Restored, markers_.v11_2, &SettingsService::v11_2_RestoredChanged);
    if (!markers_.doraviktech)
        recoverEarlierProduct(QStringLiteral("Velmora Desktop"),
                              tr("Do you want to recover autosaved georeferences from an older "
                                 "version of Velmora Desktop (before 11.0)?"));
    setMarker(keys::doraviktechRestored, markers_.doraviktech,
              &SettingsService::doraviktechRestoredChanged);
    if (!markers_.oldVelmora)
        recoverEarlierProduct(QStringLiteral("Velmora"),
                              tr("Do you want to recover autosaved georeferences from an older "
                                 "version of Velmora Desktop (before 9.0)?"));
    setMarker(keys::oldDataRecovered, markers_.oldVelmora,
              &SettingsService::oldVelmoraRestoredChanged);
    commitStore();
}

// Does nothing for a marker that is already set, so runMigrations() can call it unconditionally.
// The member changes before the signal goes out, so a slot that reads it sees true. The write
// becomes lasting with the commit at the end of runMigrations().
void SettingsService::setMarker(const QString& key, bool& marker,
                                void (SettingsService::*changed)(bool))
{
    if (marker) return;
    marker = true;
    store_.write(key, true);
    emit(this->*changed)(true);
}

// Turns the stored yes/no into a mode number: true becomes WatermarkImage, false NoWatermark. It
// must not run a second time, since toBool() would read any mode other than 0 as true and turn it
// into WatermarkImage; the marker prevents that.
void SettingsService::migrateWatermarkFlag()
{
    if (!store_.allKeys().contains(keys::watermarkUse)) return;
    const bool used = store_.value(keys::watermarkUse).toBool();
    store_.write(keys::watermarkUse, used ? int(WatermarkImage) : int(NoWatermark));
}

// Only reads the earlier store, which stays as it was. If there is none, allKeys() has nothing
// from it to copy.
void SettingsService::copyAbsentKeys(const QString& organisation, const QString& application)
{
    const QSettings earlier(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    for (const QString& key : earlier.allKeys()) {
        // Values already in the current store win over earlier ones.
        if (!store_.contains(key)) store_.write(key, earlier.value(key));
    }
}

void SettingsService::migrateMovedKeys()
{
    // Pairs of earlier and current key: a value under "tempdir" is written to keys::tempPath.
    // Being local, the list is built at the first call, not during static initialisation.
    static const QList<QPair<QString, QString>> moved{
        {QStringLiteral("systemTemp"), keys::systemTemp},
        {QStringLiteral("tempdir"), keys::tempPath},
        {QStringLiteral("outputDirectory"), keys::renderPath}};
    // Taken once before the first write, so a key written by one round is not mistaken for an
    // earlier key in a later one.
    const QStringList present = store_.allKeys();
    for (const auto& [earlierKey, currentKey] : moved) {
        // Unlike copyAbsentKeys(), this replaces a value that is already under the current key.
        if (present.contains(earlierKey)) store_.write(currentKey, store_.value(earlierKey));
    }
}

// The settings are copied first and without asking; the question concerns the database alone, so
// answering no still keeps the copied settings.
void SettingsService::recoverEarlierProduct(const QString& application, const QString& question)
{
    copyAbsentKeys(formerCompany, application);
    // With a generic data location of ~/.local/share, the path starts with ~/.local/share/data,
    // followed by the company folder, the application folder and the file name.
    const QString earlier = QStringLiteral("%1/data/%2/%3/%4")
                                .arg(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                     formerCompany, application, autosaveFileName);
    // Without an earlier database there is nothing to recover, and the user is not asked.
    if (!QFileInfo::exists(earlier)) return;
    const QString currentFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
    const QString current = currentFolder + autosaveFileName;
    // The question comes up only when a current database would be replaced.
    if (QFileInfo::exists(current)) {
        if (!migrationQuestion()(tr("Overwrite old autosaved georeferences"), question)) return;
    } else {
        // QFile::copy() does not create missing folders, so the target folder has to exist before
        // the copy.
        QDir().mkpath(currentFolder);
    }
    replaceWithEarlier(earlier, current);
}
