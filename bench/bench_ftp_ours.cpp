// Our side of bench_ftp: one session per download, as a transfer would
// open it: connect, anonymous login, binary type, a passive retrieve
// straight into a file stream, quit.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Stream.h>

#include <string>

#include "our_clients.h"
#include "transfer_bench.h"

namespace fwbench {

namespace {

constexpr uint32_t kPassive = 1;

std::string failed(const char *call, Err result, const ServerReply &reply) {
  return std::string(call) + " gave " + std::to_string(result) + " (reply " +
         std::to_string(reply.reply_code) + " " + reply.text + ")";
}

}  // namespace

std::string download_with_our_ftp(uint16_t port, const std::string &path,
                                  const std::string &output) {
  File *file = nullptr;
  if (File_Open(("/C|" + output).c_str(), FileOpenMode_Write, &file) != Err_None)
    return "cannot create " + output;
  Stream *destination = File_GetStream(file);

  ServerReply reply{};
  FTPc *session = nullptr;
  std::string failure;
  Err result = FTPc_Open(nullptr, "127.0.0.1", port, kPassive, &session, &reply);
  if (result != Err_None) {
    failure = failed("FTPc_Open", result, reply);
  } else if ((result = FTPc_Login(session, "anonymous", "bench@", &reply)) != Err_None) {
    failure = failed("FTPc_Login", result, reply);
  } else if ((result = FTPc_FileType(session, 'I', 'N', &reply)) != Err_None) {
    failure = failed("FTPc_FileType", result, reply);
  } else {
    uint64_t count = 0;
    result = FTPc_Retrieve64(session, path.c_str(), destination, &count, &reply);
    if (result != Err_None)
      failure = failed("FTPc_Retrieve64", result, reply);
    else if (count != kDownloadSize)
      failure = "FTPc_Retrieve64 moved " + std::to_string(count) + " bytes";
  }
  if (session != nullptr) {
    ServerReply quit{};
    result = FTPc_Close(session, &quit);
    if (result != Err_None && failure.empty()) failure = failed("FTPc_Close", result, quit);
  }
  Stream_Delete(destination);  // closes the file
  return failure;
}

}  // namespace fwbench
