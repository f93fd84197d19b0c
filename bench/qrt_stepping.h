// A guaranteed download stepped with QRTClient_Idle as a worker thread
// steps it, and the private settings the SDK runs with in a benchmark.
#pragma once

#include <chrono>
#include <string>

namespace fwbench {

// The SDK's settings, registry and caches live in a private folder for as
// long as the object lives, never in the user's own: the XDG folders and
// FWSDK_REGISTRY point into it. `folder` is empty when it could not be made.
struct PrivateSettings {
  std::string folder;
  explicit PrivateSettings(const std::string &prefix);
  ~PrivateSettings();
  PrivateSettings(const PrivateSettings &) = delete;
  PrivateSettings &operator=(const PrivateSettings &) = delete;
};

// Starts the SDK and the transfer-client system ("" or what failed).
std::string start_sdk(const char *application);
void stop_sdk();

// One guaranteed download of url into the native file output, stepped
// until it completes; "" or what failed. With must_verify a transfer that
// was not checked by digest fails. digest_wait (may be NULL): how long the
// server took to answer the final digest request.
std::string step_download(const std::string &url, const std::string &output, bool must_verify,
                          std::chrono::duration<double> *digest_wait);

}  // namespace fwbench
