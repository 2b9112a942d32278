#pragma once
// The build id sent with every usage event.

#include <QString>

namespace analytics {

// "<branch>.<revision>" of the checkout at configure time: the branch name
// and the 10-character revision, each "unknown" outside a checkout.
QString buildId();

}  // namespace analytics
