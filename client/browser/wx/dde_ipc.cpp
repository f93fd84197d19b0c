#include "browser/wx/dde_ipc.h"

#include <fwsdk/Error.h>
#include <unistd.h>
#include <wx/sckipc.h>
#include <wx/socket.h>

#include <cstring>

#include "core/single_instance.h"

namespace {

constexpr int kTransactionSeconds = 60;

// The socket's descriptor of a connection, for the peer check.
class PeerCheckedConnection : public wxTCPConnection {
 public:
  bool PeerIsOwnUser() const {
    return m_sock != nullptr &&
           fwc::SocketPeerIsUser(static_cast<int>(m_sock->GetSocket()), ::geteuid());
  }
  void SetTimeout(int seconds) {
    if (m_sock != nullptr) m_sock->SetTimeout(seconds);
  }
};

// A conversation the browser opened with one of this program's services.
class DdeServerConnection : public PeerCheckedConnection {
 public:
  const void *OnRequest(const wxString &topic, const wxString &item, size_t *size,
                        wxIPCFormat) override {
    *size = 0;
    if (!allowed()) return nullptr;
    fwc::DdeServerReply reply = fwc::AnswerDdeRequest(topic.ToStdString(), item.ToStdString());
    if (!reply.answered) return nullptr;
    answer_ = std::move(reply.data);
    *size = answer_.size();
    return answer_.data();
  }
  bool OnPoke(const wxString &topic, const wxString &item, const void *, size_t,
              wxIPCFormat) override {
    return allowed() && fwc::AcceptDdePoke(topic.ToStdString(), item.ToStdString());
  }

 private:
  // Checked on every call: the socket is attached only after the
  // connection was accepted. A refused peer gets no answer to anything;
  // its conversation ends (and is freed) when it disconnects.
  bool allowed() {
    if (PeerIsOwnUser()) return true;
    Error("DDE call from a process of another user refused");
    return false;
  }
  std::string answer_;
};

}  // namespace

class DdeIpcServer : public wxTCPServer {
 public:
  explicit DdeIpcServer(std::string service) : service_(std::move(service)) {}
  wxConnectionBase *OnAcceptConnection(const wxString &) override {
    // Any topic: the topic is read per call.
    if (!fwc::DdeServiceKnown(service_)) return nullptr;
    return new DdeServerConnection;
  }

 private:
  std::string service_;
};

namespace {

class DdeIpcClient : public wxTCPClient {
 public:
  wxConnectionBase *OnMakeConnection() override { return new PeerCheckedConnection; }
};

std::unique_ptr<DdeIpcLink> g_link;

}  // namespace

DdeIpcLink::DdeIpcLink(std::string folder) : folder_(std::move(folder)) {}

DdeIpcLink::~DdeIpcLink() { servers_.clear(); }

bool DdeIpcLink::Start() {
  std::string problem;
  if (fwc::PrepareInstanceFolder(folder_, ::geteuid(), &problem) != 0) {
    Error("DDE folder %s refused: %s", folder_.c_str(), problem.c_str());
    return false;
  }
  wxSocketBase::Initialize();
  ready_ = true;
  return true;
}

bool DdeIpcLink::RegisterService(const std::string &name) {
  if (!ready_ || name.find('/') != std::string::npos) return false;
  auto server = std::make_unique<DdeIpcServer>(name);
  // A socket left by an earlier run of this user is replaced.
  ::unlink(SocketPath(name).c_str());
  if (!server->Create(wxString::FromUTF8(SocketPath(name)))) return false;
  servers_[name] = std::move(server);
  return true;
}

void DdeIpcLink::UnregisterService(const std::string &name) {
  auto it = servers_.find(name);
  if (it == servers_.end()) return;
  servers_.erase(it);
  ::unlink(SocketPath(name).c_str());
}

namespace {

// One conversation with the service on the topic; null when none is made
// or the peer is not the user's own.
std::unique_ptr<PeerCheckedConnection> connect(const std::string &path, const std::string &topic) {
  DdeIpcClient client;
  std::unique_ptr<PeerCheckedConnection> connection(static_cast<PeerCheckedConnection *>(
      client.MakeConnection("localhost", wxString::FromUTF8(path), wxString::FromUTF8(topic))));
  if (!connection) {
    fwc::ReportDdeError(fwc::kDdeNoConversation);
    return nullptr;
  }
  if (!connection->PeerIsOwnUser()) {
    Error("DDE service %s belongs to another user: refused", path.c_str());
    connection->Disconnect();
    return nullptr;
  }
  connection->SetTimeout(kTransactionSeconds);
  return connection;
}

}  // namespace

bool DdeIpcLink::Request(const std::string &service, const std::string &topic,
                         const std::string &item, std::string *answer) {
  answer->clear();
  if (!ready_) return false;
  std::unique_ptr<PeerCheckedConnection> connection = connect(SocketPath(service), topic);
  if (!connection) return false;
  size_t size = 0;
  const void *data = connection->Request(wxString::FromUTF8(item), &size, wxIPC_PRIVATE);
  bool ok = data != nullptr;
  if (ok)
    answer->assign(static_cast<const char *>(data), size);
  else
    fwc::ReportDdeError(fwc::kDdeNotProcessed);
  connection->Disconnect();
  return ok;
}

bool DdeIpcLink::Poke(const std::string &service, const std::string &topic, const std::string &item,
                      const std::string &data) {
  if (!ready_) return false;
  std::unique_ptr<PeerCheckedConnection> connection = connect(SocketPath(service), topic);
  if (!connection) return false;
  // The data goes with its NUL: the toolkit's IPC classes take no empty
  // data.
  bool ok =
      connection->Poke(wxString::FromUTF8(item), data.c_str(), data.size() + 1, wxIPC_PRIVATE);
  if (!ok) fwc::ReportDdeError(fwc::kDdeNotProcessed);
  connection->Disconnect();
  return ok;
}

bool StartDdeLink(const std::string &folder) {
  auto link = std::make_unique<DdeIpcLink>(folder);
  if (!link->Start()) return false;
  g_link = std::move(link);
  fwc::SetDdeTransport(g_link.get());
  fwc::SetDdeServiceHost(g_link.get());
  return true;
}

void StopDdeLink() {
  fwc::SetDdeTransport(nullptr);
  fwc::SetDdeServiceHost(nullptr);
  g_link.reset();
}
