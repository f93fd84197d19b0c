// Multipart form posts: the form is first measured (text items in full,
// stream items by their stated length) for its Content-length, then
// written item by item; a caller may write the data of stream items
// itself, stopping the form at each of them.
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>

#include <cstdio>
#include <cstring>

#include "net/http_internal.h"

namespace {

using namespace fwsdk;

// Where the form goes: counted only, or written to the connection.
struct FormSink {
  Stream *stream;  // NULL: count only
  uint64_t count;
};

Err isink_write(FormSink *sink, const void *data, size_t n) {
  sink->count += n;
  if (sink->stream == nullptr || n == 0) return Err_None;
  return Stream_WriteSync(sink->stream, static_cast<uint32_t>(n), data, nullptr);
}

Err isink_text(FormSink *sink, const char *text) {
  return isink_write(sink, text, std::strlen(text));
}

// A parameter name or value inside double quotes: '"', CR and LF are
// percent-encoded so that no value can end the quotes or the header line.
Err isink_quoted(FormSink *sink, const char *text) {
  for (const char *p = text; *p != '\0';) {
    size_t plain = std::strcspn(p, "\"\r\n");
    Err result = isink_write(sink, p, plain);
    if (result != Err_None || p[plain] == '\0') return result;
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(p[plain]));
    result = isink_write(sink, escaped, 3);
    if (result != Err_None) return result;
    p += plain + 1;
  }
  return Err_None;
}

Err ipart_header(HTTPc *c, FormSink *sink, const HTTPFormData &item) {
  Err result = isink_text(sink, "--");
  if (result == Err_None) result = isink_text(sink, c->boundary);
  if (result == Err_None) result = isink_text(sink, "\r\nContent-Disposition: form-data");
  for (int i = 0; result == Err_None && i < item.parameter_count && item.parameters != nullptr &&
                  item.parameters[i].name != nullptr;
       ++i) {
    const NameValue &pair = item.parameters[i];
    result = isink_text(sink, "; ");
    if (result == Err_None) result = isink_quoted(sink, pair.name);
    if (result == Err_None) result = isink_text(sink, "=\"");
    if (result == Err_None) result = isink_quoted(sink, pair.value != nullptr ? pair.value : "");
    if (result == Err_None) result = isink_text(sink, "\"");
  }
  if (result == Err_None) result = isink_text(sink, "\r\n");
  if (result == Err_None && item.content_type != nullptr) {
    if (http_has_control(item.content_type, std::strlen(item.content_type))) return Err_Invalid;
    result = isink_text(sink, "Content-Type: ");
    if (result == Err_None) result = isink_text(sink, item.content_type);
    if (result == Err_None) result = isink_text(sink, "\r\n");
  }
  if (result == Err_None) result = isink_text(sink, "\r\n");
  return result;
}

// The stream's stated length, exactly: a source that ends early leaves a
// body shorter than its Content-length, which is an error, not a post.
Err ipart_stream(HTTPc *c, FormSink *sink, const HTTPFormData &item) {
  if (sink->stream == nullptr) {
    sink->count += item.stream_length;
    return Err_None;
  }
  if (item.stream == nullptr) return item.stream_length == 0 ? Err_None : Err_Invalid;
  c->pump = Pipe{item.stream, sink->stream};
  uint64_t copied = 0;
  Err result = Pipe_Pump64(&c->pump, item.stream_length, &copied);
  c->pump = Pipe{};
  sink->count += copied;
  if (result == Err_None && copied != item.stream_length) result = Err_Ended;
  return result;
}

// Writes items from `from` on, the closing line after the last. With stop,
// ends after the part header of the next stream item; *at is that item's
// index, or count once the form is complete.
Err iwrite_items(HTTPc *c, FormSink *sink, int count, const HTTPFormData *items, int from,
                 bool stop, int *at) {
  for (int i = from; i < count; ++i) {
    const HTTPFormData &item = items[i];
    Err result = ipart_header(c, sink, item);
    if (result != Err_None) return result;
    if (item.kind == HTTPFormData_Stream) {
      if (stop) {
        *at = i;
        return Err_None;
      }
      result = ipart_stream(c, sink, item);
    } else {
      result = isink_text(sink, item.text != nullptr ? item.text : "");
    }
    if (result == Err_None) result = isink_text(sink, "\r\n");
    if (result != Err_None) return result;
  }
  *at = count;
  Err result = isink_text(sink, "--");
  if (result == Err_None) result = isink_text(sink, c->boundary);
  if (result == Err_None) result = isink_text(sink, "--\r\n");
  return result;
}

Err ifinish(HTTPc *c, Err result) {
  if (result != Err_None) http_disconnect(c);
  return result;
}

}  // namespace

extern "C" {

FWSDK_API Err HTTPc_StartPostForm(HTTPc *c, const char *url, int count, HTTPFormData *items,
                                  int *progress, Stream **stream) {
  if (stream != nullptr) *stream = nullptr;
  if (c == nullptr || stream == nullptr || count < 0 || (count > 0 && items == nullptr))
    return Err_Parameter;
  HTTPLock hold(c);
  std::snprintf(c->boundary, sizeof c->boundary, "--------------------------ov%ld%ld",
                static_cast<long>(OS_Random()), static_cast<long>(OS_Random()));
  char type[HTTP_FIELD_SIZE + 32];
  std::snprintf(type, sizeof type, "multipart/form-data; boundary=%s", c->boundary);
  int at = 0;
  FormSink measure{nullptr, 0};
  Err result = iwrite_items(c, &measure, count, items, 0, false, &at);
  if (result == Err_None) result = http_set_text(c, HTTPAttribute_ContentType, type);
  if (result == Err_None) result = HTTPc_SetContentLength(c, measure.count);
  Stream *body = nullptr;
  if (result == Err_None) result = HTTPc_StartPost(c, url, &body);
  if (result != Err_None) return result;
  FormSink sink{body, 0};
  result = iwrite_items(c, &sink, count, items, 0, progress != nullptr, &at);
  if (progress != nullptr) *progress = at;
  if (result == Err_None) *stream = body;
  return ifinish(c, result);
}

FWSDK_API Err HTTPc_EndPostForm(HTTPc *c, int count, HTTPFormData *items, int *progress,
                                ServerReply *reply, Stream **body) {
  if (body != nullptr) *body = nullptr;
  if (c == nullptr || count < 0 || (count > 0 && items == nullptr)) return Err_Parameter;
  HTTPLock hold(c);
  if (c->base == nullptr) return Err_NotInited;
  if (progress != nullptr && *progress < count) {
    if (*progress < 0) return Err_Parameter;
    // The caller has written the data of item *progress: end it, go on.
    FormSink sink{c->base, 0};
    int at = count;
    Err result = isink_text(&sink, "\r\n");
    if (result == Err_None) result = iwrite_items(c, &sink, count, items, *progress + 1, true, &at);
    *progress = at;
    if (result != Err_None || at < count) return ifinish(c, result);
  }
  return HTTPc_EndPost(c, reply, body);
}

FWSDK_API Err HTTPc_PostForm(HTTPc *c, const char *url, int count, HTTPFormData *items,
                             ServerReply *reply, Stream **body) {
  if (body != nullptr) *body = nullptr;
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  Stream *stream = nullptr;
  Err result = HTTPc_StartPostForm(c, url, count, items, nullptr, &stream);
  if (result != Err_None) return result;
  return HTTPc_EndPostForm(c, count, items, nullptr, reply, body);
}

}  // extern "C"
