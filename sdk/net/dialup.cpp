// Dial-up networking. There is no dial-up service on this system, so the
// service counts as missing; FWSDK_DIALUP_TEST_BACKEND selects an
// in-process stand-in for tests (described in DialUp.h).
#include <fwsdk/DialUp.h>
#include <fwsdk/OS.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_internal.h"

namespace {

constexpr int kNoError = 0;
constexpr int kErrorInvalidHandle = 6;  // the connection is gone
constexpr int kErrorDeviceInUse = 633;
constexpr int kErrorCannotFind = 623;  // no such phone-book entry
constexpr int kErrorDialFailed = 676;
constexpr size_t kMaxEntryName = 256;
constexpr size_t kMaxConnections = 32;
constexpr auto kHangUpPoll = std::chrono::milliseconds(50);
constexpr auto kHangUpLimit = std::chrono::milliseconds(3000);

struct Connection {
  uintptr_t handle;
  std::string entry;
};

// The calls of a dial-up service; results are its error numbers (0 done).
struct DialUpService {
  int (*enum_entries)(std::vector<std::string> *names);
  int (*get_dial_params)(const char *entry, bool *has_password);
  int (*enum_connections)(std::vector<Connection> *connections);
  int (*get_connect_status)(uintptr_t handle, bool *connected);
  int (*dial)(const char *entry, const char *user, const char *password);
  int (*hang_up)(uintptr_t handle);
};

// ---- The stand-in service for tests ----

struct FakeConnection {
  uintptr_t handle;
  std::string entry;
  bool connected;
};

struct FakeState {
  std::string book_path;  // the phone book the state belongs to
  std::vector<FakeConnection> connections;
  uintptr_t next_handle = 1;
};

std::mutex fake_lock;  // guards fake_state
FakeState fake_state;

struct BookLine {
  std::string keyword;
  std::string name;
  std::string extra;
};

const char *iFake_BookPath() {
  const char *path = std::getenv("FWSDK_DIALUP_TEST_BACKEND");
  return path != nullptr ? path : "";
}

std::vector<BookLine> iFake_ReadBook() {
  std::vector<BookLine> lines;
  std::ifstream book(iFake_BookPath());
  std::string text;
  while (std::getline(book, text)) {
    std::istringstream words(text);
    BookLine line;
    if (words >> line.keyword >> line.name) {
      words >> line.extra;
      lines.push_back(line);
    }
  }
  return lines;
}

bool iFake_Has(const std::vector<BookLine> &book, const char *keyword, const std::string &name) {
  for (const BookLine &line : book)
    if (line.keyword == keyword && line.name == name) return true;
  return false;
}

void iFake_Log(const std::string &text) {
  std::string path = std::string(iFake_BookPath()) + ".log";
  FILE *log = std::fopen(path.c_str(), "a");
  if (log == nullptr) return;
  std::fprintf(log, "%s\n", text.c_str());
  std::fclose(log);
}

// The state of the current phone book, started from its connected and
// dead lines the first time the book is seen. fake_lock is held.
FakeState &iFake_State() {
  if (fake_state.book_path != iFake_BookPath()) {
    fake_state = FakeState();
    fake_state.book_path = iFake_BookPath();
    for (const BookLine &line : iFake_ReadBook()) {
      if (line.keyword == "connected" || line.keyword == "dead")
        fake_state.connections.push_back(
            {fake_state.next_handle++, line.name, line.keyword == "connected"});
    }
  }
  return fake_state;
}

int iFake_EnumEntries(std::vector<std::string> *names) {
  for (const BookLine &line : iFake_ReadBook())
    if (line.keyword == "entry") names->push_back(line.name);
  return kNoError;
}

int iFake_GetDialParams(const char *entry, bool *has_password) {
  for (const BookLine &line : iFake_ReadBook()) {
    if (line.keyword == "entry" && line.name == entry) {
      *has_password = line.extra == "password";
      return kNoError;
    }
  }
  return kErrorCannotFind;
}

int iFake_EnumConnections(std::vector<Connection> *connections) {
  std::lock_guard<std::mutex> lock(fake_lock);
  for (const FakeConnection &connection : iFake_State().connections)
    connections->push_back({connection.handle, connection.entry});
  return kNoError;
}

int iFake_GetConnectStatus(uintptr_t handle, bool *connected) {
  std::lock_guard<std::mutex> lock(fake_lock);
  for (const FakeConnection &connection : iFake_State().connections) {
    if (connection.handle == handle) {
      *connected = connection.connected;
      return kNoError;
    }
  }
  return kErrorInvalidHandle;
}

int iFake_Dial(const char *entry, const char *user, const char *password) {
  std::vector<BookLine> book = iFake_ReadBook();
  // The log shows whether credentials were given, never the password.
  iFake_Log(std::string("dial ") + entry + " " + (user != nullptr && user[0] ? user : "-") + " " +
            (password != nullptr && password[0] ? "*" : "-"));
  if (iFake_Has(book, "busy", entry)) return kErrorDeviceInUse;
  if (iFake_Has(book, "fail", entry)) return kErrorDialFailed;
  std::lock_guard<std::mutex> lock(fake_lock);
  FakeState &state = iFake_State();
  state.connections.push_back({state.next_handle++, entry, true});
  return kNoError;
}

int iFake_HangUp(uintptr_t handle) {
  std::lock_guard<std::mutex> lock(fake_lock);
  FakeState &state = iFake_State();
  for (auto at = state.connections.begin(); at != state.connections.end(); ++at) {
    if (at->handle == handle) {
      iFake_Log("hangup " + at->entry);
      state.connections.erase(at);
      return kNoError;
    }
  }
  return kErrorInvalidHandle;
}

const DialUpService kFakeService = {
    iFake_EnumEntries,      iFake_GetDialParams, iFake_EnumConnections,
    iFake_GetConnectStatus, iFake_Dial,          iFake_HangUp};

// ---- Availability ----

// The service is chosen at the first dial-up call after the socket layer
// started, as a dial-up library is loaded once per start of the SDK, and
// the start after the next shutdown chooses again.
std::mutex service_mutex;  // guards the choice below
bool service_chosen = false;
const DialUpService *service = nullptr;  // NULL when none

const DialUpService *iRemoteAccess_Service() {
  std::lock_guard<std::mutex> lock(service_mutex);
  if (!service_chosen) {
    const char *book = std::getenv("FWSDK_DIALUP_TEST_BACKEND");
    service = book != nullptr && book[0] != '\0' ? &kFakeService : nullptr;
    service_chosen = true;
  }
  return service;
}

bool iRemoteAccess_Status(uintptr_t handle, bool *connected) {
  return service->get_connect_status(handle, connected) == kNoError;
}

// The handle of the entry's connection that is connected; 0 when none.
uintptr_t iRemoteAccess_FindConnected(const char *entry) {
  std::vector<Connection> connections;
  if (entry == nullptr || service->enum_connections(&connections) != kNoError) return 0;
  for (const Connection &connection : connections) {
    bool connected = false;
    if (connection.entry == entry && iRemoteAccess_Status(connection.handle, &connected) &&
        connected)
      return connection.handle;
  }
  return 0;
}

}  // namespace

namespace fwsdk {

void RemoteAccess_Reset() {
  std::lock_guard<std::mutex> lock(service_mutex);
  service_chosen = false;
  service = nullptr;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API int RemoteAccess_IsAvailable(void) { return iRemoteAccess_Service() != nullptr; }

FWSDK_API Err RemoteAccess_ListEntries(uint32_t size, char *buffer) {
  if (!RemoteAccess_IsAvailable()) return Err_NotInited;
  if (buffer == nullptr && size != 0) return Err_Invalid;
  Memory_Set(0, size, buffer);
  std::vector<std::string> names;
  if (service->enum_entries(&names) != kNoError) return Err_Fail;
  char *at = buffer;
  uint32_t room = size;
  for (const std::string &name : names) {
    if (room <= 2) break;
    if (name.size() > kMaxEntryName) continue;
    uint32_t length = static_cast<uint32_t>(name.size());
    // The name, its NUL and the list's final NUL must fit.
    if (length + 2 < room) {
      Memory_Copy(length, name.data(), at);
      at += length + 1;
      room -= length + 1;
    }
  }
  return Err_None;
}

FWSDK_API int RemoteAccess_ValidEntry(const char *entry) {
  bool has_password = false;
  return RemoteAccess_IsAvailable() && entry != nullptr &&
         service->get_dial_params(entry, &has_password) == kNoError;
}

FWSDK_API int RemoteAccess_HasPassword(const char *entry) {
  bool has_password = false;
  return RemoteAccess_IsAvailable() && entry != nullptr &&
         service->get_dial_params(entry, &has_password) == kNoError && has_password;
}

FWSDK_API int RemoteAccess_IsConnected(const char *entry) {
  return RemoteAccess_IsAvailable() && iRemoteAccess_FindConnected(entry) != 0;
}

FWSDK_API Err RemoteAccess_Connect(const char *entry, const char *user, const char *password) {
  if (!RemoteAccess_IsAvailable()) return Err_NotInited;
  if (entry == nullptr) return Err_Fail;
  if (iRemoteAccess_FindConnected(entry) != 0) return Err_None;
  bool has_password = false;
  if (service->get_dial_params(entry, &has_password) != kNoError) return Err_Fail;
  int dialled = service->dial(entry, user, password);
  if (dialled == kErrorDeviceInUse) RemoteAccess_KillBadConnections();
  return dialled == kNoError ? Err_None : Err_Fail;
}

FWSDK_API Err RemoteAccess_Disconnect(const char *entry) {
  if (!RemoteAccess_IsAvailable()) return Err_NotInited;
  uintptr_t handle = iRemoteAccess_FindConnected(entry);
  if (handle == 0) return Err_None;
  return service->hang_up(handle) == kNoError ? Err_None : Err_Fail;
}

FWSDK_API Err RemoteAccess_KillBadConnections(void) {
  if (!RemoteAccess_IsAvailable()) return Err_NotInited;
  std::vector<Connection> connections;
  if (service->enum_connections(&connections) != kNoError) return Err_None;
  if (connections.size() > kMaxConnections) connections.resize(kMaxConnections);
  Err result = Err_None;
  for (const Connection &connection : connections) {
    bool connected = false;
    if (!iRemoteAccess_Status(connection.handle, &connected) || connected) continue;
    if (service->hang_up(connection.handle) != kNoError) {
      result = Err_Fail;
      continue;
    }
    // The connection is gone once its handle is no longer known.
    auto waited = std::chrono::milliseconds(0);
    while (service->get_connect_status(connection.handle, &connected) != kErrorInvalidHandle) {
      if (waited >= kHangUpLimit) {
        result = Err_Fail;
        break;
      }
      std::this_thread::sleep_for(kHangUpPoll);
      waited += kHangUpPoll;
    }
  }
  return result;
}

}  // extern "C"
