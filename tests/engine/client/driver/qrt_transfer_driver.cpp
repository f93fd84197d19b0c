// Runs one guaranteed transfer to its end, as the desktop program's worker
// does: steps the client and saves its record whenever a step reports a
// change, so that a process killed at any moment leaves a record from which
// a new process finishes the transfer.
//
//   qrt_transfer_driver RECORD URL LOCAL [upload]
//
// RECORD, URL and LOCAL are native paths / URL texts. When RECORD exists the
// transfer is read from it, else a new download of URL to LOCAL (or, with
// "upload", an upload of LOCAL to URL) is made. Every status message goes to
// standard output as "message: <text>", every saved record as
// "saved <position>", the end as "done" (exit 0). An attempt that fails is
// retried at once, up to 50 times (exit 2 after that).
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/Traverse.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxFailedAttempts = 50;

uint64_t g_done = 0;

void on_message(void *, const char *text) {
  std::printf("message: %s\n", text);
  std::fflush(stdout);
}
void on_progress(void *, uint64_t done, uint64_t) { g_done = done; }

const QRTClientMethods kMethods = {on_message, on_progress, nullptr, nullptr,
                                   nullptr,    nullptr,     nullptr};

std::string sdk(const std::string &native) { return "/C|" + native; }

// Writes the record beside the old one and renames it over it, synced, so
// the file always holds a whole record.
bool save(QRTClient *c, const std::string &record) {
  std::string fresh = record + ".new";
  File *file = nullptr;
  Traverse *t = nullptr;
  if (File_OpenTraverse(sdk(fresh).c_str(), FileOpenMode_Write, &file, &t) != Err_None)
    return false;
  Err result = QRTClient_Write(t, c);
  if (result == Err_None) result = File_Flush(file);
  if (result == Err_None) result = File_Sync(file);
  Traverse_Delete(t);
  if (result != Err_None) return false;
  if (std::rename(fresh.c_str(), record.c_str()) != 0) return false;
  std::printf("saved %" PRIu64 "\n", g_done);
  std::fflush(stdout);
  return true;
}

Err load(const std::string &record, QRTClient **c) {
  File *file = nullptr;
  Traverse *t = nullptr;
  Err result = File_OpenTraverse(sdk(record).c_str(), FileOpenMode_Read, &file, &t);
  if (result != Err_None) return result;
  result = QRTClient_Read(t, nullptr, &kMethods, c);
  Traverse_Delete(t);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s RECORD URL LOCAL [upload]\n", argv[0]);
    return 3;
  }
  const std::string record = argv[1];
  const bool upload = argc > 4 && std::strcmp(argv[4], "upload") == 0;
  if (OS_Init("TransferDriver", OSInit_CompanyName, "Maker", OSInit_End) != Err_None ||
      QRTClientSystem_Init(0, nullptr) != Err_None) {
    std::fprintf(stderr, "start-up failed\n");
    return 3;
  }
  QRTClient *c = nullptr;
  Err made = Err_None;
  if (::access(record.c_str(), F_OK) == 0) {
    made = load(record, &c);
  } else if (upload) {
    made = QRTClient_NewUpload(sdk(argv[3]).c_str(), argv[2], nullptr, &kMethods, &c);
  } else {
    made = QRTClient_NewDownload(argv[2], sdk(argv[3]).c_str(), nullptr, &kMethods, 0, &c);
  }
  if (made != Err_None) {
    std::fprintf(stderr, "no client: %d\n", made);
    return 3;
  }
  if (!save(c, record)) return 3;

  int failed = 0;
  int exit_code = 2;
  for (;;) {
    QRTClientIdleResult result = QRTClient_Idle(c);
    if (result == QRTClientIdleResult_Changed && !save(c, record)) break;
    if (result == QRTClientIdleResult_Complete) {
      save(c, record);
      std::printf("done\n");
      exit_code = 0;
      break;
    }
    if (result == QRTClientIdleResult_Failed || result == QRTClientIdleResult_Ended) {
      std::printf("attempt ended: result %d reason %d\n", result, QRTClient_GetError(c));
      save(c, record);
      if (++failed >= kMaxFailedAttempts) break;
    }
    if (result == QRTClientIdleResult_Stopped) break;
  }
  std::fflush(stdout);
  QRTClient_Close(c);
  QRTClientSystem_Exit();
  OS_Exit(0);
  return exit_code;
}
