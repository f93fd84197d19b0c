// Fuzz target: what an FTP server sends besides its replies' codes. A
// listing is stored as the FTP client stores it and read back line by line
// in each listing mode; every line must fit the caller's buffer and hold no
// line end. Reply texts go through the PWD, SIZE and MDTM readers, and a
// PASV reply through the passive set-up of a session whose control channel
// receives it.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Telnet.h>
#include <fwsdk/Time.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_peer.h"
#include "fuzz/fuzz_target.h"
#include "net/ftp_internal.h"

namespace {

void read_listing(const fwfuzz::Input &input, DirectoryListMode mode) {
  char native[] = "/tmp/fwsdk-listing-XXXXXX";
  const int fd = ::mkstemp(native);
  if (fd < 0) return;
  const bool stored =
      ::write(fd, input.rest(), input.rest_size()) == static_cast<ssize_t>(input.rest_size());
  ::close(fd);
  const std::string path = std::string("/C|") + native;
  if (!stored) {
    ::unlink(native);
    return;
  }
  DirectoryList *list = nullptr;
  if (Directory_StartFileList("/C|/listed/folder", path.c_str(), 1, mode, &list) != Err_None) {
    ::unlink(native);
    return;
  }
  char line[OS_TEXT_BUFFER_SIZE];
  for (int lines = 0; lines < 100000; ++lines) {
    Err result = Directory_IterateList(list, line);
    if (result == Err_Ended) break;
    FUZZ_CHECK(std::strlen(line) < sizeof line);
    FUZZ_CHECK(std::strchr(line, '\n') == nullptr);
  }
  Directory_EndList(list);
}

void read_reply_texts(const std::string &text) {
  char folder[1024];
  if (fwsdk::ftp_parse_directory(text.c_str(), folder) == Err_None)
    FUZZ_CHECK(std::strlen(folder) < sizeof folder);
  uint64_t size = 0;
  fwsdk::ftp_parse_size(text.c_str(), &size);
  Time modified{};
  if (fwsdk::ftp_parse_mod_time(text.c_str(), &modified) == Err_None) {
    char shown[OS_TEXT_BUFFER_SIZE];
    Time_ToString(&modified, shown);
  }
}

// A session record with only a control channel, as the passive set-up
// needs it.
void read_passive_reply(const fwfuzz::Input &input) {
  fwfuzz::ScriptedPeer peer(input.rest(), input.rest_size());
  if (peer.sock() == nullptr) return;
  FTPc session{};
  session.control_sock = peer.sock();
  session.control = Sock_GetStream(peer.sock());
  session.telnet = Telnet_Open(session.control, 0);
  if (session.telnet == nullptr) return;
  peer.release();
  session.data_port = -1;
  ServerReply reply{};
  if (fwsdk::ftp_passive_setup(&session, &reply) == Err_None)
    FUZZ_CHECK(session.data_port > 0 && session.data_port <= 65535);
  Memory_Delete(session.message);
  Telnet_Close(session.telnet);
}

}  // namespace

FUZZ_TARGET(ftp_listing) {
  const fwfuzz::Input input{data, size};
  switch (input.choice(5)) {
    case 0:
      read_listing(input, DirectoryListMode_Name);
      break;
    case 1:
      read_listing(input, DirectoryListMode_Path);
      break;
    case 2:
      read_listing(input, DirectoryListMode_Long);
      break;
    case 3: {
      std::string text = input.text();
      if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
      read_reply_texts(text);
      break;
    }
    default:
      read_passive_reply(input);
      break;
  }
  return 0;
}
