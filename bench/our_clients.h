// Downloads with our SDK's clients, each built only when the client's
// header is there (see CMakeLists.txt). Every call opens its own
// connection, fetches `path` from 127.0.0.1:port into the native file
// `output` (made anew) and closes again; the result is an empty text, or
// what failed.
#pragma once

#include <cstdint>
#include <string>

namespace fwbench {

std::string download_with_our_ftp(uint16_t port, const std::string &path,
                                  const std::string &output);
std::string download_with_our_http(uint16_t port, const std::string &path,
                                   const std::string &output);

}  // namespace fwbench
