// The step driver of the transfer client: QRTClient_Idle and QRTClient_Poll
// run one state's work per call, QRTClient_Stop and
// QRTClient_StoppingConnection reach a step from another thread, and the
// helpers every state shares end attempts: the error mapping, failing on a
// mirror and the disconnect.
#include <fwsdk/Error.h>
#include <fwsdk/Time.h>

#include <cstring>
#include <mutex>

#include "engine/transfer/qrt_step.h"
#include "net/socket_internal.h"

namespace fwsdk {

namespace {

// Guards c->ftp and c->http of every client against a stop from another
// thread reaching a handle that the stepping thread is closing.
std::mutex connection_handles_lock;

using StateFunction = int (*)(QRTClient *, const QRTStep &);

int istate_prepare_local(QRTClient *c, const QRTStep &) {
  Err e = qrt_prepare_local_file(c);
  if (e != Err_None) return qrt_error_exit(c, e);
  iQRTClient_SetState(c, QRTClientState_Connect);
  return QRTClientIdleResult_Nothing;
}

int istate_done(QRTClient *, const QRTStep &) { return QRTClientIdleResult_Complete; }

// One function per state, in state order.
const StateFunction kStates[] = {
    qrt_state_choose_server,   // 0
    istate_prepare_local,      // 1
    qrt_state_connect,         // 2
    qrt_state_identify,        // 3
    qrt_state_login,           // 4
    qrt_state_locate,          // 5
    qrt_state_gather_mirrors,  // 6
    qrt_state_restart_check,   // 7
    qrt_state_transfer_mode,   // 8
    qrt_state_query_size,      // 9
    qrt_state_start_transfer,  // 10
    qrt_state_move_data,       // 11
    qrt_state_verify,          // 12
    qrt_state_finish,          // 13
    qrt_state_agents,          // 14
    istate_done,               // 15
};

int istep_state(QRTClient *c, bool polling);

// A step that ended its attempt: the working file is let go, and removed
// when it holds nothing; the cause is kept in words (qrt_keep_failure_words).
// A server that found no mirror left says nothing new about the failure.
void iend_failed_attempt(QRTClient *c, int result) {
  if (result != QRTClientIdleResult_Failed && result != QRTClientIdleResult_Ended) return;
  if (c->reason != QRTClientReason_NoServer) qrt_keep_failure_words(c);
  if (c->record.state != QRTClientState_ChooseServer || c->data_stream != nullptr) return;
  iQRTClient_CloseStreams(c);
  qrt_drop_empty_working_file(c);
}

int istep(QRTClient *c, bool polling) {
  sock_take_errno();
  c->step_kept_text = 0;
  c->step_message[0] = '\0';
  int result = istep_state(c, polling);
  iend_failed_attempt(c, result);
  return result;
}

int istep_state(QRTClient *c, bool polling) {
  QRTStep step{polling, polling || c->poll_done == 0, c->reason};
  c->reason = QRTClientReason_None;
  uint32_t state = c->record.state;
  if (state >= sizeof kStates / sizeof kStates[0]) {
    iQRTClient_SetState(c, QRTClientState_ChooseServer);
    if (step.previous_reason != QRTClientReason_None) {
      c->reason = step.previous_reason;
      return QRTClientIdleResult_Ended;
    }
    qrt_fail(c, QRTClientReason_Failed);
    return QRTClientIdleResult_Nothing;
  }
  return kStates[state](c, step);
}

// Run state 2 seen at the start or the end of a step.
int istopped(QRTClient *c) {
  c->run_state = QRTClientRunState_Idle;
  iQRTClient_Disconnect(c, 1);
  return QRTClientIdleResult_Stopped;
}

int irevive_dead_servers(QRTClient *c) {
  QRT_MESSAGE(c, RevivingServers);
  iQRTClientSystem_Lock();
  iMirrorList_ClearTried(c->record.mirrors);
  iQRTClientSystem_Unlock();
  c->run_state = QRTClientRunState_Idle;
  return 0;
}

int ichanged_result(QRTClient *c) {
  if (c->dirty == 0) return QRTClientIdleResult_Nothing;
  c->dirty = 0;
  return QRTClientIdleResult_Changed;
}

}  // namespace

void qrt_connection_lock() { connection_handles_lock.lock(); }
void qrt_connection_unlock() { connection_handles_lock.unlock(); }

const URLData *qrt_mirror_url(QRTClient *c) {
  return c->url_given != nullptr ? c->url_given : c->url_in_use;
}

void qrt_keep_failure_words(QRTClient *c) {
  int socket_error = sock_take_errno();
  if (c->step_kept_text) return;
  if (socket_error != 0) {
    const char *words = std::strerror(socket_error);
    iQRTClient_Report(c, "%s", words);
    iQRTClient_KeepMessageText(c, words);
  } else if (c->step_message[0] != '\0') {
    iQRTClient_KeepMessageText(c, c->step_message);
  }
}

void qrt_fail(QRTClient *c, int32_t reason) {
  qrt_keep_failure_words(c);
  iQRTClient_Disconnect(c, 1);
  if (c->stopping == 0 && qrt_mirror_url(c) != nullptr)
    iMirrorList_MarkFailed(c->record.mirrors, qrt_mirror_url(c));
  iQRTClient_DropURL(c);
  c->reason = reason;
}

int qrt_handle_error(QRTClient *c, Err e) {
  switch (e) {
    case Err_None:
    case Err_Block:
      return QRTClientIdleResult_Nothing;
    case Err_System:
      QRT_MESSAGE(c, SystemProblem);
      iQRTClient_Disconnect(c, 1);
      return QRTClientIdleResult_Failed;
    case Err_Memory:
      QRT_MESSAGE(c, OutOfMemory);
      c->reason = QRTClientReason_Memory;
      iQRTClient_Disconnect(c, 1);
      return QRTClientIdleResult_Nothing;
    case Err_Invalid:
    case Err_NotFound:
      QRT_MESSAGE(c, BadAddress);
      qrt_fail(c, QRTClientReason_BadAddress);
      return QRTClientIdleResult_Nothing;
    case Err_Ended:
      QRT_MESSAGE(c, ConnectionTerminated);
      qrt_fail(c, QRTClientReason_ConnectionEnded);
      return QRTClientIdleResult_Nothing;
    case Err_NoAccess:
      QRT_MESSAGE(c, TurnedAway);
      qrt_fail(c, QRTClientReason_TurnedAway);
      return QRTClientIdleResult_Nothing;
    case Err_Cancel:
      QRT_MESSAGE(c, ConnectionCancelled);
      iQRTClient_Disconnect(c, 1);
      return QRTClientIdleResult_Stopped;
    case Err_Timeout:
      QRT_MESSAGE(c, ConnectionTimedOut);
      iQRTClient_Disconnect(c, 0);
      qrt_fail(c, QRTClientReason_Timeout);
      return QRTClientIdleResult_Failed;
    case Err_Retry:
      QRT_MESSAGE(c, GoingToRetry);
      iQRTClient_Disconnect(c, 1);
      return QRTClientIdleResult_Nothing;
    case Err_AccountExpired:
      QRT_MESSAGE(c, AccountExpired);
      iQRTClient_Disconnect(c, 0);
      return QRTClientIdleResult_Failed;
    case Err_AccountLocked:
      QRT_MESSAGE(c, AccountLocked);
      iQRTClient_Disconnect(c, 0);
      return QRTClientIdleResult_Failed;
    case 23:  // a digest of the wrong size from the server
      QRT_MESSAGE(c, DigestUnavailable);
      iQRTClient_Disconnect(c, 0);
      return QRTClientIdleResult_Failed;
    default:
      QRT_MESSAGE(c, ErrorOccurred, Error_ToString(e));
      iQRTClient_Disconnect(c, 0);
      return QRTClientIdleResult_Failed;
  }
}

int qrt_error_exit(QRTClient *c, Err e) {
  int result =
      c->reason != QRTClientReason_None ? QRTClientIdleResult_Ended : qrt_handle_error(c, e);
  iQRTClient_ResetAttemptState(c);
  return result;
}

void qrt_end_throughput_measurement(QRTClient *c) {
  if (c->start_time.seconds == 0 && c->start_time.milliseconds == 0) return;
  Time now{};
  Time_Get(&now);
  if (now.seconds >= c->start_time.seconds) {
    c->record.transfer_seconds = now.seconds - c->start_time.seconds;
    iQRTClient_Changed(c);
  }
  Time_Zero(&c->start_time);
  if (c->throughput > 0 && c->url_in_use != nullptr)
    iServerStats_RecordThroughput(c->url_in_use, c->throughput);
}

}  // namespace fwsdk

using namespace fwsdk;

void iQRTClient_CloseStreams(QRTClient *c) {
  if (c->local_stream != nullptr) {
    Stream_Delete(c->local_stream);
    c->local_stream = nullptr;
  }
  if (c->local_file != nullptr) {
    File_Close(c->local_file);
    c->local_file = nullptr;
  }
  // An FTP data stream belongs to the caller of the transfer; an HTTP body
  // stream belongs to its connection.
  if (c->data_stream != nullptr && qrt_is_ftp(c->protocol)) Stream_Delete(c->data_stream);
  c->data_stream = nullptr;
}

void iQRTClient_Disconnect(QRTClient *c, int abort) {
  if (c->data_stream != nullptr) qrt_end_throughput_measurement(c);
  bool was_open = false;
  if (c->ftp != nullptr) {
    was_open = true;
    if (c->data_stream != nullptr) {
      // The data connection closes before the abort goes out: servers
      // answer ABOR only once their data connection has ended, and an
      // unread one stays open until their own time-out.
      Stream_Delete(c->data_stream);
      c->data_stream = nullptr;
      if (abort) {
        ServerReply reply{};
        FTPc_AbortTransfer(c->ftp, &reply);
        QRT_MESSAGE(c, TransferStopped);
      }
    }
    bool kept =
        abort == 0 && c->reason == QRTClientReason_None && iQRTClientSystem_PreserveOnClose(c);
    if (!kept) {
      qrt_connection_lock();
      FTPc *ftp = c->ftp;
      c->ftp = nullptr;
      qrt_connection_unlock();
      FTPc_Close(ftp, nullptr);
    }
    if (c->reason != QRTClientReason_None) QRTClient_CloseAllPreservedConnections();
  }
  if (c->http != nullptr) {
    was_open = true;
    c->data_stream = nullptr;  // the connection's own stream
    if (c->protocol == ProtocolType_HTTPUpload || c->protocol == ProtocolType_HTTPSUpload)
      HTTPc_CloseStream(c->http);
    qrt_connection_lock();
    HTTPc *http = c->http;
    c->http = nullptr;
    qrt_connection_unlock();
    HTTPc_Close(http);
  }
  if (was_open) iQRTUpgrade_ConnectionClosed();
  c->login_valid = 0;
  c->login_anonymous = 0;
  c->site_answers = fwsdk::SiteAnswers{};
  c->protocol = -1;
  iQRTClient_ResetAttemptState(c);
  iQRTClient_CloseStreams(c);
  if (c->record.state < QRTClientState_Finish) qrt_drop_empty_working_file(c);
  Memory_Delete(c->buffer);
  c->buffer = nullptr;
  c->buffer_size = 0;
  c->buffer_pending = 0;
  iQRTClient_CloseInfoFile(c);
}

extern "C" {

FWSDK_API QRTClientIdleResult QRTClient_Idle(QRTClient *c) {
  if (c == nullptr) return QRTClientIdleResult_Nothing;
  if (c->record.state == QRTClientState_Done) return QRTClientIdleResult_Complete;
  int run = c->run_state;
  if (run == QRTClientRunState_ReviveServers) {
    irevive_dead_servers(c);
    return ichanged_result(c);
  }
  if (run == QRTClientRunState_StopRequested) return istopped(c);
  if (run != QRTClientRunState_Idle) iQRTClient_Disconnect(c, 0);
  int expected = c->run_state;
  if (!c->run_state.compare_exchange_strong(expected, QRTClientRunState_Stepping) ||
      expected == QRTClientRunState_StopRequested)
    return istopped(c);
  int result = istep(c, false);
  expected = QRTClientRunState_Stepping;
  if (!c->run_state.compare_exchange_strong(expected, QRTClientRunState_Idle) &&
      expected == QRTClientRunState_StopRequested)
    return istopped(c);
  if (result != QRTClientIdleResult_Nothing) {
    if (result == QRTClientIdleResult_Ended) iQRTClient_DialUpHangUpCheck();
    return result;
  }
  return ichanged_result(c);
}

FWSDK_API QRTClientIdleResult QRTClient_Poll(QRTClient *c) {
  if (c == nullptr) return QRTClientIdleResult_Nothing;
  if (c->record.state == QRTClientState_Done) return QRTClientIdleResult_Complete;
  if (c->run_state == QRTClientRunState_ReviveServers) return irevive_dead_servers(c);
  int expected = c->run_state;
  if (expected == QRTClientRunState_StopRequested ||
      !c->run_state.compare_exchange_strong(expected, QRTClientRunState_Stepping))
    return istopped(c);
  int result = istep(c, true);
  expected = QRTClientRunState_Stepping;
  if (!c->run_state.compare_exchange_strong(expected, QRTClientRunState_Idle) &&
      expected == QRTClientRunState_StopRequested) {
    c->run_state = QRTClientRunState_Idle;
    QRTClient_Stop(c);
  }
  return result;
}

FWSDK_API Err QRTClient_Stop(QRTClient *c) {
  if (c == nullptr) return Err_Parameter;
  int previous = c->run_state.exchange(QRTClientRunState_StopRequested);
  if (previous == QRTClientRunState_Stepping) {
    // A step runs (on another thread, or this one inside a callback): it
    // sees the request after the buffer it moves and disconnects itself;
    // a blocking HTTP wait is cut short meanwhile.
    qrt_connection_lock();
    if (c->http != nullptr) HTTPc_StoppingConnection(c->http);
    qrt_connection_unlock();
    return Err_None;
  }
  // No step runs. The stepping thread may start one at any moment, so the
  // connection is not touched here: that step (or QRTClient_Close) sees run
  // state 2 and disconnects with abort before doing anything else.
  return Err_None;
}

FWSDK_API Err QRTClient_StoppingConnection(QRTClient *c) {
  if (c == nullptr) return Err_Parameter;
  c->stopping = 1;
  qrt_connection_lock();
  if (c->http != nullptr) HTTPc_StoppingConnection(c->http);
  if (c->ftp != nullptr) FTPc_StoppingConnection(c->ftp);
  qrt_connection_unlock();
  return Err_None;
}

}  // extern "C"
