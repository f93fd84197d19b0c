// Command arguments: an option reader over an argument array and a growing
// argument vector whose strings live in chained blocks.
#include <fwsdk/Args.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

struct ArgIn {
  int remaining;        // arguments left, the current one included
  int position;         // index of the current argument
  int character;        // position in the current argument; 0 before its prefix
  char *attached;       // value attached to the current option, until handed out
  int prefix;           // last prefix code, 0 before the first
  int letter;           // current option letter
  bool value_attached;  // the current option takes the rest of its argument
  bool value_follows;   // the current option takes the next argument
  char **array;
  char *specification;  // own copy
};

namespace {

bool iArg_IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int iArg_PrefixCode(char c) {
  switch (c) {
    case '-':
      return ArgIn_PrefixMinus;
    case '+':
      return ArgIn_PrefixPlus;
    case '/':
      return ArgIn_PrefixSlash;
    default:
      return 0;
  }
}

// Looks the letter up in the option letters and sets the value flags from the
// characters that follow it up to the next letter.
void iArg_SetOption(ArgIn *argin, char letter) {
  argin->letter = static_cast<unsigned char>(letter);
  argin->value_attached = false;
  argin->value_follows = false;
  const char *spec = argin->specification;
  for (const char *at = spec; *at != '\0'; ++at) {
    if (*at != letter || !iArg_IsLetter(*at)) continue;
    for (const char *mod = at + 1; *mod != '\0' && !iArg_IsLetter(*mod); ++mod) {
      if (*mod == '_') argin->value_attached = true;
      if (*mod == ':') argin->value_follows = true;
    }
    return;
  }
}

void iArg_NextArgument(ArgIn *argin, int consumed) {
  if (consumed > argin->remaining) consumed = argin->remaining;
  argin->remaining -= consumed;
  argin->position += consumed;
  argin->character = 0;
}

}  // namespace

struct ArgOutBlock {
  ArgOutBlock *next;  // older block
  size_t size;        // bytes of text room after this header
};

struct ArgOut {
  int capacity;  // pointer slots in array, the terminator's included
  size_t block_size;
  int count;
  char **array;
  char *free_text;      // next free character of the newest block
  size_t left;          // bytes left in the newest block
  ArgOutBlock *blocks;  // newest first
};

namespace {

constexpr int kArgOutMinSlots = 16;
constexpr int kArgOutSlotGrowth = 16;
constexpr size_t kArgOutMinBlock = 2048;

char *iArgOut_BlockText(ArgOutBlock *block) { return reinterpret_cast<char *>(block + 1); }

// Appends length bytes of text as the next argument.
Err iArgOut_Append(ArgOut *argout, const char *text, size_t length) {
  if (length > ArgOut_ArgumentMax) return Err_Exceed;
  if (argout->count + 1 >= argout->capacity) {
    int capacity = argout->capacity + kArgOutSlotGrowth;
    void *grown = Memory_Realloc(argout->array, sizeof(char *) * static_cast<size_t>(capacity));
    if (grown == nullptr) return Err_Fail;
    argout->array = static_cast<char **>(grown);
    argout->capacity = capacity;
  }
  if (length + 1 > argout->left) {
    size_t size = length + 1 > argout->block_size ? length + 1 : argout->block_size;
    auto *block = static_cast<ArgOutBlock *>(Memory_New(sizeof(ArgOutBlock) + size));
    if (block == nullptr) return Err_Fail;
    block->next = argout->blocks;
    block->size = size;
    argout->blocks = block;
    argout->free_text = iArgOut_BlockText(block);
    argout->left = size;
  }
  char *argument = argout->free_text;
  Memory_Copy(length, text, argument);
  argument[length] = '\0';
  argout->free_text += length + 1;
  argout->left -= length + 1;
  argout->array[argout->count++] = argument;
  return Err_None;
}

void iArgOut_FreeBlocks(ArgOutBlock *block) {
  while (block != nullptr) {
    ArgOutBlock *next = block->next;
    Memory_Delete(block);
    block = next;
  }
}

}  // namespace

extern "C" {

FWSDK_API ArgIn *ArgIn_New(int count, char **array, const char *specification) {
  if (count < 0 || (count > 0 && array == nullptr)) return nullptr;
  auto *argin = static_cast<ArgIn *>(Memory_NewZero(sizeof(ArgIn)));
  if (argin == nullptr) return nullptr;
  argin->specification = String_Duplicate(specification != nullptr ? specification : "");
  if (argin->specification == nullptr) {
    Memory_Delete(argin);
    return nullptr;
  }
  argin->remaining = count;
  argin->array = array;
  return argin;
}

FWSDK_API int ArgIn_Parse(ArgIn *argin) {
  if (argin == nullptr) return 0;
  argin->attached = nullptr;
  argin->value_attached = false;
  argin->value_follows = false;
  for (;;) {
    if (argin->remaining <= 0) return 0;
    const char *argument = argin->array[argin->position];
    if (argument == nullptr) return 0;
    if (argin->character == 0) {
      int prefix = iArg_PrefixCode(argument[0]);
      if (prefix == 0) return 0;
      if (prefix != argin->prefix) {
        argin->prefix = prefix;
        return prefix;
      }
      argin->character = 1;
    }
    char letter = argument[argin->character];
    if (letter == '\0') {
      iArg_NextArgument(argin, 1);
      continue;
    }
    ++argin->character;
    iArg_SetOption(argin, letter);
    if (argin->value_attached) {
      // The rest of the argument is the value, not more letters.
      argin->attached = argin->array[argin->position] + argin->character;
      argin->character += static_cast<int>(std::strlen(argin->attached));
    }
    return argin->letter;
  }
}

FWSDK_API char *ArgIn_GetArg(ArgIn *argin) {
  if (argin == nullptr) return nullptr;
  if (argin->value_attached) {
    char *value = argin->attached;
    argin->attached = nullptr;
    argin->value_attached = false;
    return value;
  }
  if (argin->value_follows && argin->remaining >= 2) {
    char *value = argin->array[argin->position + 1];
    if (value == nullptr || iArg_PrefixCode(value[0]) != 0) return nullptr;
    argin->value_follows = false;
    iArg_NextArgument(argin, 2);
    return value;
  }
  return nullptr;
}

FWSDK_API void ArgIn_Delete(ArgIn *argin, int *remaining_count, char ***remaining_array) {
  if (argin != nullptr && argin->character > 0) iArg_NextArgument(argin, 1);
  if (remaining_count != nullptr) *remaining_count = argin != nullptr ? argin->remaining : 0;
  if (remaining_array != nullptr)
    *remaining_array =
        argin != nullptr && argin->remaining > 0 ? argin->array + argin->position : nullptr;
  if (argin == nullptr) return;
  Memory_Delete(argin->specification);
  Memory_Delete(argin);
}

FWSDK_API ArgOut *ArgOut_New(int slot_count, int block_size) {
  auto *argout = static_cast<ArgOut *>(Memory_NewZero(sizeof(ArgOut)));
  if (argout == nullptr) return nullptr;
  argout->capacity = slot_count > kArgOutMinSlots ? slot_count : kArgOutMinSlots;
  argout->block_size = block_size > static_cast<int>(kArgOutMinBlock)
                           ? static_cast<size_t>(block_size)
                           : kArgOutMinBlock;
  argout->array =
      static_cast<char **>(Memory_New(sizeof(char *) * static_cast<size_t>(argout->capacity)));
  if (argout->array == nullptr) {
    Memory_Delete(argout);
    return nullptr;
  }
  argout->array[0] = nullptr;
  return argout;
}

FWSDK_API Err ArgOut_AddArg(ArgOut *argout, const char *format, ...) {
  if (argout == nullptr || format == nullptr) return Err_Fail;
  char text[ArgOut_ArgumentMax + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return Err_Fail;
  if (length > ArgOut_ArgumentMax) return Err_Exceed;
  return iArgOut_Append(argout, text, static_cast<size_t>(length));
}

FWSDK_API Err ArgOut_Parse(ArgOut *argout, const char *text) {
  if (argout == nullptr) return Err_Fail;
  if (text == nullptr) return Err_None;
  static const char kSeparators[] = " \n\r\t";
  for (const char *at = text;;) {
    at += std::strspn(at, kSeparators);
    if (*at == '\0') return Err_None;
    size_t length = std::strcspn(at, kSeparators);
    Err result = iArgOut_Append(argout, at, length);
    if (result != Err_None) return result;
    at += length;
  }
}

FWSDK_API char **ArgOut_GetArg(ArgOut *argout, int *count) {
  if (argout == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  // A slot for the terminator is always free: the array grows before the
  // last one is taken.
  argout->array[argout->count] = nullptr;
  if (count != nullptr) *count = argout->count;
  return argout->array;
}

FWSDK_API void ArgOut_Reset(ArgOut *argout) {
  if (argout == nullptr) return;
  argout->count = 0;
  argout->array[0] = nullptr;
  ArgOutBlock *newest = argout->blocks;
  if (newest == nullptr) return;
  iArgOut_FreeBlocks(newest->next);
  newest->next = nullptr;
  argout->free_text = iArgOut_BlockText(newest);
  argout->left = newest->size;
}

FWSDK_API void ArgOut_Delete(ArgOut *argout) {
  if (argout == nullptr) return;
  iArgOut_FreeBlocks(argout->blocks);
  Memory_Delete(argout->array);
  Memory_Delete(argout);
}

}  // extern "C"
