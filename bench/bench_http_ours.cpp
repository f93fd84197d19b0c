// Our side of bench_http: one connection per download: open, GET, the body
// pumped from the connection stream into a file stream (as many bytes as
// the response announced, or to the end without a length), close.
#include <fwsdk/HTTPc.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Stream.h>

#include <string>

#include "our_clients.h"
#include "transfer_bench.h"

namespace fwbench {

std::string download_with_our_http(uint16_t port, const std::string &path,
                                   const std::string &output) {
  Stream *destination = create_output_stream(output);
  if (destination == nullptr) return "cannot create " + output;

  ServerReply reply{};
  HTTPc *connection = nullptr;
  Stream *body = nullptr;
  std::string failure;
  Err result = HTTPc_Open(nullptr, "127.0.0.1", port, nullptr, nullptr, nullptr, &connection);
  if (result != Err_None) {
    failure = call_failed("HTTPc_Open", result, reply);
  } else if ((result = HTTPc_Get(connection, path.c_str(), &reply, &body)) != Err_None ||
             reply.reply_code != 200) {
    failure = call_failed("HTTPc_Get", result, reply);
  } else {
    int64_t length = HTTPc_GetContentLength(connection);
    // The body stream belongs to the connection; the pipe only borrows it.
    Pipe pipe = {body, destination};
    uint64_t count = 0;
    result = Pipe_Pump64(&pipe, length < 0 ? UINT64_MAX : static_cast<uint64_t>(length), &count);
    if (result != Err_None)
      failure = "Pipe_Pump64 gave " + std::to_string(result) + " after " + std::to_string(count) +
                " bytes";
    else if (count != kDownloadSize)
      failure = "Pipe_Pump64 moved " + std::to_string(count) + " bytes";
  }
  if (connection != nullptr) {
    result = HTTPc_Close(connection);
    if (result != Err_None && failure.empty())
      failure = "HTTPc_Close gave " + std::to_string(result);
  }
  Stream_Delete(destination);  // closes the file
  return failure;
}

}  // namespace fwbench
