// Form items of multipart posts: clearing and freeing one item.
#include <fwsdk/HTTPFormData.h>
#include <fwsdk/OS.h>

extern "C" {

FWSDK_API void HTTPFormData_Init(HTTPFormData *item) {
  if (item == nullptr) return;
  *item = HTTPFormData{};
  item->kind = HTTPFormData_Text;
}

FWSDK_API void HTTPFormData_Empty(HTTPFormData *item) {
  if (item == nullptr) return;
  Memory_Delete(item->parameters);
  Memory_Delete(item->content_type);
  Memory_Delete(item->text);
  Stream_Delete(item->stream);
  HTTPFormData_Init(item);
}

}  // extern "C"
