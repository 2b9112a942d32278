// The cloud storage credentials of the settings service: written to the
// store at once by their setters, never recorded as pending changes.

#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"

namespace keys = SettingsKeys;

// The bare host name, with neither scheme nor bucket; readCredentials() adds the bucket when it
// builds the default host.
QString SettingsService::amazonServiceHost() { return QStringLiteral("s3.amazonaws.com"); }

// Fills the members straight from the store, without the setters, so nothing is written back and
// no change signal is emitted here. The access and secret keys are taken as stored, that is still
// scrambled.
void SettingsService::readCredentials()
{
    const SettingsStore& s = store_;
    amazonAccessKey_ = s.value(keys::amazonAccessKey).toString();
    amazonSecretKey_ = s.value(keys::amazonSecretKey).toString();
    amazonBucketName_ = s.value(keys::amazonBucket).toString();
    amazonRegion_ = s.value(keys::amazonRegion).toString();
    // The slash belongs to the bucket part, so a bucket "maps" gives "s3.amazonaws.com/maps" and
    // no bucket gives the host without a trailing slash. The bucket name has to be read before
    // this line.
    const QString bucketPart = amazonBucketName_.isEmpty() ? QString() : "/" + amazonBucketName_;
    // Tests for the key and not for an empty value: a host that was stored as empty stays empty
    // and is not replaced by the default.
    amazonHost_ = s.contains(keys::amazonHost) ? s.value(keys::amazonHost).toString()
                                               : amazonServiceHost() + bucketPart;
    useCustomHost_ = s.value(keys::useCustomHost, false).toBool();
    googleAccessKey_ = s.value(keys::googleAccessKey).toString();
    googleSecretKey_ = s.value(keys::googleSecretKey).toString();
    googleBucketName_ = s.value(keys::googleBucket).toString();
    azureAccessKey_ = s.value(keys::azureAccessKey).toString();
    azureSecretKey_ = s.value(keys::azureSecretKey).toString();
    azureBucketName_ = s.value(keys::azureBucket).toString();
}

// Scrambles before handing over, so setWritten() never receives the clear text and the member
// holds the same form that readCredentials() loads. Because scramble() mixes in a random byte,
// setting the same clear text again usually yields a different value.
void SettingsService::setScrambled(const QString& key, QString& member, const QString& clearText,
                                   void (SettingsService::*changed)(const QString&))
{
    setWritten(key, member, scrambler_.scramble(clearText), changed);
}

// Key, member and signal have to name the same credential in each of these setters. The members
// share one type and so do the signals, so a mix-up would still compile.
void SettingsService::setAmazonAccessKey(const QString& clearText)
{
    setScrambled(keys::amazonAccessKey, amazonAccessKey_, clearText,
                 &SettingsService::amazonAccessKeyChanged);
}

void SettingsService::setAmazonSecretKey(const QString& clearText)
{
    setScrambled(keys::amazonSecretKey, amazonSecretKey_, clearText,
                 &SettingsService::amazonSecretKeyChanged);
}

// Bucket names and the region are handed over as they are; only access and secret keys go through
// setScrambled().
void SettingsService::setAmazonBucketName(const QString& value)
{
    setWritten(keys::amazonBucket, amazonBucketName_, value, &SettingsService::amazonBucketNameChanged);
}

void SettingsService::setAmazonRegion(const QString& value)
{
    setWritten(keys::amazonRegion, amazonRegion_, value, &SettingsService::amazonRegionChanged);
}

// Once this key is in the store, readCredentials() uses it and no longer derives the host from the
// bucket.
void SettingsService::setAmazonHost(const QString& value)
{
    setWritten(keys::amazonHost, amazonHost_, value, &SettingsService::amazonHostChanged);
}

void SettingsService::setUseCustomHost(bool value)
{
    setWritten(keys::useCustomHost, useCustomHost_, value, &SettingsService::useCustomHostChanged);
}

void SettingsService::setGoogleAccessKey(const QString& clearText)
{
    setScrambled(keys::googleAccessKey, googleAccessKey_, clearText,
                 &SettingsService::googleAccessKeyChanged);
}

void SettingsService::setGoogleSecretKey(const QString& clearText)
{
    setScrambled(keys::googleSecretKey, googleSecretKey_, clearText,
                 &SettingsService::googleSecretKeyChanged);
}

void SettingsService::setGoogleBucketName(const QString& value)
{
    setWritten(keys::googleBucket, googleBucketName_, value, &SettingsService::googleBucketNameChanged);
}

void SettingsService::setAzureAccessKey(const QString& clearText)
{
    setScrambled(keys::azureAccessKey, azureAccessKey_, clearText,
                 &SettingsService::azureAccessKeyChanged);
}

void SettingsService::setAzureSecretKey(const QString& clearText)
{
    setScrambled(keys::azureSecretKey, azureSecretKey_, clearText,
                 &SettingsService::azureSecretKeyChanged);
}

void SettingsService::setAzureBucketName(const QString& value)
{
    setWritten(keys::azureBucket, azureBucketName_, value, &SettingsService::azureBucketNameChanged);
}
