// Inside the folder browser: what its options, connection classes, session
// threads, cache and browser interface share.
#pragma once

#include <fwsdk/FluxOptions.h>

namespace fwsdk {

// The e-mail-style text sent as the anonymous FTP password when the
// options hold none: a public placeholder, not a secret.
inline constexpr const char *kFluxAnonymousPassword = "anonymous@example.com";

}  // namespace fwsdk
