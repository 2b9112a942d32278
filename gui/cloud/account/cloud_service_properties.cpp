// The property setters of CloudService: each stores and notifies only when
// the value changed.
#include "cloud/cloud_service.h"

namespace {

// Compares, stores, then emits, in that order: a directly connected slot that reads the property
// sees the new value, and one that sets the same value again returns at the comparison instead of
// looping. The signal is a member pointer of its own template type, because its parameter may be a
// reference or a plain value.
template <class Value, class Signal>
void assign(CloudService* service, Value& member, const Value& value, Signal changed)
{
    if (member == value) return;
    member = value;
    emit(service->*changed)(member);
}

}  // namespace

void CloudService::setUsernameTitle(const QString& title)
{
    assign(this, usernameTitle_, title, &CloudService::usernameTitleChanged);
}

void CloudService::setEmail(const QString& email) { assign(this, email_, email, &CloudService::emailChanged); }

// uploadTileset stores the title here at the start, and changeMetadata sends it only at the end,
// so a change in between still reaches the service.
void CloudService::setDatasetTitle(const QString& title)
{
    assign(this, datasetTitle_, title, &CloudService::datasetTitleChanged);
}

// The links of a finished upload are built with the key held at that time; a later change does not
// rewrite them.
void CloudService::setHostingKey(const QString& hostingKey)
{
    assign(this, hostingKey_, hostingKey, &CloudService::hostingKeyChanged);
}

void CloudService::setPlan(const QString& plan) { assign(this, plan_, plan, &CloudService::planChanged); }

void CloudService::setStaticMapsKey(const QString& key)
{
    assign(this, staticMapsKey_, key, &CloudService::staticMapsKeyChanged);
}

void CloudService::setLoginButton(const QString& caption)
{
    assign(this, loginButton_, caption, &CloudService::loginButtonChanged);
}

void CloudService::setNoInternet(bool noInternet)
{
    assign(this, noInternet_, noInternet, &CloudService::noInternetChanged);
}

void CloudService::setAnonymous(bool anonymous)
{
    assign(this, anonymous_, anonymous, &CloudService::anonymousChanged);
}

// While this is true, uploadTileset answers with uploadLocked and sends nothing.
void CloudService::setRequestLocked(bool locked)
{
    assign(this, requestLocked_, locked, &CloudService::requestLockedChanged);
}

void CloudService::setTilesCount(int count) { assign(this, tilesCount_, count, &CloudService::tilesCountChanged); }

void CloudService::setTilesCountLimit(int limit)
{
    assign(this, tilesCountLimit_, limit, &CloudService::tilesCountLimitChanged);
}

// Bytes need 64 bits, as an int ends just below 2 GiB.
void CloudService::setStorageUsed(qint64 bytes)
{
    assign(this, storageUsed_, bytes, &CloudService::storageUsedChanged);
}

void CloudService::setStorageLimit(qint64 bytes)
{
    assign(this, storageLimit_, bytes, &CloudService::storageLimitChanged);
}
