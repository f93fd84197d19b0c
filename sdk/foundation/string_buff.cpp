// StringBuff: a growable text owned by its record. Every change reallocates
// the text to exactly the capacity it needs; when memory runs out the change
// fails with Err_Memory and the buffer stays as it was.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <climits>
#include <cstring>

namespace {

// Makes the buffer's text its first `keep` characters followed by n bytes
// of addition. The addition may lie inside the buffer's own text.
Err set_text(StringBuff *buff, int keep, const char *addition, size_t n) {
  const size_t new_length = static_cast<size_t>(keep) + n;
  if (new_length >= static_cast<size_t>(INT_MAX)) return Err_Memory;
  const size_t new_capacity = new_length + 1;
  const char *old_text = buff->text;
  const bool inside = addition >= old_text && addition < old_text + buff->capacity;
  const size_t offset = inside ? static_cast<size_t>(addition - old_text) : 0;

  if (new_capacity > static_cast<size_t>(buff->capacity)) {
    auto *grown = static_cast<char *>(Memory_Realloc(buff->text, new_capacity));
    if (grown == nullptr) return Err_Memory;
    buff->text = grown;
    if (inside) addition = grown + offset;
    std::memmove(grown + keep, addition, n);
    grown[new_length] = '\0';
  } else {
    // Shrinking: the bytes move first, while the whole old block still holds
    // them. Should the smaller block not be had, the larger one is kept.
    std::memmove(buff->text + keep, addition, n);
    buff->text[new_length] = '\0';
    auto *shrunk = static_cast<char *>(Memory_Realloc(buff->text, new_capacity));
    if (shrunk == nullptr) {
      buff->length = static_cast<int>(new_length);
      return Err_None;
    }
    buff->text = shrunk;
  }
  buff->capacity = static_cast<int>(new_capacity);
  buff->length = static_cast<int>(new_length);
  return Err_None;
}

}  // namespace

extern "C" {

FWSDK_API StringBuff *StringBuff_New(const char *text, int extra_capacity, int user_value) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  const size_t extra = extra_capacity > 0 ? static_cast<size_t>(extra_capacity) : 0;
  if (length + extra >= static_cast<size_t>(INT_MAX)) return nullptr;
  auto *buff = static_cast<StringBuff *>(Memory_New(sizeof(StringBuff)));
  if (buff == nullptr) return nullptr;
  buff->text = static_cast<char *>(Memory_New(length + extra + 1));
  if (buff->text == nullptr) {
    Memory_Delete(buff);
    return nullptr;
  }
  if (length > 0) std::memcpy(buff->text, text, length);
  buff->text[length] = '\0';
  buff->length = static_cast<int>(length);
  buff->capacity = static_cast<int>(length + extra + 1);
  buff->user_value = user_value;
  return buff;
}

FWSDK_API Err StringBuff_Delete(StringBuff *buff) {
  if (buff == nullptr) return Err_Invalid;
  Memory_Delete(buff->text);
  Memory_Delete(buff);
  return Err_None;
}

FWSDK_API char *StringBuff_ToString(StringBuff *buff) {
  if (buff == nullptr) return nullptr;
  char *text = buff->text;
  Memory_Delete(buff);
  return text;
}

FWSDK_API const char *StringBuff_String(const StringBuff *buff) {
  return buff != nullptr ? buff->text : nullptr;
}

FWSDK_API int StringBuff_Length(const StringBuff *buff) {
  return buff != nullptr ? buff->length : 0;
}

FWSDK_API char *StringBuff_DupString(const StringBuff *buff) {
  return buff != nullptr ? String_Duplicate(buff->text) : nullptr;
}

FWSDK_API StringBuff *StringBuff_Duplicate(const StringBuff *buff) {
  if (buff == nullptr) return nullptr;
  return StringBuff_New(buff->text, buff->capacity - buff->length - 1, buff->user_value);
}

// A NULL buffer is refused with Err_Invalid; a NULL text or source is left
// alone and changes nothing.
FWSDK_API Err StringBuff_Copy(const StringBuff *source, StringBuff *buff) {
  if (buff == nullptr) return Err_Invalid;
  if (source == nullptr) return Err_None;
  return set_text(buff, 0, source->text, static_cast<size_t>(source->length));
}

FWSDK_API Err StringBuff_CopyString(const char *text, StringBuff *buff) {
  if (buff == nullptr) return Err_Invalid;
  if (text == nullptr) return Err_None;
  return set_text(buff, 0, text, std::strlen(text));
}

FWSDK_API Err StringBuff_Append(const StringBuff *source, StringBuff *buff) {
  if (buff == nullptr) return Err_Invalid;
  if (source == nullptr) return Err_None;
  return set_text(buff, buff->length, source->text, static_cast<size_t>(source->length));
}

FWSDK_API Err StringBuff_AppendString(const char *text, StringBuff *buff) {
  if (buff == nullptr) return Err_Invalid;
  if (text == nullptr) return Err_None;
  return set_text(buff, buff->length, text, std::strlen(text));
}

FWSDK_API Err StringBuff_AppendChar(int c, StringBuff *buff) {
  if (buff == nullptr) return Err_Invalid;
  const char ch = static_cast<char>(c);
  // A NUL would end the text where it stands, so it adds nothing.
  return set_text(buff, buff->length, &ch, ch != '\0' ? 1 : 0);
}

}  // extern "C"
