// What an FTP session's server was last told and accepted, for callers that
// would otherwise repeat it on a session kept from an earlier use: the
// current folder and the transfer type. The session keeps them from every
// command that sets or may change them.
#pragma once

#include <fwsdk/FTPc.h>

namespace fwsdk {

// Whether the session is in path: its last CWD was to exactly this
// absolute path and nothing since may have left it. False for NULL.
bool ftp_in_folder(FTPc *session, const char *path);

// Whether the server's transfer type is the one FTPc_FileType would set
// for type and form (or byte size). False for NULL.
bool ftp_has_type(FTPc *session, int type, int form_or_size);

}  // namespace fwsdk
