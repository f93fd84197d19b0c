/*
 * Connects the program's start-up to the real system: one half deals with other running instances,
 * the other brings the SDK up and down. ClaimInstance prepares the folder and tries its lock, and
 * its result steers the rest: the first instance opens the channel, a second one forwards its
 * command line as frames over the socket. On the SDK side the client system has to be up before
 * the browser system, which takes its proxy data from it. The security prompts are kept in a
 * global behind a mutex, because the SDK calls plain functions that have no host object to reach.
 */
#include "core/program_hosts.h"

#include <fwsdk/Agent.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Registry.h>
#include <fwsdk/SSLStream.h>
#include <fwsdk/String.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

#include "core/client_application.h"
#include "core/client_paths.h"
#include "core/profile_settings.h"
#include "core/request_dispatch.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// How long a later start waits for the running instance.
constexpr unsigned kConnectMs = 5000;
// Far longer than the connect limit: the answer to a request can wait until a posted call has
// handed its URL to the engine.
constexpr unsigned kAckMs = 40000;
// The first wait for the lock after a quit. QuitRunningInstance adds 1000 ms after its second
// quit, so the lock waits come to 7 seconds, with the two sends on top.
constexpr unsigned kQuitWaitMs = 6000;
constexpr int kShowCommand = 5;

// The program's registry identity.
constexpr WinOSGUID kProgramId = {
    0x27B9B757, 0x0510, 0x11D0, {0x94, 0x86, 0x00, 0xA0, 0x24, 0x80, 0x5D, 0xED}};

std::mutex g_prompts_mutex;
SecurityPrompts g_prompts;  // guarded by g_prompts_mutex

// Hands out a copy so that the mutex is free again before a prompt runs. A prompt may wait for the
// user, and SetSecurityPrompts would be blocked for as long.
SecurityPrompts current_prompts() {
  std::lock_guard<std::mutex> lock(g_prompts_mutex);
  return g_prompts;
}

// The security layer's callbacks: the certificate's subject, issuer and
// problem become the prompt's caption and text.
int confirm_certificate(const char *subject, const char *issuer, const char *problem) {
  SecurityPrompts prompts = current_prompts();
  // Without a prompt the answer is 0, the same as a user's reject.
  if (!prompts.confirm_certificate) return 0;
  std::string text =
      std::string("Subject: ") + (subject ? subject : "") + "\nIssuer: " + (issuer ? issuer : "");
  return prompts.confirm_certificate(problem ? problem : "", text);
}

void show_certificate_error(int error, const char *text) {
  Error("Certificate error %d: %s", error, text ? text : "");
  SecurityPrompts prompts = current_prompts();
  if (prompts.show_certificate_error)
    prompts.show_certificate_error(LoadResString(kIdsAppTitle), text ? text : "");
}

// The result is the number of characters entered, 0 for no password. The size is checked while it
// is still an int: cast to size_t, a negative one would become huge.
int ask_key_password(char *buffer, int size, int, void *) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied before the next return, so that a result of 0 leaves a terminated string behind.
  buffer[0] = '\0';
  SecurityPrompts prompts = current_prompts();
  if (!prompts.ask_key_password) return 0;
  return static_cast<int>(prompts.ask_key_password(buffer, static_cast<size_t>(size)));
}

}  // namespace

// The handler is just kept here. It reaches the server in OpenInstanceChannel, so no frame arrives
// at it earlier.
ProgramInstanceHost::ProgramInstanceHost(InstanceServer::Handler handler, std::string folder)
    : folder_(folder.empty() ? DefaultInstanceFolder(LoadResString(kIdsAppTitle)) : folder),
      handler_(std::move(handler)) {}

// The folder comes first because the lock is taken inside it. A refused folder ends the claim
// before any lock is tried.
InstanceHost::Claim ProgramInstanceHost::ClaimInstance() {
  std::string problem;
  if (PrepareInstanceFolder(folder_, ::geteuid(), &problem) != 0) {
    Error("Instance folder refused: %s", problem.c_str());
    std::fprintf(stderr, "fwclient: instance folder refused: %s\n", problem.c_str());
    return Claim::kRefused;
  }
  int error = 0;
  if (lock_.TryAcquire(folder_, &error)) return Claim::kFirst;
  // No lock and no error is read as another process holding it. A real error proves no running
  // instance, so it must not count as kSecond, which would forward to nobody.
  if (error != 0) {
    Error("Instance lock cannot be opened: error %d", error);
    std::fprintf(stderr, "fwclient: the instance lock in %s cannot be opened\n", folder_.c_str());
    return Claim::kRefused;
  }
  return Claim::kSecond;
}

bool ProgramInstanceHost::send(const HandoverMessage &message) {
  InstanceClient client;
  int answer = 0;
  int result = client.Connect(folder_, ::geteuid(), kConnectMs);
  if (result == 0) result = client.Send(message, kAckMs, &answer);
  if (result == Err_Timeout) {
    // The frame went: the running instance carries out what it reads, it
    // only did not answer in time.
    Error("The running instance did not answer a request in time");
    return true;
  }
  if (result != 0) {
    Error("The running instance did not take a request: error %d", result);
    return false;
  }
  // result says whether the exchange worked, answer what the running instance made of it: a frame
  // can arrive and still be refused.
  if (answer != 0) {
    Error("The running instance refused a request: error %d", answer);
    return false;
  }
  return true;
}

// True means that this process now holds the instance lock, not that the quit was acknowledged.
// The result of send is ignored on purpose: an instance that fails to answer may still end and
// release the lock.
bool ProgramInstanceHost::QuitRunningInstance() {
  HandoverMessage quit;
  quit.kind = FrameKind::kCommand;
  quit.number = kCommandQuit;
  send(quit);
  if (lock_.AcquireWithin(folder_, kQuitWaitMs)) return true;
  Error("%s /quit timeout", LoadResString(kIdsAppTitle).c_str());
  send(quit);
  return lock_.AcquireWithin(folder_, 1000);
}

bool ProgramInstanceHost::ForwardToRunningInstance(const CommandLineOptions &options) {
  HandoverMessage message;
  bool taken = true;
  // Uninstall wins when both switches are given. No request frame goes out in this branch, so the
  // other saved command-line options stay behind.
  if (options.has(kSwitchUninstall) || options.has(kSwitchUpdate)) {
    message.kind = FrameKind::kCommand;
    message.number = options.has(kSwitchUninstall) ? kCommandUninstall : kCommandUpdate;
    taken = send(message);
  } else if (options.has(kSwitchQuit)) {
    // The running instance may take its time to end; the quit is asked
    // for, as before, whatever comes of it.
    QuitRunningInstance();
  } else {
    message.kind = FrameKind::kRequest;
    message.values = SaveCommandLineInfo(options);
    taken = send(message);
  }
  // Explore names and purges travel as frames of their own after the first one. A failure clears
  // taken but does not stop the frames that follow.
  const std::string &explore = options.value(kSwitchExplore);
  if (!explore.empty()) {
    HandoverMessage name;
    name.kind = FrameKind::kExplore;
    name.text = explore;
    // A name over the limit is dropped and reported, not shortened: a cut name could ask for a
    // different profile.
    if (explore.size() > kExploreNameLimit) {
      Error("Explore profile name of %zu characters not handed over", explore.size());
      taken = false;
    } else if (!send(name)) {
      taken = false;
    }
  }
  // Pass 0 is for sent entries, pass 1 for received ones. A negative count means nothing to
  // delete, while 0 is a real count. With sent -1 and received 30, one frame goes out, with
  // received 1 and number 30.
  for (int received = 0; received <= 1; ++received) {
    int days = received ? options.delete_received_days : options.delete_sent_days;
    if (days < 0) continue;
    HandoverMessage purge;
    purge.kind = FrameKind::kPurge;
    purge.received = received;
    purge.number = days;
    if (!send(purge)) taken = false;
  }
  return taken;
}

// Uses the folder that ClaimInstance has prepared, so the claim has to come first.
bool ProgramInstanceHost::OpenInstanceChannel() {
  int result = server_.Start(folder_, ::geteuid(), handler_);
  if (result != 0) Error("Instance socket cannot be opened: error %d", result);
  return result == 0;
}

void ProgramInstanceHost::CloseInstanceChannel() { server_.Stop(); }

Err ProgramSdkHost::OsInit(const std::string &cache_folder, const std::string &prefs_name) {
  std::string cache = cache_folder.empty() ? "" : DosPathToFileName(cache_folder);
  std::string title = LoadResString(kIdsAppTitle);
  std::string company = LoadResString(kIdsCompanyName);
  // The options are tags, each followed by its values, up to OSInit_End. A new option has to go in
  // before that end mark.
  return OS_Init(title.c_str(), OSInit_Win32, OSInit_Instance, static_cast<void *>(nullptr),
                 static_cast<intptr_t>(kShowCommand), OSInit_RegistryID, &kProgramId,
                 OSInit_CompanyName, company.c_str(), OSInit_CacheFolder, cache.c_str(),
                 OSInit_PrefsFileName, prefs_name.c_str(), OSInit_End);
}

void ProgramSdkHost::OsExit(int code) { OS_Exit(code); }

// The callback is static and finds its dispatcher through RequestDispatcher::SetCurrent. Until one
// is set it answers Err_NotInited, so the engine can start before a dispatcher exists.
Err ProgramSdkHost::ClientSystemInit() {
  QRTClientSystemParams params{&RequestDispatcher::AddTransferCallback};
  return QRTClientSystem_Init(sizeof params, &params);
}

void ProgramSdkHost::ClientSystemExit() { QRTClientSystem_Exit(); }

void ProgramSdkHost::SetUserAgent(const char *text) { HTTPc_SetUserAgent(text); }

// The folder browser with the shared proxy; the preferences are copied
// into the default browse options, the folder refresh time-out is the
// explorer's cache duration.
Err ProgramSdkHost::BrowserSystemInit() {
  const int cache_duration_minutes =
      GetProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationMinutes, 60);
  Proxy *proxy = QRTClientSystem_GetProxyData();
  if (proxy == nullptr) return 1;
  Err result = FluxBrowserSystem_Init(proxy, nullptr);
  // Released before the result is looked at, so success and failure both free it.
  Proxy_Delete(proxy);
  if (result != 0) return result;
  FluxOptions *options = FluxOptions_Default();
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  // From here on nothing makes the start fail: if the preferences or the options cannot be had,
  // the copying is skipped and the result is still 0.
  if (prefs != nullptr && options != nullptr) {
    // Has to come before use_entrust is copied below, or the browser would be told to use Entrust
    // where it is not available.
    if (SSLStream_GetVersion() == 0 || !IsEntrustAvailable()) prefs->use_entrust = 0;
    FluxSecurityOptions security{};
    security.security_on = prefs->security;
    security.secure_only = prefs->secure_only;
    security.tunnel = prefs->tunnel;
    String_CopyMax(prefs->certificate_file, sizeof security.certificate_file,
                   security.certificate_file);
    String_CopyMax(prefs->key_file, sizeof security.key_file, security.key_file);
    security.use_entrust = prefs->use_entrust;
    String_CopyMax(prefs->entrust_ini, sizeof security.entrust_ini_path, security.entrust_ini_path);
    FluxOptions_SetSecurity(options, &security);
    FluxRemoteAccessOptions access{};
    access.dialup_on = prefs->dial_up;
    access.hang_up_after = prefs->hang_up_after;
    String_CopyMax(prefs->dial_up_entry, sizeof access.dialup_entry, access.dialup_entry);
    FluxOptions_SetRemoteAccess(options, &access);
    FluxOptions_SetAnonymousPassword(options, prefs->email);
    FluxOptions_SetPASVMode(options, prefs->passive_mode);
    FluxOptions_UseSingleConnection(options, prefs->single_connection);
  }
  // The two are released separately because either can be null without the other.
  if (prefs != nullptr) QRTPrefs_EndAccess();
  if (options != nullptr) FluxOptions_Dispose(options);
  // Minutes times 60: the default of 60 minutes becomes 3600.
  FluxBrowser_SetFolderRefreshTimeout(static_cast<uint32_t>(60 * cache_duration_minutes));
  return 0;
}

void ProgramSdkHost::BrowserSystemExit() { FluxBrowserSystem_Exit(); }

// Overwrites update_ without looking at it, so an earlier object has to go through
// DeleteUpdateObject first. After a failure update_ is null, which the other two methods take as
// nothing to do.
void ProgramSdkHost::CreateUpdateObject() {
  std::string name = FormatResString(kIdsSoftObjectNameFormat, OS_GetApplicationName());
  std::string url = GetRegistryString(GetAppRegistryKey(), LoadResString(kIdsMasterURL),
                                      LoadResString(kIdsSoftObjectConfigURL));
  Err result = SoftObject_New(name.c_str(), url.c_str(), &update_);
  if (result != 0) {
    update_ = nullptr;
    Error("SoftObject_New() failed.  Error code: %d", result);
  }
}

void ProgramSdkHost::DeleteUpdateObject() {
  if (update_ != nullptr) SoftObject_Delete(update_);
  update_ = nullptr;
}

void ProgramSdkHost::RunSoftwareUpdate() {
  if (update_ == nullptr) return;
  int result = SoftObject_Update(update_);
  if (result != 0) Error("SoftObject_Update() failed with error code: %d", result);
}

// Holds for callbacks that start afterwards. One already running goes on with its copy of the old
// prompts, so whatever those refer to has to outlive it.
void SetSecurityPrompts(SecurityPrompts prompts) {
  std::lock_guard<std::mutex> lock(g_prompts_mutex);
  g_prompts = std::move(prompts);
}

// The installed functions look the prompts up at each call, so this may run before or after
// SetSecurityPrompts.
void ProgramSdkHost::SetSslPrompts() {
  SSLStream_SetCertificateUserVerifyProc(confirm_certificate);
  SSLStream_SetCertificateErrorProc(show_certificate_error);
  SSLStream_SetPEMPasswordProc(ask_key_password);
}

std::string ProgramSdkHost::CacheFolderBesideProgram() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminator, so the string is built from the length n. A failure gives an
  // empty string, not a folder.
  if (n <= 0) return "";
  std::string program(path, static_cast<size_t>(n));
  return program.substr(0, program.find_last_of('/')) + "/" + kCacheFolderName;
}

}  // namespace fwc
