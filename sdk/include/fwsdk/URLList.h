/* URL lists: where one file can be found. A list holds one or more copies
 * (different files with the same content), each reached through one or more
 * mirror URLs. Every URL node carries a caller's word and a FileState of
 * what is known about the file there.
 *
 * A list handle is its first copy; nodes belong to the list and stay valid
 * until the list is deleted or the node is replaced by URLList_EditURL(Data).
 * A list is used by one thread at a time.
 *
 * Saved form (tag 'qrts', version 2; not the transfer engine's mirror list,
 * which shares tag and version in another layout):
 *   Tag, Version, Uns32 copy count (at least 1), then per copy Uns32 node
 *   count (at least 1) and per node Uns32 user word, String(1,024) the URL
 *   as URL_FromData formats it, FileState.
 * The URL text is saved as it is, passwords included, so the form stays
 * readable by every reader of it; keep such records in private files. No
 * function here prints a URL. */
#ifndef FWSDK_URLLIST_H
#define FWSDK_URLLIST_H

#include <fwsdk/Base.h>
#include <fwsdk/File.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>

FWSDK_EXTERN_C_BEGIN

typedef struct URLList URLList;

/* One URL of a copy. The caller may change user_data and state; url and
 * next belong to the list. */
typedef struct URLListNode {
  uint32_t user_data; /* 0 in a new node */
  URLData url;
  FileState state; /* new: not existing, not a folder, size 0xFFFFFFFF (unknown), time zero */
  struct URLListNode *next; /* the next mirror of the same copy */
} URLListNode;

/* A list of one copy holding one node. The text is at most 1,023
 * characters (10 beyond); its parse error; 10 when the URL formatted again
 * would not fit a saved record; 3 when out of memory. *list is NULL on
 * failure. */
FWSDK_API Err URLList_New(const char *text, URLList **list);
FWSDK_API Err URLList_NewData(const URLData *urldata, URLList **list);
/* Frees every copy and node; NULL does nothing. */
FWSDK_API void URLList_Delete(URLList *list);

/* NULL node: the first node of the first copy. Else the first node of the
 * copy after the one holding a URL equal to the node's; NULL when none. */
FWSDK_API URLListNode *URLList_NextCopy(URLList *list, URLListNode *node);
/* NULL node: the first node of the first copy. Else the next node of the
 * same copy, NULL after the last. */
FWSDK_API URLListNode *URLList_NextMirror(URLList *list, URLListNode *node);
/* The first node, copy by copy, whose URL equals the text's
 * (URL_CompareData); NULL when the text does not parse or none matches. */
FWSDK_API URLListNode *URLList_FindURL(URLList *list, const char *text);
/* The last path component of the node's URL (the first node for NULL) into
 * out (1,024 bytes); "" when the URL has no path. */
FWSDK_API Err URLList_GetFileName(URLList *list, URLListNode *node, char *out);

/* Replaces *node (found in the list by its URL) with a new node for the
 * URL, keeping its user word, state and place; *node becomes the new node
 * and the old one is freed. 8 when the node's URL is not in the list; the
 * errors of URLList_New. */
FWSDK_API Err URLList_EditURLData(URLList *list, const URLData *urldata, URLListNode **node);
FWSDK_API Err URLList_EditURL(URLList *list, const char *text, URLListNode **node);
/* Adds the ';'-separated URLs to the end of the copy holding node (the
 * first copy for NULL). A part that does not parse (4), an empty part
 * included, is skipped, as is a URL the copy already holds; another error
 * of a part is returned, the parts before it staying added. *added (may be
 * NULL) becomes 1 when a node was added, else 0. 6 for a NULL list; 8 when
 * the node's URL is not in the list. */
FWSDK_API Err URLList_AddMirror(URLList *list, URLListNode *node, const char *texts, int *added);

/* Init and New set *list to NULL; Delete frees it and sets NULL; Write and
 * Read use the saved form. Reading skips URLs that do not parse, URLs the
 * copy already holds and copies none of whose URLs parse; a record of no
 * copies or a copy of no nodes is invalid (4). On an error nothing read is
 * kept and *list is left as it was. */
FWSDK_API Err Traverse_URLList(Traverse *traverse, URLList **list);

FWSDK_EXTERN_C_END

#endif /* FWSDK_URLLIST_H */
