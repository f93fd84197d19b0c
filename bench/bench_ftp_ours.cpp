// Our side of bench_ftp: one session per download, as a transfer opens it:
// connect, anonymous login, binary type, a passive retrieve straight into a
// file stream, quit.
#include <fwsdk/FTPc.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Stream.h>

#include <string>

#include "our_clients.h"
#include "transfer_bench.h"

namespace fwbench {

namespace {

constexpr uint32_t kPassive = 1;

}  // namespace

std::string download_with_our_ftp(uint16_t port, const std::string &path,
                                  const std::string &output) {
  Stream *destination = create_output_stream(output);
  if (destination == nullptr) return "cannot create " + output;

  ServerReply reply{};
  FTPc *session = nullptr;
  std::string failure;
  Err result = FTPc_Open(nullptr, "127.0.0.1", port, kPassive, &session, &reply);
  if (result != Err_None) {
    failure = call_failed("FTPc_Open", result, reply);
  } else if ((result = FTPc_Login(session, "anonymous", "bench@", &reply)) != Err_None) {
    failure = call_failed("FTPc_Login", result, reply);
  } else if ((result = FTPc_FileType(session, 'I', 'N', &reply)) != Err_None) {
    failure = call_failed("FTPc_FileType", result, reply);
  } else {
    uint64_t count = 0;
    result = FTPc_Retrieve64(session, path.c_str(), destination, &count, &reply);
    if (result != Err_None)
      failure = call_failed("FTPc_Retrieve64", result, reply);
    else if (count != kDownloadSize)
      failure = "FTPc_Retrieve64 counted " + std::to_string(count) + " bytes";
  }
  if (session != nullptr) {
    ServerReply quit{};
    result = FTPc_Close(session, &quit);
    if (result != Err_None && failure.empty()) failure = call_failed("FTPc_Close", result, quit);
  }
  Stream_Delete(destination);  // closes the file
  return failure;
}

}  // namespace fwbench
