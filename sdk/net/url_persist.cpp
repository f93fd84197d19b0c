// Serialized form of URL records: String(1,024) scheme, user, password and
// host, Uns32 port, String(1,024) path; NULL texts are written empty and
// read back as NULL.
#include <fwsdk/OS.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>

#include <cstring>

namespace {

// A hard error stops a traversal; 10 (a cut text) lets it go on.
bool iURL_Stopped(Traverse *traverse) {
  Err error = Traverse_GetError(traverse);
  return error != Err_None && error != Err_Exceed;
}

// Reads one text at *cursor: kept (and the cursor moved past its NUL) when
// not empty, else the field stays NULL.
void iURL_ReadText(Traverse *traverse, char **cursor, char **field) {
  *field = nullptr;
  Traverse_String(traverse, URL_TEXT_SIZE, *cursor);
  if (iURL_Stopped(traverse) || (*cursor)[0] == '\0') return;
  *field = *cursor;
  *cursor += std::strlen(*cursor) + 1;
}

void iURL_WriteText(Traverse *traverse, const char *text) {
  char empty[1] = "";
  Traverse_String(traverse, URL_TEXT_SIZE, text != nullptr ? const_cast<char *>(text) : empty);
}

// Room for the five texts of one record in Read mode.
constexpr size_t kRecordTexts = 5 * URL_TEXT_SIZE;

}  // namespace

extern "C" {

FWSDK_API Err Traverse_URLDataStruct(Traverse *traverse, char **cursor, URLData *urldata) {
  if (iURL_Stopped(traverse)) return Traverse_GetError(traverse);
  TraverseMode mode = Traverse_GetMode(traverse);
  if (mode == TraverseMode_Read) {
    char **leading[] = {&urldata->scheme, &urldata->user, &urldata->password, &urldata->host};
    urldata->path = nullptr;
    for (char **field : leading) iURL_ReadText(traverse, cursor, field);
    uint32_t port = 0;
    Traverse_Uns32(traverse, &port);
    urldata->port = static_cast<int32_t>(port);
    iURL_ReadText(traverse, cursor, &urldata->path);
    if (!iURL_Stopped(traverse))
      Traverse_Validate(traverse, urldata->scheme != nullptr &&
                                      (urldata->host != nullptr || urldata->path != nullptr));
  } else if (mode == TraverseMode_Write) {
    const char *leading[] = {urldata->scheme, urldata->user, urldata->password, urldata->host};
    for (const char *text : leading) iURL_WriteText(traverse, text);
    uint32_t port = static_cast<uint32_t>(urldata->port);
    Traverse_Uns32(traverse, &port);
    iURL_WriteText(traverse, urldata->path);
  }
  return Traverse_GetError(traverse);
}

FWSDK_API Err Traverse_URLData(Traverse *traverse, URLData **urldata) {
  if (iURL_Stopped(traverse)) return Traverse_GetError(traverse);
  switch (Traverse_GetMode(traverse)) {
    case TraverseMode_Init:
      *urldata = nullptr;
      break;
    case TraverseMode_Delete:
      Traverse_MemoryEnd(traverse, reinterpret_cast<void **>(urldata));
      break;
    case TraverseMode_Write:
      Traverse_URLDataStruct(traverse, nullptr, *urldata);
      break;
    case TraverseMode_Read: {
      *urldata = nullptr;
      char texts[kRecordTexts];
      char *cursor = texts;
      URLData local;
      Traverse_URLDataStruct(traverse, &cursor, &local);
      if (iURL_Stopped(traverse)) break;
      // The copy is a block of the traversal, so a failure further on frees
      // it with everything else the traversal made.
      size_t size = sizeof(URLData) + static_cast<size_t>(URL_SizeData(&local));
      if (Traverse_MemoryStart(traverse, static_cast<uint32_t>(size),
                               reinterpret_cast<void **>(urldata)) == Err_None &&
          *urldata != nullptr)
        URL_CopyData(&local, reinterpret_cast<char *>(*urldata + 1), *urldata);
      break;
    }
    default:
      break;
  }
  return Traverse_GetError(traverse);
}

}  // extern "C"
