// Navigator's inter-program messages over the toolkit's IPC classes: each
// service is a Unix socket named after it in the private runtime folder
// (0700, the user's own). The server answers the browser's calls under this
// program's service names; the client makes one conversation per call. A
// peer of another user is refused.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "browser/dde_link.h"

class DdeIpcServer;

class DdeIpcLink : public fwc::DdeServiceHost, public fwc::DdeTransport {
 public:
  // folder: the runtime folder, made and checked here.
  explicit DdeIpcLink(std::string folder);
  ~DdeIpcLink() override;
  // False when the folder is unsafe (the reason was reported).
  bool Start();
  const std::string &folder() const { return folder_; }
  std::string SocketPath(const std::string &service) const { return folder_ + "/" + service; }

  // fwc::DdeServiceHost
  bool RegisterService(const std::string &name) override;
  void UnregisterService(const std::string &name) override;
  // fwc::DdeTransport
  bool Request(const std::string &service, const std::string &topic, const std::string &item,
               std::string *answer) override;
  bool Poke(const std::string &service, const std::string &topic, const std::string &item,
            const std::string &data) override;

 private:
  std::string folder_;
  bool ready_ = false;
  std::map<std::string, std::unique_ptr<DdeIpcServer>> servers_;
};

// The program's link: made by StartDdeLink (installed as the transport and
// the service host), gone after StopDdeLink.
bool StartDdeLink(const std::string &folder);
void StopDdeLink();
