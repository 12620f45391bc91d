#pragma once

#include "KCHTTPRequest.h"
#include "KCRequestParameters.h"

#include <QString>

#include <optional>

// The account client's own way of building requests to the account service, simpler than the
// daemon's: every value is plain text; fields go out in the parameters' order as key=value,
// joined with "&"; keys are never escaped; a value is percent-encoded with the URL-host set when
// its key ends in "_uha" (where "&" alone is also encoded, so a value can never end its field),
// else with the form-parameter set; "+" gets no special treatment (so it is %2B in "password" and
// stays "+" in "fb_uha"). 60 s time-out, nothing cached.
namespace KCAccountRequestBuilder {

// None (with the log line and the missing-identity notification left to the caller) when the URL
// lies under the service and the parameters' UUID or bundleID is invalid.
std::optional<KCHTTPRequest> createPostURLRequest(const QString &urlString, const KCRequestParameters &params);

// The form body alone, for the fuzzers and the tests.
QByteArray formBody(const KCRequestParameters &params);

} // namespace KCAccountRequestBuilder
