// Mirror lists: the URLs of one file on several servers, tried in order.
//
// A node and its URL text are one allocation; the parsed URL points into
// the text. Every URL a list takes in must also be savable: with its tried
// mark and scrambled it has to fit the record's 1,024-byte string, so a
// longer URL is refused (10) when it is added rather than written into a
// record that could not be read back. The texts are saved scrambled
// because URLs can carry passwords; nothing here prints them.
#include <fwsdk/Crypt.h>
#include <fwsdk/OS.h>

#include <cstring>

#include "engine/stats/server_stats.h"

namespace {

constexpr uint32_t kMirrorListTag = fwsdk::tag("qrts");
constexpr uint32_t kMirrorListVersion = 2;
// The string bound of a saved node.
constexpr uint32_t kSavedTextSize = FWSDK_STANDARD_KEY_BUFFER;
constexpr char kTriedMark = '!';
constexpr char kUntriedMark = ' ';

void iMirrorList_FreeNodes(MirrorList *node) {
  while (node != nullptr) {
    MirrorList *next = node->next;
    Memory_Delete(node);
    node = next;
  }
}

// The URL's text as it is saved (without the mark); 10 when it is longer
// than a saved node can hold.
Err iMirrorList_SavedText(const URLData *url, char (&out)[URL_TEXT_SIZE]) {
  Err error = URL_FromData(url, out);
  if (error == Err_None && std::strlen(out) > kMirrorURLMaxLength) error = Err_Exceed;
  if (error != Err_None) out[0] = '\0';
  return error;
}

// A new untried node of length characters of text, reference count 1.
Err iMirrorList_NewNode(const char *text, size_t length, MirrorList **out) {
  *out = nullptr;
  auto *node = static_cast<MirrorList *>(Memory_NewZero(sizeof(MirrorList) + length + 1));
  if (node == nullptr) return Err_Memory;
  std::memcpy(node->text, text, length);
  node->text[length] = '\0';
  node->ref_count = 1;
  Err error = URL_ToData(node->text, &node->url);
  char saved[URL_TEXT_SIZE];
  if (error == Err_None) error = iMirrorList_SavedText(&node->url, saved);
  if (error != Err_None) {
    Memory_Delete(node);
    return error;
  }
  *out = node;
  return Err_None;
}

MirrorList *iMirrorList_Last(MirrorList *list) {
  while (list->next != nullptr) list = list->next;
  return list;
}

// ---- The saved record ----

bool iMirrorList_Stopped(Traverse *traverse) {
  Err error = Traverse_GetError(traverse);
  return error != Err_None && error != Err_Exceed;
}

int iMirrorList_Clear(Traverse *, void *data) {
  *static_cast<MirrorList **>(data) = nullptr;
  return Err_None;
}

int iMirrorList_DeleteRecord(Traverse *, void *data) {
  auto **list = static_cast<MirrorList **>(data);
  iMirrorList_Release(*list);
  *list = nullptr;
  return Err_None;
}

// One saved node: its text read, unscrambled from version 2 on, and
// parsed. A text cut to the bound or an URL too long to be saved again
// make the record invalid.
Err iMirrorList_ReadNode(Traverse *traverse, uint32_t version, MirrorList **out) {
  *out = nullptr;
  char text[kSavedTextSize];
  Err error = Traverse_String(traverse, sizeof text, text);
  if (error == Err_Exceed) return Err_Invalid;
  if (error != Err_None) return error;
  if (version >= 2) {
    int length = StandardKey_Decrypt(text, text);
    if (length < 0) return length == -Err_Exceed ? Err_Invalid : -length;
  }
  if (text[0] == '\0') return Err_Invalid;
  error = iMirrorList_NewNode(text + 1, std::strlen(text + 1), out);
  if (error == Err_Exceed) error = Err_Invalid;
  if (error == Err_None) (*out)->tried = text[0] == kTriedMark;
  return error;
}

int iMirrorList_ReadRecord(Traverse *traverse, void *data) {
  auto **list = static_cast<MirrorList **>(data);
  *list = nullptr;
  uint32_t tag = 0;
  uint32_t version = 0;
  uint32_t count = 0;
  Traverse_Tag(traverse, kMirrorListTag, &tag);
  Traverse_Version(traverse, kMirrorListVersion, &version);
  Traverse_Uns32(traverse, &count);
  if (iMirrorList_Stopped(traverse)) return Traverse_GetError(traverse);
  Traverse_Validate(traverse, count != 0);
  MirrorList *first = nullptr;
  MirrorList **link = &first;
  for (uint32_t i = 0; i < count && !iMirrorList_Stopped(traverse); ++i) {
    Err error = iMirrorList_ReadNode(traverse, version, link);
    if (error != Err_None) {
      Traverse_SetError(traverse, error);
      break;
    }
    link = &(*link)->next;
  }
  if (iMirrorList_Stopped(traverse)) {
    iMirrorList_FreeNodes(first);
    return Traverse_GetError(traverse);
  }
  if (first != nullptr) first->ref_count = 1;
  *list = first;
  return Traverse_GetError(traverse);
}

int iMirrorList_WriteRecord(Traverse *traverse, void *data) {
  MirrorList *list = *static_cast<MirrorList **>(data);
  uint32_t tag = kMirrorListTag;
  uint32_t version = kMirrorListVersion;
  uint32_t count = 0;
  for (MirrorList *node = list; node != nullptr; node = node->next) ++count;
  Traverse_Tag(traverse, kMirrorListTag, &tag);
  Traverse_Version(traverse, kMirrorListVersion, &version);
  Traverse_Uns32(traverse, &count);
  Traverse_Validate(traverse, count != 0);
  for (MirrorList *node = list; node != nullptr && !iMirrorList_Stopped(traverse);
       node = node->next) {
    char plain[1 + URL_TEXT_SIZE];
    char scrambled[kSavedTextSize];
    plain[0] = node->tried ? kTriedMark : kUntriedMark;
    char url[URL_TEXT_SIZE];
    Err error = iMirrorList_SavedText(&node->url, url);
    if (error == Err_None) {
      std::memcpy(plain + 1, url, std::strlen(url) + 1);
      int length = StandardKey_Crypt(plain, scrambled);
      if (length < 0) error = -length;
    }
    if (error != Err_None) {
      Traverse_SetError(traverse, error == Err_Exceed ? Err_Invalid : error);
      break;
    }
    Traverse_String(traverse, sizeof scrambled, scrambled);
  }
  return Traverse_GetError(traverse);
}

const TraverseModeMethodTable kMirrorListMethods = {{
    iMirrorList_Clear,         // Init
    iMirrorList_Clear,         // New
    iMirrorList_DeleteRecord,  // Delete
    iMirrorList_ReadRecord,    // Read
    iMirrorList_WriteRecord,   // Write
}};

}  // namespace

Err iMirrorList_New(const char *text, MirrorList **out) {
  *out = nullptr;
  if (text == nullptr) return Err_Invalid;
  return iMirrorList_NewNode(text, std::strlen(text), out);
}

Err iMirrorList_NextUntried(MirrorList *list, URLData **out) {
  *out = nullptr;
  for (MirrorList *node = list; node != nullptr; node = node->next) {
    if (node->tried) continue;
    *out = URL_DuplicateData(&node->url);
    return *out != nullptr ? Err_None : Err_Memory;
  }
  return Err_NotFound;
}

Err iMirrorList_Add(MirrorList *list, const char *text, int *added) {
  if (added != nullptr) *added = 0;
  if (list == nullptr || text == nullptr) return Err_Invalid;
  const char *piece = text;
  for (;;) {
    const char *end = std::strchr(piece, ';');
    size_t length = end != nullptr ? static_cast<size_t>(end - piece) : std::strlen(piece);
    MirrorList *node = nullptr;
    Err error = iMirrorList_NewNode(piece, length, &node);
    if (error != Err_None && error != Err_Invalid) return error;
    if (node != nullptr && iMirrorList_Find(list, &node->url) != nullptr) {
      Memory_Delete(node);
    } else if (node != nullptr) {
      node->ref_count = 0;
      iMirrorList_Last(list)->next = node;
      if (added != nullptr) *added = 1;
    }
    if (end == nullptr) return Err_None;
    piece = end + 1;
  }
}

MirrorList *iMirrorList_Find(MirrorList *list, const URLData *url) {
  for (MirrorList *node = list; node != nullptr; node = node->next)
    if (URL_CompareData(&node->url, url) == 0) return node;
  return nullptr;
}

void iMirrorList_ClearTried(MirrorList *list) {
  for (MirrorList *node = list; node != nullptr; node = node->next) node->tried = 0;
}

int iMirrorList_CountUntried(const MirrorList *list) {
  int count = 0;
  for (const MirrorList *node = list; node != nullptr; node = node->next)
    if (!node->tried) ++count;
  return count;
}

void iMirrorList_Release(MirrorList *list) {
  if (list == nullptr || --list->ref_count > 0) return;
  iServerStats_Flush();
  iMirrorList_FreeNodes(list);
}

void iMirrorList_MarkFailed(MirrorList *list, const URLData *url) {
  // The mark must not depend on the statistics: without it the client
  // would try the same mirror again and again.
  bool locked = fwsdk::server_stats_lock();
  MirrorList *node = iMirrorList_Find(list, url);
  if (node != nullptr) {
    node->tried = 1;
    if (locked) fwsdk::server_stats_record_failure_locked(&node->url);
  }
  if (locked) fwsdk::server_stats_unlock();
}

Err iMirrorList_Traverse(Traverse *traverse, MirrorList **list) {
  if (iMirrorList_Stopped(traverse)) return Traverse_GetError(traverse);
  Traverse_ModeMethodTable(traverse, &kMirrorListMethods, list);
  return Traverse_GetError(traverse);
}
