// The loopback limit of a download: the served file fetched with the
// least work a program can do, so that every client's rate can be given as
// a share of what the machine allows. A bare HTTP GET (or FTP RETR over a
// passive data connection) whose body is moved into the output file by a
// read/write loop with a 1 MiB buffer, or by splice through a pipe.
#pragma once

#include <cstdint>

#include "transfer_bench.h"

namespace fwbench {

// The read/write loop over an HTTP/1.0 GET of the served file.
Contender http_read_write_limit(const WorkFolder &work, uint16_t port);
// The same body moved by splice (socket to pipe to file), no copy through
// user space.
Contender http_splice_limit(const WorkFolder &work, uint16_t port);
// The read/write loop over the data connection of an anonymous FTP RETR
// ("ftp" / a mail address as password, binary type, passive mode).
Contender ftp_read_write_limit(const WorkFolder &work, uint16_t port);

}  // namespace fwbench
