/*
 * Puts the services of a georeferencer test in place and makes the raster sources it works on. The
 * constructor adds the services that need no settings. start() writes the store and adds the rest,
 * and has to run before a test uses settings or georeferencer, which are null until then. Error
 * messages collect in a vector that the tests read.
 */
#pragma once
// The services the georeferencer works with, over the test's fresh settings
// store: a real ErrorService (messages recorded and answered), SettingsService
// and CloudService, recording tasks and analytics. The page keys and the
// page's origin are written to the store before the settings start.

#include <memory>
#include <vector>

#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "sources/georef/georeferencer_service.h"
#include "sources/inputs/source/source.h"
#include "testkit/fixtures.h"
#include "guitestkit/registered_services.h"

namespace guitest {

// Nine characters are replaced by nine, so this key stays 172 long, like the previous one, and the
// two still differ.
inline const QString testPageKey = QString(172, QLatin1Char('K')).replace(0, 9, QStringLiteral("page-key-"));
inline const QString testPreviousPageKey = QString(172, QLatin1Char('P'));

class GeoreferencerFixture : public testing::Test {
protected:
    struct Message {
        int type;
        QString title;
        QString text;
    };

    GeoreferencerFixture()
    {
        services.add(new fakes::RecordingTasksService);
        errors = services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                         [this](int type, const QString& title, const QString& text) {
                             messages.push_back({type, title, text});
                             // The answer is given from the event loop, after the signal has
                             // returned, and not from inside its emission. Each message is
                             // answered with Yes.
                             QTimer::singleShot(0, errors, [this] { errors->setAnswer(ErrorService::Yes); });
                         });
    }

    // Writes the georeferencer's settings, then starts the services.
    void start(const QString& pageKey = testPageKey, const QString& previousKey = testPreviousPageKey,
               const QString& origin = QString())
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                        identity::productName);
        // A test can pass an empty key here to run without a page key while the previous one is
        // still set.
        store.setValue(QStringLiteral("georeferencer/pageKey"), pageKey);
        store.setValue(QStringLiteral("georeferencer/previousPageKey"), previousKey);
        store.setValue(QStringLiteral("services/georeferencer"), origin);
        store.sync();
        settings = services.add(new SettingsService);
        settings->initialize();
        services.add(new CloudService);
        // Made last, when the settings and the cloud service are already registered.
        georeferencer = std::make_unique<GeoreferencerService>();
    }

    // A source over a GDAL-made raster in the test's folder ("" bounds: none).
    Source* openRaster(const std::string& name, int width, int height,
                       std::vector<double> bounds = {10, 45, 12, 47})
    {
        const std::string path = folder.file(name);
        // A name may hold folders, as in "maps/scan.tif", and these must exist before the raster
        // is written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        fixtures::writeRaster(path, width, height, 3, GDT_Byte, 128, bounds);
        auto source = std::make_unique<Source>();
        // The source is dropped when the file does not open, so callers check for null.
        if (!source->openFile(QString::fromStdString(path), true, true)) return nullptr;
        sources.push_back(std::move(source));
        // The vector owns the source. The pointer stays valid when more are added, because growing
        // moves the unique_ptr and not the Source.
        return sources.back().get();
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // georeferencer goes before the sources it points to, then the services, and the folder with
    // the raster files goes last.
    fixtures::TempFolder folder;
    RegisteredServices services;
    ErrorService* errors = nullptr;
    SettingsService* settings = nullptr;
    std::vector<Message> messages;
    std::vector<std::unique_ptr<Source>> sources;
    std::unique_ptr<GeoreferencerService> georeferencer;
};

}  // namespace guitest
