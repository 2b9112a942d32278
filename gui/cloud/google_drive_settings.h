#pragma once
// Where the Google Drive upload reaches Google, from the program's settings:
// "services/googleAuth" and "services/googleApi" (checked like every service
// address: https, or http to a loopback host; else empty) and the client
// registration "google/clientId" and "google/clientSecret" (empty unless set).

#include "cloud/network/google_endpoints.h"

GoogleEndpoints googleEndpointsFromSettings();
