/*
 * Runs guaranteed downloads on the calling thread, with the SDK's stored state redirected to a
 * throwaway folder. PrivateSettings changes the environment, so it belongs before start_sdk.
 * step_download hands a Seen object to the client as callback context, polls the client to its
 * end, and then judges from Seen whether the transfer was verified.
 */
#include "qrt_stepping.h"

#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

namespace fwbench {

namespace {

using Clock = std::chrono::steady_clock;

struct Seen {
  bool guaranteed = false;
  Clock::time_point digest_asked{};
  Clock::duration digest_wait{};
};

const QRTClientMethods kMethods = {[](void *context, const char *text) {
                                     Seen &seen = *static_cast<Seen *>(context);
                                     // The status texts are matched literally: if the SDK worded
                                     // them differently, guaranteed would stay false and downloads
                                     // with must_verify would fail.
                                     if (std::strcmp(text, "Retrieving digest...") == 0)
                                       seen.digest_asked = Clock::now();
                                     if (std::strcmp(text, "Transfer guaranteed.") == 0) {
                                       seen.guaranteed = true;
                                       // Measured from the latest digest request, as a repeated
                                       // one overwrites digest_asked.
                                       seen.digest_wait = Clock::now() - seen.digest_asked;
                                     }
                                   },
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};

}  // namespace

PrivateSettings::PrivateSettings(const std::string &prefix) {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // On failure folder stays empty and the environment is left untouched.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  folder = pattern;
  for (const char *name : {"config", "cache", "data", "runtime"})
    std::filesystem::create_directories(folder + "/" + name);
  ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
  ::setenv("FWSDK_REGISTRY", (folder + "/registry.sqlite3").c_str(), 1);
}

PrivateSettings::~PrivateSettings() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

std::string start_sdk(const char *application) {
  if (OS_Init(application, OSInit_CompanyName, "Bench", OSInit_NoServerStats, OSInit_End) !=
      Err_None)
    return "OS_Init failed";
  if (QRTClientSystem_Init(0, nullptr) != Err_None) {
    // Undoes the first step, so a failed start leaves nothing for stop_sdk to do.
    OS_Exit(0);
    return "QRTClientSystem_Init failed";
  }
  return "";
}

void stop_sdk() {
  QRTClientSystem_Exit();
  OS_Exit(0);
}

std::string step_download(const std::string &url, const std::string &output, bool must_verify,
                          std::chrono::duration<double> *digest_wait) {
  Seen seen;
  QRTClient *c = nullptr;
  // The native path gets the SDK's prefix: /tmp/x becomes /C|/tmp/x. The client keeps the address
  // of seen, which therefore has to outlive it.
  Err made = QRTClient_NewDownload(url.c_str(), ("/C|" + output).c_str(), &seen, &kMethods, 0, &c);
  if (made != Err_None) return "QRTClient_NewDownload gave " + std::to_string(made);
  std::string failure;
  for (;;) {
    QRTClientIdleResult result = QRTClient_Idle(c);
    // Neither result is final, so the loop polls again at once, without sleeping.
    if (result == QRTClientIdleResult_Nothing || result == QRTClientIdleResult_Changed) continue;
    if (result != QRTClientIdleResult_Complete)
      failure = "QRTClient_Idle gave " + std::to_string(result) + " (reason " +
                std::to_string(QRTClient_GetError(c)) + ")";
    break;
  }
  // Closing comes after QRTClient_GetError, which still needs the client.
  QRTClient_Close(c);
  if (failure.empty() && must_verify && !seen.guaranteed)
    failure = "the transfer was not verified by digest";
  // Stays zero when no guarantee was seen, and is not written at all when the client could not be
  // created.
  if (digest_wait != nullptr) *digest_wait = seen.digest_wait;
  return failure;
}

}  // namespace fwbench
