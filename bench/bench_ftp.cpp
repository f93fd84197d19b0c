// A 1 GiB download from vsftpd on 127.0.0.1 into a file: our FTP client
// beside curl and lftp against the same server in the same run, median of
// five alternating runs each. Anonymous login, binary type, passive mode
// for everyone.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "our_clients.h"
#include "peers/real_peers.h"
#include "transfer_bench.h"

int main() {
  fwbench::catch_interruptions();
  fwbench::put_servers_into_temporary_folder();
  try {
    fwbench::WorkFolder work("bench_ftp");
    std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_vsftpd();
    const std::string served = server->root() + "/" + fwbench::kServedName;
    fwbench::write_served_file(served);
    const std::string port = std::to_string(server->port());

    std::vector<fwbench::Contender> contenders;
    std::string ours;
#ifdef FWBENCH_OUR_FTP
    ours = "ours";
    contenders.push_back({ours, [&](const std::string &name) {
                            return fwbench::download_with_our_ftp(
                                server->port(), std::string("/") + fwbench::kServedName,
                                work.file(name));
                          },
                          true, {}});
#endif
    // Anonymous login is curl's default for ftp://.
    contenders.push_back(fwbench::tool_contender(
        work, "curl",
        {"-q", "-s", "-S", "-f", "-o", "{output}",
         "ftp://127.0.0.1:" + port + "/" + fwbench::kServedName}));
    // lftp's commands hold nothing but the port and plain file names. No
    // TLS probe (the server offers none); a plain single-connection get.
    contenders.push_back(fwbench::tool_contender(
        work, "lftp",
        {"-c", "set ftp:ssl-allow no; set ftp:passive-mode yes; open -u anonymous,bench@ -p " +
                   port + " 127.0.0.1; get " + fwbench::kServedName + " -o {output}"}));

    return fwbench::run_downloads("FTP download from vsftpd", work, served, contenders, ours,
                                  {{"curl", 1.0}, {"lftp", 0.8}},
                                  [&] { return server->log(); });
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "bench_ftp: %s\n", failure.what());
    return 1;
  }
}
