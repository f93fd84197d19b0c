// A note of the caller's own in an FTP session's protocol transcript.
#pragma once

#include <fwsdk/FTPc.h>

namespace fwsdk {

// Writes text as a "# " note when the session keeps a transcript; nothing
// otherwise (also for a NULL session).
void ftp_transcript_note(FTPc *session, const char *text);

}  // namespace fwsdk
