#pragma once
// The console uploader's own copy of the application identity: the shell's
// `Namespace` (machine, session and client identifiers) under the
// uploader's name.

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"

class UploadNamespace : public Namespace {
    Q_OBJECT

public:
    using Namespace::Namespace;

    // "Velmora Upload"
    QString applicationName() const { return identity::uploaderName; }
    QString applicationProductName() const { return applicationName(); }
    // "Velmora Upload/14.1.2"
    QString applicationUserAgent() const
    {
        return QStringLiteral("%1/%2").arg(applicationName(), applicationVersion());
    }
};
