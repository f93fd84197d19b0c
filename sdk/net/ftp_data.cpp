// FTP data connections and transfers: passive and active set-up with the
// fallback from one to the other, opening a data connection for a transfer
// command, starting and pumping retrieves and stores (with restart),
// waiting for and aborting the end of a transfer, the restart probe and the
// range digest.
#include <fwsdk/Base64.h>
#include <fwsdk/Error.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "net/ftp_internal.h"

namespace {

// Guards every session's pumped_data: set and cleared by the thread that
// pumps, read by FTPc_CloseSocket from any thread.
std::mutex g_pumped_data_lock;

using Clock = std::chrono::steady_clock;

constexpr StreamType kFileStreamType = FWSDK_TAG('f', 'i', 'l', 'e');
constexpr uint64_t kToTheEnd = UINT64_MAX;
// Connections from another address than the server's that an active-mode
// listener turns away before it gives up.
constexpr int kForeignConnectionLimit = 8;

// The four bytes of an address in network order.
void iData_AddressBytes(uint32_t address, unsigned bytes[4]) {
  unsigned char raw[4];
  std::memcpy(raw, &address, sizeof raw);
  for (int i = 0; i < 4; ++i) bytes[i] = raw[i];
}

// Six comma-separated numbers after the '(' at text: how many were read
// (each value capped above 255 so none overflows).
int iData_ReadNumbers(const char *text, unsigned values[6]) {
  const char *p = text + 1;
  int count = 0;
  while (count < 6) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!Char_IsDigit(static_cast<unsigned char>(*p))) break;
    unsigned value = 0;
    while (Char_IsDigit(static_cast<unsigned char>(*p))) {
      value = std::min(value * 10 + static_cast<unsigned>(*p - '0'), 1000u);
      ++p;
    }
    values[count++] = value;
    if (count < 6 && *p++ != ',') break;
  }
  return count;
}

// Deletes the prepared data socket: the active-mode listener, or the
// passive connection not yet used.
void iData_DeleteListener(FTPc *session) {
  if (session->data_listener != nullptr) Sock_Delete(session->data_listener);
  session->data_listener = nullptr;
  if (session->passive_data != nullptr) Sock_Delete(session->passive_data);
  session->passive_data = nullptr;
}

// PORT with a fresh listener bound to any free port.
Err iData_ActiveSetup(FTPc *session, ServerReply *reply) {
  iData_DeleteListener(session);
  Sock *listener = nullptr;
  Err result = Sock_NewCreate(&listener);
  if (result != Err_None) return result;
  uint16_t port = 0;
  result = Sock_Bind(listener, nullptr, 0);
  if (result == Err_None) result = Sock_GetSockName(listener, nullptr, &port);
  // Listening before PORT goes out: servers may connect as soon as they
  // have read it, before the transfer command.
  const bool through_socks = Sock_IsSOCKS(session->control_sock) != 0;
  if (result == Err_None) result = Sock_SetupListen(listener, ntohs(port), through_socks ? 1 : 0);
  // Through SOCKS the server connects to where the proxy listens for us,
  // which its BIND reply named, not to our own socket.
  uint32_t address = session->local_address;
  if (result == Err_None && through_socks) result = Sock_GetPeerName(listener, &address, &port);
  if (result == Err_None) {
    const unsigned number = ntohs(port);
    unsigned bytes[4];
    iData_AddressBytes(address, bytes);
    char argument[64];
    std::snprintf(argument, sizeof argument, "%u,%u,%u,%u,%u,%u", bytes[0], bytes[1], bytes[2],
                  bytes[3], number / 256, number % 256);
    result = fwsdk::ftp_command(session, "PORT", argument, reply);
    if (result == Err_None && !fwsdk::ftp_is_class(reply, '2')) result = Err_Invalid;
    session->data_port = static_cast<int>(number);
  }
  if (result != Err_None) {
    Sock_Delete(listener);
    return result;
  }
  session->data_listener = listener;
  return Err_None;
}

// PASV, then the data connection to the address it named, at once: before
// REST and the transfer command, as common clients do, so that a server
// which holds its reply to REST until the data connection exists answers
// in order. A failed connection leaves no command behind whose reply would
// be read as the next command's.
Err iData_PassiveSetup(FTPc *session, ServerReply *reply) {
  iData_DeleteListener(session);
  Err result = fwsdk::ftp_passive_setup(session, reply);
  if (result != Err_None) return result;
  unsigned bytes[4];
  iData_AddressBytes(session->passive_address, bytes);
  char dotted[32];
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return Sock_OpenConnectBuffer(0, dotted, session->data_port, &session->passive_data);
}

// Passive mode first when the session asks for it; a set-up that gives 4
// falls back to the other mode once, which then stays the session's.
Err iData_Prepare(FTPc *session, ServerReply *reply) {
  if ((session->flags & FTPc_FlagPassive) != 0) {
    Err result = iData_PassiveSetup(session, reply);
    if (result != Err_Invalid) return result;
    session->flags &= ~static_cast<uint32_t>(FTPc_FlagPassive);
    return iData_ActiveSetup(session, reply);
  }
  Err result = iData_ActiveSetup(session, reply);
  if (result != Err_Invalid) return result;
  session->flags |= FTPc_FlagPassive;
  return iData_PassiveSetup(session, reply);
}

// Accepts the server's data connection; a connection from any other
// address is turned away. Through SOCKS the proxy vouches for the peer.
Err iData_Accept(FTPc *session, Sock **out) {
  const bool check_peer = !Sock_IsSOCKS(session->control_sock);
  uint32_t server = 0;
  if (check_peer) {
    Err result = Sock_GetPeerName(session->control_sock, &server, nullptr);
    if (result != Err_None) return result;
  }
  for (int tries = 0; tries < kForeignConnectionLimit; ++tries) {
    Sock *data = nullptr;
    Err result = Sock_AcceptBuffer(session->data_listener, 0, &data);
    if (result != Err_None) return result;
    uint32_t from = 0;
    if (!check_peer || (Sock_GetPeerName(data, &from, nullptr) == Err_None && from == server)) {
      *out = data;
      return Err_None;
    }
    Error("FTPc: refused a data connection that did not come from the server");
    Sock_Delete(data);
  }
  return Err_NoAccess;
}

// Sends the command over the data connection the passive set-up opened.
Err iData_OpenPassive(FTPc *session, const char *verb, const char *argument, Sock **out,
                      ServerReply *reply) {
  Sock *data = session->passive_data;
  session->passive_data = nullptr;
  if (data == nullptr) return Err_Fail;
  auto sent = Clock::now();
  Err result = fwsdk::ftp_send(session, verb, argument);
  if (result == Err_None) result = fwsdk::ftp_wait_reply(session, sent, reply);
  if (result == Err_None && !fwsdk::ftp_is_class(reply, '1'))
    result = reply->reply_code == 550 || reply->reply_code == 553 ? Err_NotFound : Err_Invalid;
  if (result != Err_None) {
    Sock_Delete(data);
    return result;
  }
  *out = data;
  return Err_None;
}

Err iData_OpenActive(FTPc *session, const char *verb, const char *argument, Sock **out,
                     ServerReply *reply) {
  if (session->data_listener == nullptr) return Err_Fail;
  auto sent = Clock::now();
  Err result = fwsdk::ftp_send(session, verb, argument);
  if (result == Err_None) result = fwsdk::ftp_wait_reply(session, sent, reply);
  if (result == Err_None && !fwsdk::ftp_is_class(reply, '1'))
    result = reply->reply_code == 550 || reply->reply_code == 553 ? Err_NoAccess : Err_Invalid;
  if (result == Err_None) result = iData_Accept(session, out);
  iData_DeleteListener(session);
  return result;
}

// Sends the transfer command over the data connection prepared before.
Err iData_Open(FTPc *session, const char *verb, const char *argument, Stream **data,
               ServerReply *reply) {
  Sock *sock = nullptr;
  Err result = (session->flags & FTPc_FlagPassive) != 0
                   ? iData_OpenPassive(session, verb, argument, &sock, reply)
                   : iData_OpenActive(session, verb, argument, &sock, reply);
  if (result != Err_None) return result;
  session->flags |= FTPc_FlagTransfer;
  Sock_SetAsync(sock, 1);
  Sock_SetKeepAlive(sock, 1);  // asked for; the socket layer does nothing with it
  *data = Sock_GetStream(sock);
  return Err_None;
}

// What a transfer start does before its command.
enum class Restart { None, Retrieve, Store };

Err iTransfer_Rest(FTPc *session, uint64_t offset, ServerReply *reply) {
  char argument[32];
  std::snprintf(argument, sizeof argument, "%" PRIu64, offset);
  Err result = fwsdk::ftp_command(session, "REST", argument, reply);
  if (result != Err_None) return result;
  return fwsdk::ftp_is_class(reply, '3') ? Err_None : Err_Unsupported;
}

// Prepares the data connection, restarts at *offset when asked, sends the
// command and opens the data connection. A started transfer holds the
// session until its end reply is read (ftp_transfer_ended).
Err iTransfer_Start(FTPc *session, const char *verb, const char *argument, Restart restart,
                    uint64_t *offset, Stream **data, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  if (data == nullptr || (restart != Restart::None && offset == nullptr)) return Err_Parameter;
  *data = nullptr;
  fwsdk::FtpSessionLock lock(session);
  // A second transfer would read the first one's end reply as its own.
  if ((session->flags & FTPc_FlagTransfer) != 0) return Err_Inited;
  Err result = iData_Prepare(session, reply);
  if (result != Err_None) return result;
  if (restart != Restart::None) {
    result = iTransfer_Rest(session, *offset, reply);
    const bool from_start =
        result == Err_Invalid || (restart == Restart::Retrieve && result == Err_Unsupported);
    if (from_start) {
      *offset = 0;
      result = Err_None;
    }
    if (result != Err_None) {
      iData_DeleteListener(session);
      return result;
    }
  }
  result = iData_Open(session, verb, argument, data, reply);
  if (result != Err_None) return result;
  Mutex_Enter(session->mutex);
  session->transfer_hold = true;
  return Err_None;
}

// The number after the last '(' of a 1xx reply ("(4096 bytes)"); -1 when
// there is none or it is 0.
int64_t iTransfer_Size(const char *text) {
  const char *open = std::strrchr(text, '(');
  if (open == nullptr || !Char_IsDigit(static_cast<unsigned char>(open[1]))) return -1;
  uint64_t value = 0;
  for (const char *p = open + 1; Char_IsDigit(static_cast<unsigned char>(*p)); ++p) {
    if (value > (static_cast<uint64_t>(INT64_MAX) - 9) / 10) return -1;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return value == 0 ? -1 : static_cast<int64_t>(value);
}

// Waits for the end reply of a whole transfer, bounded like every reply.
Err iTransfer_WaitEnd(FTPc *session, ServerReply *reply) {
  return FTPc_EndTransferSync(session, static_cast<uint32_t>(fwsdk::kFtpReplyWaitSeconds) * 1000,
                              reply);
}

// Pumps a started transfer (count bytes or to the end), closes the data
// connection and waits for the end reply: the end reply's error first,
// then the pump's.
Err iTransfer_Pump(FTPc *session, Stream *data, Stream *source, Stream *destination, uint64_t count,
                   uint64_t *moved, ServerReply *reply) {
  session->pump.source = source;
  session->pump.destination = destination;
  {
    std::lock_guard<std::mutex> hold(g_pumped_data_lock);
    session->pumped_data = Sock_FromStream(data);
  }
  Err pumped = Pipe_Pump64(&session->pump, count, moved);
  {
    std::lock_guard<std::mutex> hold(g_pumped_data_lock);
    session->pumped_data = nullptr;
  }
  session->pump.source = nullptr;
  session->pump.destination = nullptr;
  Sock_Shutdown(Sock_FromStream(data), Sock_ShutdownBoth);
  Stream_Delete(data);
  Err ended = iTransfer_WaitEnd(session, reply);
  return ended != Err_None ? ended : pumped;
}

// Puts the file under a stream back to its start; emptied as well for a
// download that starts over, so no tail of the old file stays behind.
void iTransfer_Rewind(Stream *stream, bool empty) {
  auto *file = reinterpret_cast<File *>(Stream_FindType(stream, kFileStreamType));
  if (file == nullptr) return;
  File_Seek64(file, SeekMode_Begin, 0);
  if (empty) File_Truncate(file);
}

Err iTransfer_Retrieve(FTPc *session, const char *path, Stream *destination, uint64_t offset,
                       bool restart, uint64_t *count, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  uint64_t moved = 0;
  if (count != nullptr) *count = 0;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  Stream *data = nullptr;
  uint64_t at = offset;
  Err result = iTransfer_Start(session, "RETR", path, restart ? Restart::Retrieve : Restart::None,
                               &at, &data, out);
  if (result != Err_None) return result;
  const int64_t size = iTransfer_Size(out.get()->text);
  if (restart && offset != 0 && at == 0) iTransfer_Rewind(destination, true);
  // Read to the end of the data connection: the announced size is not the
  // length of an ASCII-mode transfer or of a file still growing.
  result = iTransfer_Pump(session, data, data, destination, kToTheEnd, &moved, out);
  if (count != nullptr) *count = moved;
  // Servers announce the whole file or the part after the offset: either
  // way a binary transfer that ends before offset + bytes read reach the
  // announced size was cut short.
  if (result == Err_None && size > 0 && !session->ascii &&
      at + moved < static_cast<uint64_t>(size)) {
    Error("FTPc: the data connection ended after %" PRIu64 " of %" PRId64 " bytes", at + moved,
          size);
    result = Err_Ended;
  }
  return result;
}

Err iTransfer_Store(FTPc *session, const char *verb, const char *path, Stream *source,
                    uint64_t offset, bool restart, uint64_t count, uint64_t *done,
                    ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  uint64_t moved = 0;
  if (done != nullptr) *done = 0;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  Stream *data = nullptr;
  uint64_t at = offset;
  Err result = iTransfer_Start(session, verb, path, restart ? Restart::Store : Restart::None, &at,
                               &data, out);
  if (result != Err_None) return result;
  if (restart && offset != 0 && at == 0) {
    // Sent from the start after all: the bytes before the offset go too.
    iTransfer_Rewind(source, false);
    if (count != kToTheEnd) count = count > kToTheEnd - offset ? kToTheEnd : count + offset;
  }
  result = iTransfer_Pump(session, data, source, data, count, &moved, out);
  if (done != nullptr) *done = moved;
  return result;
}

uint64_t iTransfer_Count64(uint32_t count) { return count == UINT32_MAX ? kToTheEnd : count; }

Err iEnd_Read(FTPc *session, ServerReply *reply) {
  Err result = fwsdk::ftp_reply(session, reply);
  fwsdk::ftp_transfer_ended(session);
  if (result == Err_Timeout) {
    // Later commands on this connection fail at once instead of reading
    // the late reply as theirs.
    Sock_Close(session->control_sock);
    return result;
  }
  if (result != Err_None) return result;
  return fwsdk::ftp_is_class(reply, '2') ? Err_None : Err_Invalid;
}

}  // namespace

namespace fwsdk {

Err ftp_start_transfer(FTPc *session, const char *verb, const char *argument, Stream **data,
                       ServerReply *reply) {
  return iTransfer_Start(session, verb, argument, Restart::None, nullptr, data, reply);
}

Err ftp_finish_transfer(FTPc *session, Stream *data, Stream *source, Stream *destination,
                        uint64_t count, uint64_t *moved, ServerReply *reply) {
  return iTransfer_Pump(session, data, source, destination, count, moved, reply);
}

Err ftp_passive_setup(FTPc *session, ServerReply *reply) {
  Err result = ftp_command(session, "PASV", nullptr, reply);
  if (result != Err_None) return result;
  if (!ftp_is_class(reply, '2')) return Err_Unsupported;
  const char *open = std::strrchr(reply->text, '(');
  if (open == nullptr) return Err_Syntax;
  unsigned values[6];
  if (iData_ReadNumbers(open, values) < 6) return Err_Syntax;
  for (unsigned value : values)
    if (value > 255) return Err_Invalid;
  const int port = static_cast<int>(values[4] * 256 + values[5]);
  if (port == 0) return Err_Invalid;
  unsigned char raw[4] = {
      static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]),
      static_cast<unsigned char>(values[2]), static_cast<unsigned char>(values[3])};
  uint32_t address = 0;
  std::memcpy(&address, raw, sizeof address);
  // The data connection goes to the server the control connection reaches;
  // an address the reply names besides it (a private address behind a
  // router, or a third host) is not connected to.
  uint32_t server = 0;
  if (Sock_GetPeerName(session->control_sock, &server, nullptr) == Err_None &&
      server != 0xFFFFFFFFu && server != address)
    address = server;
  session->passive_address = address;
  session->data_port = port;
  return Err_None;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err FTPc_StartRetrieve64(FTPc *session, const char *path, int64_t *size, Stream **data,
                                   ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  Err result = iTransfer_Start(session, "RETR", path, Restart::None, nullptr, data, out);
  if (size != nullptr) *size = result == Err_None ? iTransfer_Size(out.get()->text) : -1;
  return result;
}

FWSDK_API Err FTPc_StartRetrieve(FTPc *session, const char *path, uint32_t *size, Stream **data,
                                 ServerReply *reply) {
  int64_t whole = -1;
  Err result = FTPc_StartRetrieve64(session, path, &whole, data, reply);
  if (size != nullptr) *size = static_cast<uint32_t>(whole);
  return result;
}

FWSDK_API Err FTPc_StartRetrieveRestart64(FTPc *session, const char *path, uint64_t *offset,
                                          int64_t *size, Stream **data, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  Err result = iTransfer_Start(session, "RETR", path, Restart::Retrieve, offset, data, out);
  if (size != nullptr) *size = result == Err_None ? iTransfer_Size(out.get()->text) : -1;
  return result;
}

FWSDK_API Err FTPc_StartRetrieveRestart(FTPc *session, const char *path, uint32_t *offset,
                                        uint32_t *size, Stream **data, ServerReply *reply) {
  if (offset == nullptr) return Err_Parameter;
  uint64_t at = *offset;
  int64_t whole = -1;
  Err result = FTPc_StartRetrieveRestart64(session, path, &at, &whole, data, reply);
  *offset = static_cast<uint32_t>(at);
  if (size != nullptr) *size = static_cast<uint32_t>(whole);
  return result;
}

FWSDK_API Err FTPc_StartStore(FTPc *session, const char *path, Stream **data, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iTransfer_Start(session, "STOR", path, Restart::None, nullptr, data, out);
}

FWSDK_API Err FTPc_StartStoreUnique(FTPc *session, const char *name, Stream **data,
                                    ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iTransfer_Start(session, "STOU", name, Restart::None, nullptr, data, out);
}

FWSDK_API Err FTPc_StartStoreRestart64(FTPc *session, const char *path, uint64_t *offset,
                                       Stream **data, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iTransfer_Start(session, "STOR", path, Restart::Store, offset, data, out);
}

FWSDK_API Err FTPc_StartStoreRestart(FTPc *session, const char *path, uint32_t *offset,
                                     Stream **data, ServerReply *reply) {
  if (offset == nullptr) return Err_Parameter;
  uint64_t at = *offset;
  Err result = FTPc_StartStoreRestart64(session, path, &at, data, reply);
  *offset = static_cast<uint32_t>(at);
  return result;
}

FWSDK_API Err FTPc_Retrieve64(FTPc *session, const char *path, Stream *destination, uint64_t *count,
                              ServerReply *reply) {
  return iTransfer_Retrieve(session, path, destination, 0, false, count, reply);
}

FWSDK_API Err FTPc_RetrieveRestart64(FTPc *session, const char *path, Stream *destination,
                                     uint64_t offset, uint64_t *count, ServerReply *reply) {
  return iTransfer_Retrieve(session, path, destination, offset, true, count, reply);
}

FWSDK_API Err FTPc_Store64(FTPc *session, const char *path, Stream *source, uint64_t count,
                           uint64_t *done, ServerReply *reply) {
  return iTransfer_Store(session, "STOR", path, source, 0, false, count, done, reply);
}

FWSDK_API Err FTPc_StoreUnique64(FTPc *session, const char *name, Stream *source, uint64_t count,
                                 uint64_t *done, ServerReply *reply) {
  return iTransfer_Store(session, "STOU", name, source, 0, false, count, done, reply);
}

FWSDK_API Err FTPc_StoreRestart64(FTPc *session, const char *path, Stream *source, uint64_t offset,
                                  uint64_t count, uint64_t *done, ServerReply *reply) {
  return iTransfer_Store(session, "STOR", path, source, offset, true, count, done, reply);
}

FWSDK_API Err FTPc_Retrieve(FTPc *session, const char *path, Stream *destination, uint32_t *count,
                            ServerReply *reply) {
  uint64_t moved = 0;
  Err result = FTPc_Retrieve64(session, path, destination, &moved, reply);
  if (count != nullptr) *count = static_cast<uint32_t>(moved);
  return result;
}

FWSDK_API Err FTPc_RetrieveRestart(FTPc *session, const char *path, Stream *destination,
                                   uint32_t offset, uint32_t *count, ServerReply *reply) {
  uint64_t moved = 0;
  Err result = FTPc_RetrieveRestart64(session, path, destination, offset, &moved, reply);
  if (count != nullptr) *count = static_cast<uint32_t>(moved);
  return result;
}

FWSDK_API Err FTPc_Store(FTPc *session, const char *path, Stream *source, uint32_t count,
                         uint32_t *done, ServerReply *reply) {
  uint64_t moved = 0;
  Err result = FTPc_Store64(session, path, source, iTransfer_Count64(count), &moved, reply);
  if (done != nullptr) *done = static_cast<uint32_t>(moved);
  return result;
}

FWSDK_API Err FTPc_StoreUnique(FTPc *session, const char *name, Stream *source, uint32_t count,
                               uint32_t *done, ServerReply *reply) {
  uint64_t moved = 0;
  Err result = FTPc_StoreUnique64(session, name, source, iTransfer_Count64(count), &moved, reply);
  if (done != nullptr) *done = static_cast<uint32_t>(moved);
  return result;
}

FWSDK_API Err FTPc_StoreRestart(FTPc *session, const char *path, Stream *source, uint32_t offset,
                                uint32_t count, uint32_t *done, ServerReply *reply) {
  uint64_t moved = 0;
  Err result =
      FTPc_StoreRestart64(session, path, source, offset, iTransfer_Count64(count), &moved, reply);
  if (done != nullptr) *done = static_cast<uint32_t>(moved);
  return result;
}

FWSDK_API Err FTPc_EndTransfer(FTPc *session, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  if (!Sock_IsValid(session->control_sock)) return FTPC_ERR_CONTROL_CLOSED;
  if (Sock_ReadAvail(session->control_sock) == 0) {
    // Nothing buffered: still running, unless the connection has ended or
    // failed, which the reply read then reports.
    Err ready = Sock_SelectRead(session->control_sock, Time{0, 0});
    if (ready == Err_Timeout) return Err_Block;
    if (ready == Err_Cancel) return FTPC_ERR_CONTROL_CLOSED;
  }
  return iEnd_Read(session, out);
}

FWSDK_API Err FTPc_EndTransferSync(FTPc *session, uint32_t milliseconds, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    Err result = FTPc_EndTransfer(session, reply);
    if (result != Err_Block) return result;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Err_Timeout;
    // Sleep in the socket's wait until the reply comes or time is up.
    uint64_t slice =
        std::min<uint64_t>(static_cast<uint64_t>(left.count()), SOCK_DEFAULT_TIMEOUT_MS);
    Sock_SelectRead(session->control_sock,
                    Time{static_cast<uint32_t>(slice / 1000), static_cast<uint32_t>(slice % 1000)});
  }
}

FWSDK_API Err FTPc_CloseSocket(FTPc *session) {
  if (session == nullptr) return Err_Parameter;
  {
    // A whole transfer blocked on its data connection (a listing the server
    // stopped sending) ends as well; the lock keeps the socket from being
    // deleted while it is closed.
    std::lock_guard<std::mutex> hold(g_pumped_data_lock);
    if (session->pumped_data != nullptr) Sock_Close(session->pumped_data);
  }
  return Sock_Close(session->control_sock);
}

namespace {

// How long an abort waits for each of its replies. A server that keeps a
// data connection open to the end of its own time-out answers late; the
// caller is ending the transfer anyway, so the wait is bounded.
constexpr uint32_t kAbortReplyWaitMs = 1500;

Err iAbort_Reply(FTPc *session, ServerReply *reply) {
  if (Sock_ReadAvail(session->control_sock) == 0) {
    Err ready = Sock_SelectRead(session->control_sock,
                                Time{kAbortReplyWaitMs / 1000, kAbortReplyWaitMs % 1000});
    if (ready != Err_None) return ready;
  }
  return fwsdk::ftp_reply(session, reply);
}

}  // namespace

FWSDK_API Err FTPc_AbortTransfer(FTPc *session, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  // Telnet interrupt process and synch: IAC IP IAC urgent, then DM.
  static const unsigned char kInterrupt[3] = {255, 244, 255};
  static const unsigned char kDataMark[1] = {242};
  Sock_OutOfBand(session->control_sock);
  Err result = Stream_WriteSync(session->control, sizeof kInterrupt, kInterrupt, nullptr);
  if (result == Err_None)
    result = Stream_WriteSync(session->control, sizeof kDataMark, kDataMark, nullptr);
  if (result == Err_None) result = fwsdk::ftp_send(session, "ABOR", nullptr);
  if (result == Err_None) result = iAbort_Reply(session, out);
  if (result == Err_None && out.get()->reply_code == 426) result = iAbort_Reply(session, out);
  fwsdk::ftp_transfer_ended(session);
  return result;
}

FWSDK_API Err FTPc_RestartSupported(FTPc *session, int *supported) {
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpSessionLock lock(session);
  Err result = Err_None;
  if (!session->restart_probed) {
    ServerReply reply{};
    result = fwsdk::ftp_command(session, "REST", "100", &reply);
    if (result == Err_None) {
      session->restart_probed = 1;
      session->restart_supported = fwsdk::ftp_is_class(&reply, '3') ? 1 : 0;
      // Takes the offset back, so the next transfer starts at 0.
      if (session->restart_supported) result = fwsdk::ftp_command(session, "REST", "0", &reply);
    }
  }
  if (supported != nullptr) *supported = session->restart_supported;
  return result;
}

FWSDK_API Err FTPc_RetrieveDigest64(FTPc *session, const char *algorithm, uint64_t offset,
                                    uint64_t length, const char *path, uint32_t *digest_length,
                                    void *digest, ServerReply *reply) {
  if (session == nullptr || algorithm == nullptr || path == nullptr || digest_length == nullptr ||
      digest == nullptr)
    return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  uint64_t ignored = 0;
  FTPc_FileSize64(session, path, &ignored, out);
  std::string argument = std::string("RTCK ") + algorithm + " " + std::to_string(offset) + " " +
                         std::to_string(length) + " " + path;
  Err result = fwsdk::ftp_command_wait(session, "SITE", argument.c_str(), out);
  if (result != Err_None) return result;
  if (!fwsdk::ftp_is_class(out, '2')) return Err_Unsupported;
  // A reply text of at most 1,023 characters decodes to fewer bytes than
  // the digest buffer holds.
  const char *text = out.get()->text;
  *digest_length = static_cast<uint32_t>(Base16_ToData(std::strlen(text), text, digest));
  return Err_None;
}

FWSDK_API Err FTPc_RetrieveDigest(FTPc *session, const char *algorithm, uint32_t offset,
                                  uint32_t length, const char *path, uint32_t *digest_length,
                                  void *digest, ServerReply *reply) {
  return FTPc_RetrieveDigest64(session, algorithm, offset, length, path, digest_length, digest,
                               reply);
}

}  // extern "C"
