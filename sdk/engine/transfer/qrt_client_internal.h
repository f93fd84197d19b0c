// The transfer client's record and the internal calls its modules share.
//
// Two groups of modules build the client:
//  - the interface side: construction, the persisted record, getters and
//    setters, the information log and the reporting helpers, the client
//    system (client list, list lock, preserved FTP connection, URL
//    hand-over) and the upgrade check: qrt_client.cpp,
//    qrt_client_record.cpp, qrt_client_access.cpp, qrt_client_report.cpp,
//    qrt_client_system.cpp, qrt_upgrade.cpp;
//  - the stepping side: QRTClient_Idle/Poll/Stop/StoppingConnection, the
//    sixteen states, the connection and data phases, the error mapping and
//    the disconnect: the qrt_client_step*.cpp / qrt_client_data*.cpp modules.
// Each declaration below says which side defines it ("interface" or
// "stepping").
#pragma once

#include <fwsdk/Agent.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/HTTPFormData.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "engine/stats/server_stats.h"
#include "engine/transfer/qrt_messages.h"

namespace fwsdk {

// Buffer sizes of the record's texts (the Traverse_String bounds).
inline constexpr uint32_t kQRTPathSize = 1024;  // paths, names, attached text
inline constexpr uint32_t kQRTLoginSize = 256;  // user, password
// Sizes of the preserved connection's key.
inline constexpr uint32_t kPreservedAddressSize = 512;
inline constexpr uint32_t kPreservedLoginSize = 128;

inline constexpr uint64_t kQRTUnknownSize = ~uint64_t{0};

// What an FTP connection's server answered to the maker's SITE probes of
// the mirror state. They are asked once per connection: a connection kept
// for the next transfer carries them along.
struct SiteAnswers {
  int32_t known;        // the probes were answered on this connection
  int32_t version;      // SITE VERS was answered: the maker's server
  int32_t text_resume;  // the version it gave allows restarts in text mode
  int32_t no_mirrors;   // SITE MIRR was refused as unknown by a server that is not the maker's
};

// The persisted record 'qrtc', field by field in file order.
struct QRTClientRecord {
  uint32_t version;                     // QRTCLIENT_RECORD_VERSION once written
  Time created;                         // 3: set when the URL is set
  uint64_t remote_size;                 // 4: all ones = unknown
  uint64_t caller_size;                 // 5: QRTClient_SetSize
  char server_file_name[kQRTPathSize];  // 6: server file name of an upload
  uint8_t reserved_byte;                // 7: always 0
  uint8_t upload;                       // 8: 1 upload, 0 download
  uint32_t state;                       // 9: QRTClientState
  uint32_t edit_flags;                  // 10
  uint32_t agent_count;                 // 11: agents (owned), under the agent-list semaphore
  uint32_t agent_notify;                //     next agent to tell "completed"
  Agent **agents;                       //     Memory_New block of agent_count pointers
  MirrorList *mirrors;                  // 12: 'qrts'
  Time local_time;                      // 13: local file's modification time (uploads)
  uint64_t local_size;                  // 14: local file's size (uploads; run time: working size)
  char user[kQRTLoginSize];             // 15
  char password[kQRTLoginSize];         // 16
  char working_name[kQRTPathSize];      // 17: '/' absolute, else relative to the SDK cache folder
  char info_path[kQRTPathSize];         // 18
  char transfer_name[kQRTPathSize];     // 19
  char local_path[kQRTPathSize];        // 20
  uint32_t transfer_seconds;            // 21
  int32_t partial_valid;                // 22
  uint64_t partial_length;              // 23
  uint8_t partial_digest[16];           // 24: MD5 of the first partial_length bytes
  int32_t move;                         // 25
  int32_t remove_parent;                // 26
  int32_t reserved_flag;                // 27: read and discarded, written 0
  int32_t own_server;                   // 28
  char attached_path[kQRTPathSize];     // 29: deleted with the client
  char attached_text[kQRTPathSize];     // 30
  uint32_t features;                    // 31: QRTServerFeature bits
  Time digest_time;                     // 32: file time field 34 belongs to
  uint32_t digest_length;               // 33: 0 = none
  uint8_t digest[16];                   // 34: whole-file MD5 of an upload
};

}  // namespace fwsdk

// One transfer client. Run-time fields first, in the order of the design,
// then the persisted record.
struct QRTClient {
  QRTClient *next;  // client list (under the list lock)
  void *context;
  QRTClientMethods methods;        // copied from the caller; zeroed slots are skipped
  std::atomic<int32_t> run_state;  // QRTClientRunState; written by Stop from another thread
  int32_t reason;                  // QRTClientReason

  // Information log.
  File *info_file;  // open only while a connection is open
  char *info_text;  // what QRTClient_GetInfo returned, NUL-terminated
  uint32_t info_length;
  int32_t info_changed;

  // Connection.
  int32_t protocol;  // ProtocolType of the open connection, -1 none
  FTPc *ftp;
  HTTPc *http;
  URLData *url_given;   // the zvx URL a real one was resolved from, else NULL
  URLData *url_in_use;  // the mirror of this attempt, NULL between attempts

  // Flags.
  int32_t poll_done;
  int32_t located;
  // The download's URL was taken for a file without asking the server (a
  // kept session already in its folder): a refused SIZE asks whether it
  // names a folder after all.
  int32_t folder_test_pending;
  int32_t resume_supported;
  int32_t text_mode;
  int32_t text_resume_allowed;  // 1 unless the server is older than 2.1
  int32_t local_has_crlf;
  int32_t transfer_started;
  std::atomic<int32_t> stopping;  // set from another thread
  int32_t identical;

  int32_t server_major, server_minor, server_patch;  // -1 when unknown

  Stream *data_stream;   // network side
  Stream *local_stream;  // file side, filters stacked on it
  File *local_file;      // the open working (or local) file under local_stream

  uint64_t position;   // bytes already on the receiving side
  uint64_t remaining;  // of this attempt, all ones when unknown
  // The server refused a restart at the known remote size (HTTP 416, an
  // FTP refusal): every byte is already on the local side, so this
  // attempt moves no data and goes on to the verification.
  int32_t all_data_local;
  // What identifies the remote file the working data came from, learnt in
  // this process: the HTTP validator of the first response (its ETag, else
  // its Last-Modified date) and the FTP modification time (MDTM; {0, 0}
  // unknown). A resume sends or compares them, so a replaced file starts
  // again from 0 instead of being continued into a mix of both.
  char remote_validator[HTTP_FIELD_SIZE];
  Time remote_time;
  // This attempt threw away data an earlier one had moved: it starts again
  // from 0, so it does not report that the server resumes.
  int32_t restarted_from_zero;

  uint64_t text_size;   // text-mode size of the local file (CR LF counted)
  Time text_size_time;  // the file time it was computed for

  char *password_change;  // "user\0old\0new\0" or NULL
  // The refusal (reason 23 or 24) for which the caller was last asked for
  // credentials, and whether it gave new ones since (QRTClient_SetUser,
  // QRTClient_ChangePassword): a refusal of what it gave fails for good
  // even when a new connection lies between the two (the server ended
  // the session after refusing, or the caller stopped the client while
  // it asked).
  int32_t credentials_asked;
  int32_t credentials_answered;
  char *message_text;  // last greeting or reply text
  // What the step that runs has said: whether a server text was kept, and
  // its last logged message. A step that ends the attempt without a server
  // text keeps the system's words (or that message) as the last text, so the
  // caller can name the cause of the failure.
  int32_t step_kept_text;
  char step_message[256];

  char *post_data;  // of a resolved zvx URL
  int32_t form_count;
  HTTPFormData *form_fields;
  int32_t form_state;

  uint8_t *buffer;
  int32_t buffer_size;
  int32_t buffer_pending;
  // The buffer follows the larger of the server's expected throughput
  // (taken when the data transfer starts) and the throughput measured in
  // the running transfer: the bytes moved since measure_start, when the
  // position was measure_base (measure_start zero: not measuring).
  float expected_throughput;
  Time measure_start;
  uint64_t measure_base;

  Time start_time;
  float throughput;
  Time last_keep_alive;

  int32_t dirty;  // a persisted field changed since the last step result 1

  // Placement left to the caller (QRTClient_SetDeferredPlacement): the
  // setting, and whether this attempt's finished data was left unsynced and
  // without its name (set when the data has all moved).
  int32_t defer_placement;
  int32_t placement_deferred;

  // The credentials the open FTP connection logged in with (set by the
  // stepping side after a successful login, or by a take-over of the
  // preserved connection); they key the connection when it is preserved.
  char login_user[fwsdk::kPreservedLoginSize];
  char login_password[fwsdk::kPreservedLoginSize];
  int32_t login_valid;
  int32_t login_anonymous;          // the login took a name of the anonymous list
  fwsdk::SiteAnswers site_answers;  // of the open FTP connection

  // The server the stored user and password belong to: set by
  // QRTClient_SetUser from the URL in use; empty means the server of the
  // first mirror. They are never sent to another host or port.
  char credentials_host[fwsdk::kQRTLoginSize];
  int32_t credentials_port;

  int32_t in_list;  // linked into the client list

  fwsdk::QRTClientRecord record;
};

// ===================== Defined by the interface side =====================

// ---- Record (qrt_client_record.cpp) ----
// The traverse routine of the 'qrtc' record (data: QRTClient*).
int iQRTClient_Traverse(Traverse *traverse, void *data);
// A new client from the next record of the traversal (qrt_client.cpp).
Err iQRTClient_ReadRecord(Traverse *traverse, void *context, const QRTClientMethods *methods,
                          QRTClient **out);
// What follows a read record: the attempt restarts, the working file gives
// the position, the URL in use is taken and the size, progress and
// expected throughput are reported.
Err iQRTClient_FinishRead(QRTClient *c);

// ---- State words ----
// Marks a persisted field changed.
inline void iQRTClient_Changed(QRTClient *c) { c->dirty = 1; }
// Sets the persisted state (marks the record changed when it differs).
void iQRTClient_SetState(QRTClient *c, uint32_t state);
// A state below 13 becomes 0 (the end of an attempt).
void iQRTClient_ResetAttemptState(QRTClient *c);

// ---- URLs ----
// Takes a URL (one Memory_Delete block) as the URL in use, dropping the
// previous one and the URL given; a zvx URL is resolved into the real URL
// (kept in use), its upload flag and its post data, and is kept as the URL
// given. 0, or the resolution's error (the URL is freed then).
Err iQRTClient_UseURL(QRTClient *c, URLData *url);
// The file name of a URL's path (after its last '/'), cut at the first '?'
// for the http schemes. out: QRTCLIENT_TEXT_SIZE bytes; "" for NULL.
void iQRTClient_URLFileName(const URLData *url, char *out);
// The rules for a download's destination path: an existing folder gets the
// file name (of the previous local path, else of the URL); a new path needs
// an existing parent folder. 8, 4 or 10 on refusal; record changed.
Err iQRTClient_ApplyLocalPath(QRTClient *c, const char *path);
// Drops the URL in use, the URL given and the located flag.
void iQRTClient_DropURL(QRTClient *c);
// The working file's full path: the local path when the working name is
// empty, the name itself when it begins with '/', else the name in the SDK
// cache folder. out: kQRTPathSize bytes.
Err iQRTClient_WorkingPath(QRTClient *c, char *out);
// path with ".<number>" before the extension of its last name: the form of
// File_NumberName's numbered variants.
std::string iQRTClient_NumberedName(const std::string &path, uint32_t number);
// How many numbered variants of a destination a finished download looks
// through for the one it was moved to.
inline constexpr uint32_t kQRTNumberedScan = 100000;
// 1 when the client's stored user and password may be sent to the URL's
// server: a user is stored and the URL's host (without case) and port are
// those the credentials belong to.
int iQRTClient_StoredCredentialsFor(QRTClient *c, const URLData *url);

// ---- Reporting (qrt_client_report.cpp) ----
// A numbered status message: formatted with its arguments into 1,024
// bytes, appended to the information log and passed to slot 0. Called
// through QRT_MESSAGE (qrt_messages.h), which checks the arguments.
void iQRTClient_Message(QRTClient *c, fwsdk::QRTMessage message, ...);
// The text of a numbered message (the format), "Whoops (%d)" outside.
const char *iQRTClient_MessageText(int number);
// A free-text status message: info log and slot 0.
void iQRTClient_Report(QRTClient *c, const char *format, ...) FWSDK_PRINTF(2, 3);
// A progress remark: slot 0 only.
void iQRTClient_Remark(QRTClient *c, const char *format, ...) FWSDK_PRINTF(2, 3);
// Slot 1 (done clamped to total).
void iQRTClient_ReportProgress(QRTClient *c, uint64_t done, uint64_t total);
// Slot 2 with QRTClient_GetSize64.
void iQRTClient_ReportSize(QRTClient *c);
// Slot 3 with the seconds remaining computed from the state, the remaining
// bytes or size minus position, and the throughput.
void iQRTClient_ReportSecondsRemaining(QRTClient *c);
// Slot 4; also stores the value as the client's throughput.
void iQRTClient_ReportThroughput(QRTClient *c, float bytes_per_second);
// Slot 6: nonzero when the caller asks to cancel local work.
int iQRTClient_StopRequested(QRTClient *c);
// Copies a server text into the client's kept message text (bounded to
// 1,023 characters).
void iQRTClient_KeepMessageText(QRTClient *c, const char *text);
// Creates the file (SDK path) empty with mode 0600 when it does not exist,
// never through a symbolic link; an existing file is left as it is. For the
// files that hold transfer data, logs or records. 0, or the mapped error.
Err iQRTClient_CreatePrivateFile(const char *path);
// Closes the information log file (when the connection closes).
void iQRTClient_CloseInfoFile(QRTClient *c);
// Copies at most QRTCLIENT_TEXT_SIZE - 1 characters and a NUL; returns 10
// when the text was cut.
Err iQRTClient_CopyText(const char *text, char *out);

// ---- Client system (qrt_client_system.cpp) ----
// The list lock over the client list, the preserved connection record and
// the mirror lists. Never held across a network call; no other lock is
// taken while it is held.
void iQRTClientSystem_Lock();
void iQRTClientSystem_Unlock();
// 1 between QRTClientSystem_Init and QRTClientSystem_Exit.
int iQRTClientSystem_Started();
// The shared proxy settings (no new reference; valid while started).
Proxy *iQRTClientSystem_Proxy();
// Links / unlinks a client (takes the list lock).
void iQRTClientSystem_Link(QRTClient *c);
void iQRTClientSystem_Unlink(QRTClient *c);
// The head of the client list; the caller holds the list lock.
QRTClient *iQRTClientSystem_FirstClient();

// The preserved FTP connection.
// State 2: when the preserved connection was made for the URL in use
// (protocol, host, port) with the credentials this client would log in
// with, the client gets a new reference to it as c->ftp (protocol type,
// server version and login credentials copied) and 1 is returned; else 0.
int iQRTClientSystem_TakePreserved(QRTClient *c);
// The disconnect's clean end: when the client's FTP connection ended its
// use cleanly (the finish of state 13: no abort, no reason, no data stream
// open, login credentials known), the client's reference moves into the preserved record (the
// previous preserved connection is closed outside the lock) and c->ftp
// becomes NULL; 1 then, else 0 (the caller closes the connection).
int iQRTClientSystem_PreserveOnClose(QRTClient *c);
// The credentials an FTP login of this client starts with for the URL in
// use: the stored user and password when they belong to that server, else
// the URL's user (and password, else ""), else "ftp" with the anonymous
// password. user and password: kQRTLoginSize bytes.
void iQRTClient_FTPLoginCredentials(QRTClient *c, char *user, char *password);
// 1 when an FTP login of this client for the URL in use is anonymous: no
// stored credentials for its server and no user in the URL, so the names
// of the anonymous list are tried in turn.
int iQRTClient_FTPLoginIsAnonymous(QRTClient *c);
// The anonymous FTP password: the preferences' e-mail address, else the
// built-in placeholder. out: kQRTLoginSize bytes.
void iQRTClient_AnonymousPassword(char *out);

// Dial-up hang-up check (after result 4, after state 14, after Close).
void iQRTClient_DialUpHangUpCheck();

// ---- Upgrade check (qrt_upgrade.cpp) ----
void iQRTUpgrade_Start();
void iQRTUpgrade_Stop();
// The count of open server connections (atomic; never below 0).
void iQRTUpgrade_ConnectionOpened();
void iQRTUpgrade_ConnectionClosed();

// ====================== Defined by the stepping side ======================

// Disconnect with or without abort: ends the throughput measurement, aborts
// a running FTP data transfer when asked, closes (or preserves, through
// iQRTClientSystem_PreserveOnClose) the connection, closes the preserved
// connection when a reason is set, lowers the upgrade connection count,
// protocol -1, a state below 13 becomes 0, closes the local stream and
// frees the transfer buffer. Safe without a connection.
void iQRTClient_Disconnect(QRTClient *c, int abort);
// Closes the local stream (filters and file) and the data stream without
// touching the connection.
void iQRTClient_CloseStreams(QRTClient *c);

// NEEDED-FROM-B and NEEDED-FROM-A notes go at the end of this file.

// NEEDED-FROM-B (from A):
// - iQRTClientSystem_PreserveOnClose keeps a session only from the state-13
//   finish (state still 13 when the disconnect calls it); every other
//   disconnect closes it. Your disconnect already calls it only without
//   abort and reason: nothing to change, just so you know.
// - https/httpsu: QRTClient_CheckURL accepts them as before (the desktop
//   checks URLs with it); the refusal with a clear message belongs to the
//   connect step (yours).
// - A: tests/engine/client/ (suites engine_client_tests and
//   engine_client_interop_tests, registered in tests/engine/CMakeLists.txt),
//   the driver tests/engine/client/driver/qrt_transfer_driver.cpp and the
//   kill-and-resume test (client/interop/). I will use your
//   tests/engine/interop/transfer_peers.h peers from there; please keep its
//   interface stable, or tell me here. Please add your own suite's CMake
//   block below mine in tests/engine/CMakeLists.txt.

// NEEDED-FROM-A (from B):
// - The peers moved to tests/engine/client/interop/transfer_peers.h (include
//   "engine/client/interop/transfer_peers.h"), so your interop suite's glob
//   compiles them; my end-to-end tests are in the same folder
//   (transfer_engine_test.cpp), so I need no CMake block of my own. The
//   peers: start_maker_ftp (SITE VERS/MIRR/FEAT/RTCK/STCK, optional
//   send/receive limits, SITE lines logged to site.log), start_maker_http
//   (ranged HEAD with Content-MD5, 206 GET, PUT with Content-Range;
//   requests.log), start_python_http (http.server, ignores Range),
//   start_throttled_ftp, random_content() (16 MiB).
// - A download in overwrite mode writes "<local path>.qrtData" beside the
//   destination and renames it over the destination at the finish; a
//   restored record's working file is that name.
