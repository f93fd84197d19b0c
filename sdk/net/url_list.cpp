// URL lists: copies of one file, each reached through mirror URLs.
//
// A node and the texts of its parsed URL are one allocation. Every node a
// list takes in can be saved again: a URL whose formatted text would not
// fit the saved record's 1,024-byte string is refused when it is added, so
// a list never holds what it could not write. Nothing here prints a URL:
// they may carry passwords.
#include <fwsdk/OS.h>
#include <fwsdk/URLList.h>

#include <cstring>

struct URLList {
  URLListNode *first;
  URLList *next;
};

namespace {

constexpr uint32_t kURLListTag = fwsdk::tag("qrts");
constexpr uint32_t kURLListVersion = 2;
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// A new node holding a copy of the URL; 10 when its text would not fit a
// saved record, 3 when out of memory.
Err iURLList_NewNode(const URLData *url, URLListNode **out) {
  *out = nullptr;
  char text[URL_TEXT_SIZE];
  Err error = URL_FromData(url, text);
  if (error != Err_None) return error;
  size_t size = sizeof(URLListNode) + static_cast<size_t>(URL_SizeData(url));
  auto *node = static_cast<URLListNode *>(Memory_NewZero(size));
  if (node == nullptr) return Err_Memory;
  URL_CopyData(url, reinterpret_cast<char *>(node + 1), &node->url);
  node->state.size = kUnknownSize;
  *out = node;
  return Err_None;
}

// Parses text (at most 1,023 characters) into a new node.
Err iURLList_NewTextNode(const char *text, size_t length, URLListNode **out) {
  *out = nullptr;
  if (length >= URL_TEXT_SIZE) return Err_Exceed;
  char copy[URL_TEXT_SIZE];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  URLData url;
  Err error = URL_ToData(copy, &url);
  if (error != Err_None) return error;
  return iURLList_NewNode(&url, out);
}

void iURLList_FreeNodes(URLListNode *node) {
  while (node != nullptr) {
    URLListNode *next = node->next;
    Memory_Delete(node);
    node = next;
  }
}

URLListNode *iURLList_FindInCopy(URLList *copy, const URLData *url) {
  for (URLListNode *node = copy->first; node != nullptr; node = node->next)
    if (URL_CompareData(&node->url, url) == 0) return node;
  return nullptr;
}

// The copy holding a node equal to the given one; NULL when none.
URLList *iURLList_CopyOf(URLList *list, const URLListNode *node) {
  for (URLList *copy = list; copy != nullptr; copy = copy->next)
    if (iURLList_FindInCopy(copy, &node->url) != nullptr) return copy;
  return nullptr;
}

void iURLList_Append(URLList *copy, URLListNode *node) {
  URLListNode **link = &copy->first;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
}

Err iURLList_NewCopy(URLListNode *node, URLList **out) {
  *out = static_cast<URLList *>(Memory_NewZero(sizeof(URLList)));
  if (*out == nullptr) return Err_Memory;
  (*out)->first = node;
  return Err_None;
}

// ---- The saved record ----

bool iURLList_Stopped(Traverse *traverse) {
  Err error = Traverse_GetError(traverse);
  return error != Err_None && error != Err_Exceed;
}

int iURLList_Clear(Traverse *, void *data) {
  *static_cast<URLList **>(data) = nullptr;
  return Err_None;
}

int iURLList_DeleteRecord(Traverse *, void *data) {
  auto **list = static_cast<URLList **>(data);
  URLList_Delete(*list);
  *list = nullptr;
  return Err_None;
}

int iURLList_WriteRecord(Traverse *traverse, void *data) {
  URLList *list = *static_cast<URLList **>(data);
  uint32_t tag = kURLListTag;
  uint32_t version = kURLListVersion;
  uint32_t copies = 0;
  for (URLList *copy = list; copy != nullptr; copy = copy->next) ++copies;
  Traverse_Tag(traverse, kURLListTag, &tag);
  Traverse_Version(traverse, kURLListVersion, &version);
  Traverse_Uns32(traverse, &copies);
  Traverse_Validate(traverse, copies != 0);
  for (URLList *copy = list; copy != nullptr && !iURLList_Stopped(traverse); copy = copy->next) {
    uint32_t nodes = 0;
    for (URLListNode *node = copy->first; node != nullptr; node = node->next) ++nodes;
    Traverse_Uns32(traverse, &nodes);
    for (URLListNode *node = copy->first; node != nullptr && !iURLList_Stopped(traverse);
         node = node->next) {
      char text[URL_TEXT_SIZE];
      Err error = URL_FromData(&node->url, text);
      if (error != Err_None) {
        Traverse_SetError(traverse, error);
        break;
      }
      Traverse_Uns32(traverse, &node->user_data);
      Traverse_String(traverse, sizeof text, text);
      Traverse_FileState(traverse, &node->state);
    }
  }
  return Traverse_GetError(traverse);
}

// One saved node: its word, text and state. *node gets a new node when the
// text parses, else stays NULL; only stream and memory errors are returned.
Err iURLList_ReadNode(Traverse *traverse, URLListNode **node) {
  *node = nullptr;
  uint32_t word = 0;
  char text[URL_TEXT_SIZE];
  FileState state{};
  Err before = Traverse_GetError(traverse);
  Traverse_Uns32(traverse, &word);
  Err cut = Traverse_String(traverse, sizeof text, text);
  // A text cut to the buffer is not the URL that was saved: the node is
  // skipped like any URL that does not parse, and the cut is not the
  // record's error.
  if (cut == Err_Exceed && before == Err_None) Traverse_SetError(traverse, Err_None);
  Traverse_FileState(traverse, &state);
  if (iURLList_Stopped(traverse)) return Traverse_GetError(traverse);
  if (cut == Err_Exceed) return Err_None;
  Err error = iURLList_NewTextNode(text, std::strlen(text), node);
  if (error == Err_Memory) return error;
  if (*node != nullptr) {
    (*node)->user_data = word;
    (*node)->state = state;
  }
  return Err_None;
}

// Reads one saved copy; *copy stays NULL when none of its URLs parses.
Err iURLList_ReadCopy(Traverse *traverse, URLList **copy) {
  *copy = nullptr;
  uint32_t nodes = 0;
  Traverse_Uns32(traverse, &nodes);
  Traverse_Validate(traverse, nodes != 0);
  for (uint32_t i = 0; i < nodes && !iURLList_Stopped(traverse); ++i) {
    URLListNode *node = nullptr;
    Err error = iURLList_ReadNode(traverse, &node);
    if (error == Err_None && node != nullptr) {
      if (*copy == nullptr) {
        error = iURLList_NewCopy(node, copy);
      } else if (iURLList_FindInCopy(*copy, &node->url) != nullptr) {
        Memory_Delete(node);
      } else {
        iURLList_Append(*copy, node);
      }
      if (error != Err_None) Memory_Delete(node);
    }
    if (error != Err_None) Traverse_SetError(traverse, error);
  }
  return Traverse_GetError(traverse);
}

int iURLList_ReadRecord(Traverse *traverse, void *data) {
  auto **out = static_cast<URLList **>(data);
  uint32_t tag = 0;
  uint32_t version = 0;
  uint32_t copies = 0;
  Traverse_Tag(traverse, kURLListTag, &tag);
  Traverse_Version(traverse, kURLListVersion, &version);
  Traverse_Uns32(traverse, &copies);
  Traverse_Validate(traverse, copies != 0);
  URLList *list = nullptr;
  URLList **link = &list;
  for (uint32_t i = 0; i < copies && !iURLList_Stopped(traverse); ++i) {
    iURLList_ReadCopy(traverse, link);
    if (*link != nullptr) link = &(*link)->next;
  }
  if (iURLList_Stopped(traverse)) {
    URLList_Delete(list);
    return Traverse_GetError(traverse);
  }
  *out = list;
  return Traverse_GetError(traverse);
}

const TraverseModeMethodTable kURLListMethods = {{
    iURLList_Clear,         // Init
    iURLList_Clear,         // New
    iURLList_DeleteRecord,  // Delete
    iURLList_ReadRecord,    // Read
    iURLList_WriteRecord,   // Write
}};

// Replaces old_node (a node of copy) with node, keeping word, state and
// place; frees the old node.
void iURLList_Replace(URLList *copy, URLListNode *old_node, URLListNode *node) {
  node->user_data = old_node->user_data;
  node->state = old_node->state;
  node->next = old_node->next;
  URLListNode **link = &copy->first;
  while (*link != old_node) link = &(*link)->next;
  *link = node;
  Memory_Delete(old_node);
}

}  // namespace

extern "C" {

FWSDK_API Err URLList_New(const char *text, URLList **list) {
  *list = nullptr;
  if (text == nullptr) return Err_Invalid;
  URLListNode *node = nullptr;
  Err error = iURLList_NewTextNode(text, std::strlen(text), &node);
  if (error == Err_None) error = iURLList_NewCopy(node, list);
  if (error != Err_None) Memory_Delete(node);
  return error;
}

FWSDK_API Err URLList_NewData(const URLData *urldata, URLList **list) {
  *list = nullptr;
  if (urldata == nullptr) return Err_Invalid;
  URLListNode *node = nullptr;
  Err error = iURLList_NewNode(urldata, &node);
  if (error == Err_None) error = iURLList_NewCopy(node, list);
  if (error != Err_None) Memory_Delete(node);
  return error;
}

FWSDK_API void URLList_Delete(URLList *list) {
  while (list != nullptr) {
    URLList *next = list->next;
    iURLList_FreeNodes(list->first);
    Memory_Delete(list);
    list = next;
  }
}

FWSDK_API URLListNode *URLList_NextCopy(URLList *list, URLListNode *node) {
  if (list == nullptr) return nullptr;
  if (node == nullptr) return list->first;
  URLList *copy = iURLList_CopyOf(list, node);
  return copy != nullptr && copy->next != nullptr ? copy->next->first : nullptr;
}

FWSDK_API URLListNode *URLList_NextMirror(URLList *list, URLListNode *node) {
  if (node == nullptr) return list != nullptr ? list->first : nullptr;
  return node->next;
}

FWSDK_API URLListNode *URLList_FindURL(URLList *list, const char *text) {
  if (text == nullptr || std::strlen(text) >= URL_TEXT_SIZE) return nullptr;
  char copy[URL_TEXT_SIZE];
  std::memcpy(copy, text, std::strlen(text) + 1);
  URLData url;
  if (URL_ToData(copy, &url) != Err_None) return nullptr;
  for (URLList *c = list; c != nullptr; c = c->next) {
    URLListNode *found = iURLList_FindInCopy(c, &url);
    if (found != nullptr) return found;
  }
  return nullptr;
}

FWSDK_API Err URLList_GetFileName(URLList *list, URLListNode *node, char *out) {
  out[0] = '\0';
  if (node == nullptr) node = list != nullptr ? list->first : nullptr;
  if (node == nullptr) return Err_NotInited;
  if (node->url.path == nullptr) return Err_None;
  return File_SplitDir(node->url.path, nullptr, out) < 0 ? Err_Invalid : Err_None;
}

FWSDK_API Err URLList_EditURLData(URLList *list, const URLData *urldata, URLListNode **node) {
  if (list == nullptr || urldata == nullptr || node == nullptr || *node == nullptr)
    return Err_Invalid;
  URLList *copy = iURLList_CopyOf(list, *node);
  if (copy == nullptr) return Err_NotFound;
  URLListNode *old_node = iURLList_FindInCopy(copy, &(*node)->url);
  URLListNode *fresh = nullptr;
  Err error = iURLList_NewNode(urldata, &fresh);
  if (error != Err_None) return error;
  iURLList_Replace(copy, old_node, fresh);
  *node = fresh;
  return Err_None;
}

FWSDK_API Err URLList_EditURL(URLList *list, const char *text, URLListNode **node) {
  if (text == nullptr) return Err_Invalid;
  if (std::strlen(text) >= URL_TEXT_SIZE) return Err_Exceed;
  char copy[URL_TEXT_SIZE];
  std::memcpy(copy, text, std::strlen(text) + 1);
  URLData url;
  Err error = URL_ToData(copy, &url);
  if (error != Err_None) return error;
  return URLList_EditURLData(list, &url, node);
}

FWSDK_API Err URLList_AddMirror(URLList *list, URLListNode *node, const char *texts, int *added) {
  if (added != nullptr) *added = 0;
  if (list == nullptr || list->first == nullptr) return Err_NotInited;
  if (texts == nullptr) return Err_Invalid;
  URLList *copy = node == nullptr ? list : iURLList_CopyOf(list, node);
  if (copy == nullptr) return Err_NotFound;
  const char *part = texts;
  for (;;) {
    const char *end = std::strchr(part, ';');
    size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
    URLListNode *fresh = nullptr;
    Err error = iURLList_NewTextNode(part, length, &fresh);
    if (error != Err_None && error != Err_Invalid) return error;
    if (fresh != nullptr && iURLList_FindInCopy(copy, &fresh->url) != nullptr) {
      Memory_Delete(fresh);
    } else if (fresh != nullptr) {
      iURLList_Append(copy, fresh);
      if (added != nullptr) *added = 1;
    }
    if (end == nullptr) return Err_None;
    part = end + 1;
  }
}

FWSDK_API Err Traverse_URLList(Traverse *traverse, URLList **list) {
  if (iURLList_Stopped(traverse)) return Traverse_GetError(traverse);
  Traverse_ModeMethodTable(traverse, &kURLListMethods, list);
  return Traverse_GetError(traverse);
}

}  // extern "C"
