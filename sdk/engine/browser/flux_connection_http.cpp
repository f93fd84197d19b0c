// The connection class over the HTTP client: browsing on the maker's
// servers (login with the kept cookie, listings, folders, deletes), and
// the requests with a body (stat and retrieve) that follow redirects within
// a budget and reopen a connection a GET has used.
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <cstring>
#include <new>
#include <string>

#include "engine/browser/flux_connection.h"

namespace {

using fwsdk::FluxConnection;

// Redirects a request with a body may meet: the one met on the last unit of
// the budget ends it, so four are followed.
constexpr int kRedirectBudget = 5;

enum UseState { kClosed = 0, kBrowsing = 1, kUsedByGet = 2 };

class FluxHTTPConnection final : public FluxConnection {
 public:
  FluxHTTPConnection(Proxy *proxy, FluxOptions *options, const URLData *url)
      : FluxConnection(proxy, options, url) {}
  ~FluxHTTPConnection() override { Close(); }

  Err Open() override {
    Proxy *proxy = FluxOptions_GetProxyData(options_);
    if (proxy == nullptr) proxy = Proxy_Reference(proxy_);
    Err result = FluxOptions_IsSingleConnection(options_)
                     ? HTTPc_OpenSingle(proxy, url_->host, url_->port, url_->user, url_->password,
                                        url_->path, &connection_)
                     : HTTPc_Open(proxy, url_->host, url_->port, url_->user, url_->password,
                                  url_->path, &connection_);
    Proxy_Delete(proxy);
    if (result != Err_None) {
      connection_ = nullptr;
      return result;
    }
    use_ = kBrowsing;
    HTTPc_SetUseByExplore(connection_, 1);
    return Err_None;
  }

  Err Prepare() override { return Err_None; }
  bool IsSecured() override { return false; }
  void Stop() override {
    if (connection_ != nullptr) HTTPc_StoppingConnection(connection_);
  }
  const char *GetMessageText() override { return HTTPc_GetMessageText(connection_); }
  void ResetMessageText() override {}
  Err Mirrors(char *) override { return Err_None; }

  Err Login(const char *user, const char *password) override {
    Err result = PreLoginCheck();
    if (result != Err_None) return result;
    if (cookie()[0] != '\0') HTTPc_SetCookie(connection_, cookie());
    ServerReply reply{};
    result = HTTPc_Login(connection_, user, password, &reply);
    if (result != Err_None) {
      set_error_text(reply.text);
      return result;
    }
    keep_greeting(HTTPc_GetMessageText(connection_));
    if (!HTTPc_IsZelvaneServer(connection_)) return fwsdk::kFluxErrPlainWebServer;
    refresh_session_texts();
    return Err_None;
  }

  Err ChangePassword(const char *user, const char *old_password,
                     const char *new_password) override {
    ServerReply reply{};
    Err result = HTTPc_ChangePassword(connection_, user, old_password, new_password, &reply);
    if (result != Err_None) {
      set_error_text(reply.text);
      return result;
    }
    refresh_session_texts();
    return Err_None;
  }

  Err PreLoginCheck() override { return Err_None; }

  Err Stat(const char *path, FileState64 *state) override {
    File_InitState64(state);
    state->exists = 0;
    Stream *body = nullptr;
    Err result = request_with_body(path, nullptr, &body);
    if (result != Err_None) return result;
    state->exists = 1;
    const int64_t length = HTTPc_GetContentLength(connection_);
    state->size = length > 0 ? static_cast<uint64_t>(length) : 0;
    Time modified{0, 0};
    uint32_t got = 0;
    if (HTTPc_GetAttribute(connection_, HTTPAttribute_LastModified | HTTPAttribute_Response,
                           sizeof modified, &got, &modified) == Err_None)
      state->modified = modified;
    Close();
    return Err_None;
  }

  Err RetrieveDigest(const char *, const char *, uint64_t, uint64_t, uint32_t *, void *) override {
    return Err_Unsupported;
  }

  Err StartRetrieve(const char *path, uint64_t *offset, FileState64 *state,
                    Stream **stream) override {
    *stream = nullptr;
    uint64_t from = offset != nullptr ? *offset : 0;
    Err result = request_with_body(path, &from, stream);
    if (result != Err_None) return result;
    HTTPRange range{};
    uint32_t got = 0;
    const int64_t length = HTTPc_GetContentLength(connection_);
    uint64_t size = length > 0 ? static_cast<uint64_t>(length) : 0;
    if (HTTPc_GetAttribute(connection_, HTTPAttribute_ContentRange | HTTPAttribute_Response,
                           sizeof range, &got, &range) == Err_None) {
      restart_supported_ = 1;
      size = range.end + 1;
    } else {
      restart_supported_ = 0;
      if (offset != nullptr) *offset = 0;
    }
    if (state != nullptr) {
      File_InitState64(state);
      state->size = size;
    }
    return Err_None;
  }

  Err StartStore(const char *, uint64_t *, Stream **) override { return Err_Unsupported; }

  // The body stream belongs to the connection: closing it is the end.
  Err EndTransfer(Stream *) override {
    Close();
    return Err_None;
  }
  Err AbortTransfer(Stream *stream) override { return EndTransfer(stream); }

  Err Move(FluxConnection *, const char *, const char *, int, int *) override {
    return Err_Unsupported;
  }

  bool IsUsedByTransfer() override { return HTTPc_IsBeingUsedByTransfer(connection_) != 0; }
  bool IsUsedByBrowser() override { return HTTPc_IsBeingUsedByExplore(connection_) != 0; }

  Err MakeFolder(const char *) override { return Err_Unsupported; }
  Err ChangeFolder(const char *path) override {
    Err result = reopen_for_browsing();
    return result != Err_None ? result : HTTPc_ChangeDirectory(connection_, path, nullptr);
  }
  Err RemoveFolder(const char *) override { return Err_Unsupported; }
  Err GetCurrentFolder(char *out) override {
    Err result = reopen_for_browsing();
    return result != Err_None ? result : HTTPc_CurrentDirectory(connection_, out, nullptr);
  }
  Err Rename(const char *, const char *) override { return Err_Unsupported; }

  Err ListToFile(const char *path, int, const char *file_path) override {
    Err result = reopen_for_browsing();
    if (result != Err_None) return result;
    result = HTTPc_GetDirectoryList(connection_, path, 2, file_path, nullptr);
    if (result == Err_None) keep_folder_message(HTTPc_GetMessageText(connection_));
    return result;
  }

  Err ListToStream(const char *path, int, Stream *stream) override {
    Err result = reopen_for_browsing();
    if (result != Err_None) return result;
    result = HTTPc_GetDirectoryListStream(connection_, path, 2, stream, nullptr);
    if (result == Err_None) keep_folder_message(HTTPc_GetMessageText(connection_));
    return result;
  }

  Err EndList() override { return Err_None; }

  Err DeleteFile(const char *path) override {
    Err result = reopen_for_browsing();
    return result != Err_None ? result : HTTPc_DeleteFile(connection_, path, nullptr);
  }

  bool IsCommandSupported(int command) override {
    if (command == 0) return true;
    if (command == fwsdk::kFluxCommandChangePassword)
      return fwsdk::flux_features_offer_chpwd(feature_text());
    return false;
  }

  void Close() override {
    if (connection_ == nullptr) return;
    HTTPc_SetUseByExplore(connection_, 0);
    HTTPc_Close(connection_);
    connection_ = nullptr;
    use_ = kClosed;
  }

 private:
  // The cookie and the Features header of the logged-in connection.
  void refresh_session_texts() {
    char text[HTTP_FIELD_SIZE] = {};
    if (HTTPc_GetCookie(connection_, text) == Err_None) set_cookie(text);
    uint32_t length = 0;
    text[0] = '\0';
    if (HTTPc_GetAttribute(connection_, HTTPAttribute_Features | HTTPAttribute_Response,
                           sizeof text, &length, text) == Err_None)
      set_feature_text(text);
  }

  // A connection a GET has used is closed and opened again first.
  Err reopen_for_browsing() {
    if (use_ == kBrowsing) return Err_None;
    Close();
    Err result = Open();
    if (result == Err_None) result = Prepare();
    return result;
  }

  // The request URL after a Location: a full URL replaces it, a path from
  // the root replaces its path, anything else is taken relative to the
  // folder of its path. The request path holds decoded bytes, as an
  // object's path does (the client escapes it when it writes the request),
  // so the escaped path of a Location is decoded first.
  static std::string follow(const std::string &current, const std::string &path,
                            const char *location, std::string *new_path) {
    if (std::strstr(location, "://") != nullptr) {
      *new_path = "";
      return location;
    }
    char decoded[HTTP_FIELD_SIZE];
    String_CopyMax(location, sizeof decoded, decoded);
    URL_Unescape(decoded, decoded);
    if (decoded[0] == '/') {
      *new_path = decoded;
    } else {
      const size_t slash = path.rfind('/');
      *new_path =
          (slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1)) + decoded;
    }
    return current;
  }

  // GET of path on the session's server (from *offset when given), with
  // the redirects the budget allows: 0 with the body stream on a 2xx
  // answer, the transport error, 4 for a redirect without Location, 8 for
  // too many redirects or any other status.
  Err request_with_body(const char *path, const uint64_t *offset, Stream **body) {
    std::string request_path = path != nullptr ? path : "/";
    std::string full_url;  // set once a redirect named another server
    for (int budget = kRedirectBudget;; --budget) {
      Err result = reopen_for_browsing();
      if (result != Err_None) return result;
      HTTPc_SetStringAttribute(connection_, HTTPAttribute_UserAgent | HTTPAttribute_Request,
                               OS_GetApplicationName());
      HTTPc_SetStringAttribute(connection_, HTTPAttribute_Accept | HTTPAttribute_Request, "*/*");
      HTTPc_SetStringAttribute(connection_, HTTPAttribute_Connection | HTTPAttribute_Request,
                               "Keep-Alive");
      if (offset != nullptr) {
        HTTPRange range{*offset, UINT64_MAX};
        HTTPc_SetAttribute(connection_, HTTPAttribute_Range | HTTPAttribute_Request, sizeof range,
                           &range);
      }
      use_ = kUsedByGet;
      ServerReply reply{};
      result = HTTPc_Get(connection_, full_url.empty() ? request_path.c_str() : full_url.c_str(),
                         &reply, body);
      if (result != Err_None) {
        Close();
        return result;
      }
      const int status = reply.reply_code;
      if (status >= 200 && status < 300) return Err_None;
      if (status < 300 || status >= 400) {
        Close();
        return Err_NotFound;
      }
      char location[HTTP_FIELD_SIZE] = {};
      uint32_t length = 0;
      if (HTTPc_GetAttribute(connection_, HTTPAttribute_Location | HTTPAttribute_Response,
                             sizeof location, &length, location) != Err_None ||
          location[0] == '\0') {
        message("Server redirected client, but didn't give location.");
        return Err_Invalid;
      }
      if (budget <= 1) {
        message("Server redirected too many times. Giving up.");
        return Err_NotFound;
      }
      std::string next_path;
      full_url = follow(full_url, request_path, location, &next_path);
      if (!next_path.empty()) {
        request_path = next_path;
        if (!full_url.empty()) full_url.clear();  // a path on the same server
      }
    }
  }

  HTTPc *connection_ = nullptr;
  UseState use_ = kClosed;
};

}  // namespace

namespace fwsdk {

FluxConnection *flux_new_http_connection(Proxy *proxy, FluxOptions *options, const URLData *url) {
  return new (std::nothrow) FluxHTTPConnection(proxy, options, url);
}

}  // namespace fwsdk
