/*
 * Pins how ServiceManager finds services by type and in what order it deletes them. Small QObject
 * classes record their own destruction in a string list owned by the test, which makes the order
 * visible. Lookups that fail are counted through the captured warnings.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/registry/service_manager.h"
#include "guitestkit/message_capture.h"

namespace {

class BaseService : public QObject {
    Q_OBJECT
};

class DerivedService : public BaseService {
    Q_OBJECT
};

// Looks up a derived service while it is being deleted.
class LookingService : public QObject {
    Q_OBJECT

public:
    // The log is borrowed and is written in the destructor, so it must outlive the registry's
    // clear().
    explicit LookingService(QStringList* log) : log_(log) {}
    ~LookingService() override
    {
        // The lookup goes through instance(), so a test of this class has to register its services
        // there and not in a local ServiceManager.
        log_->append(ServiceManager::instance()->get<DerivedService>() ? QStringLiteral("found")
                                                                      : QStringLiteral("gone"));
    }

private:
    QStringList* log_;
};

class Tracked : public QObject {
    Q_OBJECT

public:
    Tracked(const QString& name, QStringList* log) : name_(name), log_(log) {}
    ~Tracked() override { log_->append(name_); }

private:
    QString name_;
    QStringList* log_;
};

TEST(ServiceManager, LookupOfUnregisteredServiceWarnsEachTime)
{
    ServiceManager registry;
    EXPECT_EQ(registry.get<BaseService>(), nullptr);
    EXPECT_EQ(registry.get<BaseService>(), nullptr);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Service BaseService not registered in ServiceManager")), 2);
}

TEST(ServiceManager, BaseLookupReturnsFirstRegisteredMatch)
{
    ServiceManager registry;
    auto* derived = new DerivedService;
    auto* base = new BaseService;
    registry.registerService(derived);
    registry.registerService(base);
    // Both services fit BaseService, the derived one by inheritance; it wins because it was
    // registered first.
    EXPECT_EQ(registry.get<BaseService>(), derived);
    EXPECT_EQ(registry.get<DerivedService>(), derived);
}

TEST(ServiceManager, ClearDeletesLastRegisteredFirstAndOnlyOnce)
{
    QStringList log;
    ServiceManager registry;
    registry.registerService(new Tracked(QStringLiteral("first"), &log));
    registry.registerService(new Tracked(QStringLiteral("second"), &log));
    registry.clear();
    EXPECT_EQ(log, QStringList({QStringLiteral("second"), QStringLiteral("first")}));
    // A second clear() must find nothing left, so the log stays at two entries.
    registry.clear();
    EXPECT_EQ(log.size(), 2);
}

TEST(ServiceManager, DestructorSeesOnlyServicesRegisteredBefore)
{
    QStringList log;
    ServiceManager* registry = ServiceManager::instance();
    // Registered first, hence deleted last: DerivedService is already gone when this destructor
    // looks it up, which logs "gone" and gives one warning.
    registry->registerService(new LookingService(&log));
    registry->registerService(new DerivedService);
    registry->clear();
    EXPECT_EQ(log, QStringList({QStringLiteral("gone")}));
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Service DerivedService not registered")), 1);
}

}  // namespace

#include "service_manager_test.moc"
