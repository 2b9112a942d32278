#pragma once
// The "gdal" web URL scheme of the preview tiles.

// The scheme's flags: secure, local access allowed, content-security policy
// ignored, CORS enabled, and from Qt 6.6 the fetch interface allowed. It is
// not a local scheme, so the remote georeferencer page may load its tiles
// with web security on.
int gdalUrlSchemeFlags();

// Registers the scheme; must run before the application object exists.
void registerGdalUrlScheme();
