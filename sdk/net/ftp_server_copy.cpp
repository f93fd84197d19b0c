// Copies from one FTP server to another: the source listens (PASV), the
// target connects to it (PORT), STOR on the target and RETR on the source,
// then both end replies. The two sessions are not held: the caller drives
// both from one thread.
#include <fwsdk/FTPc.h>

#include <cstdio>
#include <cstring>

#include "net/ftp_internal.h"

namespace {

bool iCopy_Transferring(const FTPc *session) { return (session->flags & FTPc_FlagTransfer) != 0; }

}  // namespace

extern "C" {

FWSDK_API Err FTPc_StartMoveServerFile(FTPc *source, FTPc *target, const char *source_path,
                                       const char *target_path, ServerReply *reply) {
  if (source == nullptr || target == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  Err result = fwsdk::ftp_passive_setup(source, out);
  if (result != Err_None) return result;
  unsigned char bytes[4];
  std::memcpy(bytes, &source->passive_address, sizeof bytes);
  char argument[64];
  std::snprintf(argument, sizeof argument, "%u,%u,%u,%u,%d,%d", bytes[0], bytes[1], bytes[2],
                bytes[3], source->data_port / 256, source->data_port % 256);
  result = fwsdk::ftp_command(target, "PORT", argument, out);
  if (result != Err_None) return result;
  if (!fwsdk::ftp_is_class(out, '2')) return Err_Invalid;
  // The target is told to store before the source starts sending: a target
  // that connects at PORT would otherwise get data before its STOR, and a
  // source that answers RETR only once connected would wait for a target
  // that has no STOR yet.
  result = fwsdk::ftp_command_wait(target, "STOR", target_path, out);
  if (result != Err_None) return result;
  target->flags |= FTPc_FlagTransfer;
  result = fwsdk::ftp_command_wait(source, "RETR", source_path, out);
  if (result != Err_None) {
    ServerReply aborted{};
    FTPc_AbortTransfer(target, &aborted);
    return result;
  }
  source->flags |= FTPc_FlagTransfer;
  return Err_None;
}

FWSDK_API Err FTPc_EndMoveServerFile(FTPc *source, FTPc *target, ServerReply *reply) {
  if (source == nullptr || target == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  Err source_result = iCopy_Transferring(source) ? FTPc_EndTransfer(source, out) : Err_None;
  Err failed = source_result;
  if (source_result == Err_None || source_result == Err_Block) {
    if (!iCopy_Transferring(target)) return source_result;
    Err target_result = FTPc_EndTransfer(target, out);
    if (target_result == Err_None || target_result == Err_Block)
      return source_result == Err_Block || target_result == Err_Block ? Err_Block : target_result;
    failed = target_result;
  }
  // One side failed: a target still waiting for data is aborted.
  if (iCopy_Transferring(target)) {
    ServerReply ended{};
    if (FTPc_EndTransfer(target, &ended) == Err_Block) FTPc_AbortTransfer(target, &ended);
  }
  return failed;
}

FWSDK_API Err FTPc_CancelMoveServerFile(FTPc *source, FTPc *target, ServerReply *reply) {
  if (source == nullptr || target == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  Err source_result = iCopy_Transferring(source) ? FTPc_AbortTransfer(source, out) : Err_None;
  Err target_result = iCopy_Transferring(target) ? FTPc_AbortTransfer(target, out) : Err_None;
  return source_result != Err_None ? source_result : target_result;
}

}  // extern "C"
