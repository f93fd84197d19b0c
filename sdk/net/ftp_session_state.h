// What an FTP session's server was last told and accepted, for callers that
// would otherwise repeat it on a session kept from an earlier use: the
// current folder and the transfer type. The session keeps them from every
// command that sets or may change them.
#pragma once

#include <fwsdk/FTPc.h>

#include <cstddef>

namespace fwsdk {

// Whether the session is in path: its last CWD was to exactly this
// absolute path and nothing since may have left it. False for NULL.
bool ftp_in_folder(FTPc *session, const char *path);

// Whether the server's transfer type is the one FTPc_FileType would set
// for type and form (or byte size). False for NULL.
bool ftp_has_type(FTPc *session, int type, int form_or_size);

}  // namespace fwsdk

namespace fwsdk {

// The names tried for an anonymous FTP login, in the order a server never
// met before is asked.
inline constexpr const char *kFtpAnonymousUsers[] = {"ftp", "anonymous", "public", "guest"};
inline constexpr size_t kFtpAnonymousUserCount =
    sizeof kFtpAnonymousUsers / sizeof kFtpAnonymousUsers[0];

// The order the anonymous names are tried in for the server at host:port:
// the name it accepted last first (servers delay every refused login, some
// by seconds), then the others in list order. order receives
// kFtpAnonymousUserCount indexes into kFtpAnonymousUsers.
void ftp_anonymous_order(const char *host, int port, size_t order[kFtpAnonymousUserCount]);

// The server at host:port accepted the anonymous name of this index; an
// index outside the list forgets what was learnt of it (every name was
// refused). Process-wide, shared by every session to that server.
void ftp_anonymous_accepted(const char *host, int port, size_t index);

}  // namespace fwsdk
