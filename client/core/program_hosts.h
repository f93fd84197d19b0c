// The program's own hosts of the start-up: the instance folder, lock and
// socket of single_instance.h, and the SDK through its exported interface.
#pragma once

#include <fwsdk/Agent.h>

#include <functional>
#include <string>

#include "core/single_instance.h"
#include "core/startup_host.h"

namespace fwc {

class ProgramInstanceHost : public InstanceHost {
 public:
  // The folder is DefaultInstanceFolder of the application title unless one
  // is given; handler receives the frames of later starts (on the server's
  // thread).
  explicit ProgramInstanceHost(InstanceServer::Handler handler, std::string folder = "");

  Claim ClaimInstance() override;
  bool QuitRunningInstance() override;
  bool ForwardToRunningInstance(const CommandLineOptions &options) override;
  bool OpenInstanceChannel() override;
  void CloseInstanceChannel() override;

 private:
  bool send(const HandoverMessage &message);

  std::string folder_;
  InstanceServer::Handler handler_;
  InstanceLock lock_;
  InstanceServer server_;
};

// The security layer's three prompts, as the windows give them; they are
// called on the worker thread that checks a certificate or opens a key, so
// they carry the question to the user-interface thread themselves. Without
// them certificates are refused and keys get no password.
struct SecurityPrompts {
  // 0 reject, 1 accept for this session, 2 accept forever.
  std::function<int(const std::string &caption, const std::string &text)> confirm_certificate;
  std::function<void(const std::string &caption, const std::string &text)> show_certificate_error;
  // Fills the buffer (size bytes with its terminator); the length entered.
  std::function<size_t(char *buffer, size_t size)> ask_key_password;
};
void SetSecurityPrompts(SecurityPrompts prompts);

class ProgramSdkHost : public SdkHost {
 public:
  Err OsInit(const std::string &cache_folder, const std::string &prefs_name) override;
  void OsExit(int code) override;
  Err ClientSystemInit() override;
  void ClientSystemExit() override;
  void SetUserAgent(const char *text) override;
  Err BrowserSystemInit() override;
  void BrowserSystemExit() override;
  void CreateUpdateObject() override;
  void DeleteUpdateObject() override;
  void RunSoftwareUpdate() override;
  void SetSslPrompts() override;
  std::string CacheFolderBesideProgram() override;

 private:
  ::Agent *update_ = nullptr;
};

}  // namespace fwc
