// The stepping side of the transfer client: the step driver's helpers that
// every state uses (error exit, error mapping, failing an attempt) and one
// function per state. Each state function does that state's work, moves the
// state on and returns the step's result (QRTClientIdleResult).
#pragma once

#include <fwsdk/OS.h>

#include <string>

#include "engine/transfer/qrt_client_internal.h"

namespace fwsdk {

// How a step runs: normal, or polling (QRTClient_Poll).
struct QRTStep {
  bool polling;
  // Full mode: polling, or normal mode before a poll has completed.
  bool full;
  // The reason the client had before this step cleared it.
  int32_t previous_reason;
};

// ---- The step driver's helpers (qrt_state_driver.cpp) ----

// The mapping of an SDK error onto a message, an effect and a result.
int qrt_handle_error(QRTClient *c, Err e);
// The error exit of a state: 4 when a reason is set, else the mapping of e;
// then a state below 13 becomes 0.
int qrt_error_exit(QRTClient *c, Err e);
// Ends the attempt on this mirror: disconnect with abort; unless stopping,
// the mirror is marked tried and the failure recorded for its server; the
// URL is dropped; the reason is set.
void qrt_fail(QRTClient *c, int32_t reason);
// The words for a failure of this step: when no server text came with it,
// the system's words of a failed socket call (also logged), else the step's
// last logged message, become the client's last text.
void qrt_keep_failure_words(QRTClient *c);
// True for the protocol types served by the HTTP client.
inline bool qrt_is_http(int32_t protocol) { return protocol >= 1 && protocol <= 4; }
inline bool qrt_is_ftp(int32_t protocol) { return protocol == 5 || protocol == 6; }
// The URL a failure or the statistics are recorded for: the URL given when
// a zvx URL was resolved, else the URL in use.
const URLData *qrt_mirror_url(QRTClient *c);
// Guards the connection handles of every client where another thread may
// reach them (QRTClient_StoppingConnection, QRTClient_Stop).
void qrt_connection_lock();
void qrt_connection_unlock();

// ---- The connection phase (qrt_state_connect.cpp, qrt_state_login.cpp,
// qrt_state_locate.cpp) ----
int qrt_state_choose_server(QRTClient *c, const QRTStep &step);
int qrt_state_connect(QRTClient *c, const QRTStep &step);
int qrt_state_identify(QRTClient *c, const QRTStep &step);
int qrt_state_login(QRTClient *c, const QRTStep &step);
int qrt_state_locate(QRTClient *c, const QRTStep &step);
int qrt_state_gather_mirrors(QRTClient *c, const QRTStep &step);
int qrt_state_transfer_mode(QRTClient *c, const QRTStep &step);
int qrt_state_query_size(QRTClient *c, const QRTStep &step);
// Opens the connection to the URL in use (message 10 ... 18); used by state
// 2 and by a finish that needs the server again. Returns a step result; a
// missing connection afterwards means the attempt ended.
int qrt_open_connection(QRTClient *c);
// Logs in on the open connection; the login's Err.
Err qrt_login(QRTClient *c);
// A refusal the caller can mend with new credentials (reason 23, or 24 for
// an expired password): the first time the step ends with that reason so
// that the caller asks; refused again after that (at once, or after the
// credentials it gave), the client fails for good with reason 5.
int qrt_refused(QRTClient *c, const QRTStep &step, int32_t reason);
// The server took the login (or the request it guards): a later refusal
// asks for credentials again.
void qrt_login_accepted(QRTClient *c);

// ---- The data phase (qrt_transfer_local.cpp, qrt_transfer_restart.cpp,
// qrt_transfer_data.cpp, qrt_verify.cpp) ----
// The reason a download ends with when its destination folder is missing
// (or its destination names a folder).
inline constexpr int32_t kReasonNoDestinationFolder = QRTClientReason_NoDestinationFolder;
// Downloads: 0 when the destination's folder exists and (with
// refuse_folder_name) the destination is not itself a folder; else message
// 65, reason 22 and 8.
Err qrt_check_destination_folder(QRTClient *c, bool refuse_folder_name);
// The remote file of a download was replaced: the data received so far is
// dropped (the working file emptied, the partial digest forgotten), so the
// restart check begins at 0.
void qrt_discard_received_data(QRTClient *c);
// Attaches the agents of a new attempt (state 0); errors are ignored.
void qrt_attach_agents(QRTClient *c);
// State 1's work: 0, or an error (the reason set where the attempt ends).
Err qrt_prepare_local_file(QRTClient *c);
int qrt_state_restart_check(QRTClient *c, const QRTStep &step);
int qrt_state_start_transfer(QRTClient *c, const QRTStep &step);
int qrt_state_move_data(QRTClient *c, const QRTStep &step);
// Whether this download's finished data is left to its caller to sync and
// place (QRTClient_SetDeferredPlacement): a download with nothing to do
// after its data (no move, no agents) into a working file of its own.
bool qrt_may_defer_placement(QRTClient *c);
int qrt_state_verify(QRTClient *c, const QRTStep &step);
int qrt_state_finish(QRTClient *c, const QRTStep &step);
int qrt_state_agents(QRTClient *c, const QRTStep &step);

// Ends the throughput measurement of a transfer that has a start time.
void qrt_end_throughput_measurement(QRTClient *c);
// The throughput of the running data transfer: the bytes that arrived (a
// download) or went out (an upload) since it started, up to the count
// `moved_to` of bytes on the receiving side, over the time since it
// started; -1 before any byte moved or too soon to tell.
float qrt_measured_throughput(QRTClient *c, uint64_t moved_to);
// The transfer buffer size for an expected throughput (bytes per second).
int32_t qrt_buffer_size_for(float throughput);
// The file name the server knows: the upload's server file name (else the
// local file's name), or the download URL's file name. out: 1,024 bytes.
void qrt_server_file_name(QRTClient *c, char *out);
// The remote path of the file: uploads join the URL's folder (or "/") with
// the server file name, downloads take the URL's path (or "/").
void qrt_remote_path(QRTClient *c, char *out);

}  // namespace fwsdk

namespace fwsdk {

// ---- Helpers the data-phase modules share ----

// The current local time as text (out: OS_TEXT_BUFFER_SIZE bytes); out.
char *qrt_now_text(char *out);
// The preference to overwrite an existing destination (else a finished
// download takes the first free numbered variant of its name).
bool qrt_overwrite_existing();
// An SDK path as the messages show it: the system's own form.
std::string qrt_shown_path(const char *sdk_path);
// A download's working file that holds no byte is removed: an attempt that
// ended before any data came (a missing remote file, a refused connection)
// leaves nothing behind.
void qrt_drop_empty_working_file(QRTClient *c);
// Enters the finish (state 13). A download records the size and time of
// its whole working file first, so that a record read back after the file
// was moved into place still knows it as finished.
void qrt_enter_finish(QRTClient *c);

// The bytes of the working file the engine writes or reads, created with
// mode 0600 when missing. The client's local_file and local_stream hold it
// (local_stream carries its own stream reference).
Err qrt_open_local_file(QRTClient *c, const char *path, bool create);
// The local stream's filter of a kind, NULL when not pushed.
inline Stream *qrt_local_filter(QRTClient *c, StreamType tag) {
  return c->local_stream != nullptr ? Stream_FindType(c->local_stream, tag) : nullptr;
}
// Pushes a filter made by `push` on the local stream.
Err qrt_push_filter(QRTClient *c, Err (*push)(Stream **));
Err qrt_push_digest(QRTClient *c);
// Text-mode downloads: pushes the filter that writes the transferred CR LF
// line ends as LF, directly on the working file's stream (before any other
// filter). Nothing for binary transfers and uploads.
Err qrt_push_text_download_filter(QRTClient *c);
// Restarts the local side from byte 0: a download's working file is emptied
// (no old tail survives), an upload's file is read again from its start;
// the digest and line-end filters are reset, the position becomes 0.
Err qrt_restart_from_zero(QRTClient *c);
// Progress of long local work with its keep-alive; 14 when the caller asks
// to cancel.
Err qrt_local_work_progress(QRTClient *c, uint64_t done, uint64_t total);
// Starts the keep-alive clock of long local work.
void qrt_start_local_work(QRTClient *c);
// The size of a local file as the transfer counts it: in text mode every
// lone LF counts as CR LF (cached for the file's time). 8 when missing.
Err qrt_transfer_size(QRTClient *c, const char *path, uint64_t *size);
// Compares the first `length` bytes with the server's digest: 0 with
// *match, 17 when the server cannot tell (foreign servers), 4 for a digest
// of another size, else the server's error. `given` (may be NULL) is the
// local digest; without it the local stream's digest filter gives it and the
// partial digest of the record is updated.
Err qrt_compare_digest(QRTClient *c, uint64_t length, const uint8_t *given, bool *match);

}  // namespace fwsdk
