/* Items of a multipart form post: the HTTP client writes them into a
 * request body and zvx URLs carry them as post data. The arrays belong to
 * the caller; HTTPFormData_Empty frees what an item holds. */
#ifndef FWSDK_HTTPFORMDATA_H
#define FWSDK_HTTPFORMDATA_H

#include <fwsdk/Base.h>
#include <fwsdk/NameValue.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

enum { HTTPFormData_Text = 0, HTTPFormData_Stream = 1 };

typedef struct HTTPFormData {
  /* The name=value pairs of the part's Content-Disposition: a list made by
   * NameValue_ParseString (one block, ended by {NULL, NULL}) or NULL. */
  int parameter_count;
  NameValue *parameters;
  char *content_type; /* heap text or NULL */
  int kind;           /* HTTPFormData_Text or HTTPFormData_Stream */
  char *text;         /* heap text of a text item */
  Stream *stream;     /* data of a stream item; deleted by HTTPFormData_Empty */
  uint64_t stream_length;
} HTTPFormData;

/* Clears an item (no parameters, text kind, nothing held). */
FWSDK_API void HTTPFormData_Init(HTTPFormData *item);
/* Frees the parameters, content type, text and stream of an item and
 * clears it; NULL does nothing. */
FWSDK_API void HTTPFormData_Empty(HTTPFormData *item);

FWSDK_EXTERN_C_END

#endif /* FWSDK_HTTPFORMDATA_H */
