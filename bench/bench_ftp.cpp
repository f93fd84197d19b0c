// A 1 GiB download from vsftpd on 127.0.0.1 into a file: our FTP client
// beside curl and lftp against the same server in the same run, median of
// five alternating runs each. Anonymous login, binary type, passive mode
// for everyone. Beside them the loopback limit: a bare read/write loop over
// the data connection of a RETR.
#include <string>
#include <vector>

#include "loopback_limit.h"
#include "our_clients.h"
#include "peers/real_peers.h"
#include "transfer_bench.h"

namespace {

void add_contenders(const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
                    std::vector<fwbench::Contender> &contenders) {
  const uint16_t port_number = server.port();
  const std::string port = std::to_string(port_number);
#ifdef FWBENCH_OUR_FTP
  contenders.push_back(fwbench::our_contender(
      [port_number](const std::string &output) {
        return fwbench::download_with_our_ftp(port_number, std::string("/") + fwbench::kServedName,
                                              output);
      },
      work));
#endif
  // Anonymous login is curl's default for ftp://.
  contenders.push_back(
      fwbench::tool_contender(work, "curl",
                              {"-q", "-s", "-S", "-f", "-o", "{output}",
                               "ftp://127.0.0.1:" + port + "/" + fwbench::kServedName}));
  // lftp's commands hold nothing but the port and plain file names. No TLS
  // probe (the server offers none); a plain single-connection get.
  contenders.push_back(fwbench::tool_contender(
      work, "lftp",
      {"-c", "set ftp:ssl-allow no; set ftp:passive-mode yes; open -u anonymous,bench@ -p " + port +
                 " 127.0.0.1; get " + fwbench::kServedName + " -o {output}"}));
  contenders.push_back(fwbench::ftp_read_write_limit(work, port_number));
}

}  // namespace

int main() {
  return fwbench::run_download_bench({"bench_ftp",
                                      "FTP download from vsftpd",
                                      [] { return fwpeers::start_vsftpd(); },
                                      add_contenders,
                                      {{"curl", 1.0}, {"lftp", 0.8}, {"ftp read/write", 0.9}},
                                      "ftp read/write"});
}
