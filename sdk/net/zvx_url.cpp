// zvx URLs: resolving the wrapped URL and splitting the form post data.
#include <fwsdk/NameValue.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/ZVXURL.h>

#include <cstring>
#include <string>

namespace {

// Double quotes protect ',', '#', '?' and "##" in options and post data.
constexpr const char *kQuotes = "\"\"";

bool iZVX_IsUploadType(ProtocolType type) {
  return type == ProtocolType_HTTPUpload || type == ProtocolType_HTTPSUpload ||
         type == ProtocolType_FTPUpload;
}

// What the options of a zvx URL ask for. scheme stays empty when no
// "protocol" option is given.
struct ZVXOptions {
  std::string scheme;
  bool upload = false;
};

// Letters, digits, '+', '-' and '.', starting with a letter.
bool iZVX_IsSchemeName(const char *text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  for (const char *c = text; *c != '\0'; ++c)
    if (!letter(*c) && !(*c >= '0' && *c <= '9') && *c != '+' && *c != '-' && *c != '.')
      return false;
  return true;
}

// Reads the comma-separated options; 4 for an unknown protocol.
Err iZVX_ReadOptions(const std::string &text, ZVXOptions *options) {
  NameValue *pairs = nullptr;
  Err result = NameValue_ParseString(text.c_str(), '=', ',', kQuotes, " \t\"", nullptr, &pairs);
  if (result != Err_None) return result;
  for (const NameValue *pair = pairs; pair != nullptr && pair->name != nullptr; ++pair) {
    const char *value = pair->value != nullptr ? pair->value : "";
    if (String_CompareInsensitive(pair->name, "protocol") == 0) {
      // A scheme name alone: a value such as "ftp://other" would become a
      // scheme whose formatted URL names another host than the one parsed.
      if (!iZVX_IsSchemeName(value) || URL_GetProtocolType(value) == ProtocolType_Unknown) {
        result = Err_Invalid;
        break;
      }
      options->scheme = value;
    } else if (String_CompareInsensitive(pair->name, "action") == 0 &&
               String_CompareInsensitive(value, "up") == 0) {
      options->upload = true;
    }
  }
  Memory_Delete(pairs);
  return result;
}

// Splits a zvx path into the real path, the options and the post data (the
// text after the last unquoted '?' of the options; has_post false when
// nothing follows it).
void iZVX_SplitPath(const char *path, std::string *real_path, std::string *options,
                    std::string *post, bool *has_post) {
  *has_post = false;
  if (path == nullptr) path = "";
  int marker = String_FindUnquotedString(-1, path, 2, "##", "\"", "\"", 0);
  if (marker < 0) {
    *real_path = path;
    return;
  }
  real_path->assign(path, static_cast<size_t>(marker));
  const char *rest = path + marker + 2;
  int question = String_FindUnquotedChar(-1, rest, kQuotes, '?', String_FindLast);
  if (question < 0) {
    *options = rest;
    return;
  }
  options->assign(rest, static_cast<size_t>(question));
  *post = rest + question + 1;
  *has_post = !post->empty();
}

// A new single-block copy of urldata with another scheme and path, and the
// scheme's default port in place of 0.
URLData *iZVX_NewResolved(const URLData *urldata, const std::string &scheme,
                          const std::string &path) {
  URLData changed = *urldata;
  changed.scheme = const_cast<char *>(scheme.c_str());
  changed.path = const_cast<char *>(path.c_str());
  if (changed.port == 0) changed.port = URL_GetProtocolPort(scheme.c_str());
  return URL_DuplicateData(&changed);
}

Err iZVX_ParseWrapped(const URLData *urldata, int *upload, URLData **resolved, char **post_data) {
  std::string real_path, option_text, post;
  bool has_post = false;
  iZVX_SplitPath(urldata->path, &real_path, &option_text, &post, &has_post);
  ZVXOptions options;
  options.scheme = urldata->scheme;
  Err result = iZVX_ReadOptions(option_text, &options);
  if (result != Err_None) return result;

  ProtocolType type = URL_GetProtocolType(options.scheme.c_str());
  if (iZVX_IsUploadType(type)) options.upload = true;
  if (type == ProtocolType_FTP && options.upload) options.scheme = "ftpu";
  if (post_data != nullptr && has_post) {
    *post_data = String_Duplicate(post.c_str());
    if (*post_data == nullptr) return Err_Memory;
  }
  if (resolved != nullptr) {
    *resolved = iZVX_NewResolved(urldata, options.scheme, real_path);
    if (*resolved == nullptr) {
      if (post_data != nullptr) {
        Memory_Delete(*post_data);
        *post_data = nullptr;
      }
      return Err_Memory;
    }
  }
  if (upload != nullptr) *upload = options.upload ? 1 : 0;
  return Err_None;
}

// One item from a piece "<pairs>#<data>"; false when the piece has no
// unquoted '#'. With item NULL only tells whether it makes one.
Err iZVX_MakeItem(char *piece, HTTPFormData *item, bool *made) {
  *made = false;
  int hash = String_FindUnquotedChar(-1, piece, kQuotes, '#', 0);
  if (hash < 0) return Err_None;
  *made = true;
  if (item == nullptr) return Err_None;
  piece[hash] = '\0';
  HTTPFormData_Init(item);
  item->text = String_Duplicate(piece + hash + 1);
  if (item->text == nullptr) return Err_Memory;
  Err result = NameValue_ParseString(piece, '=', '+', kQuotes, " \t\"+", &item->parameter_count,
                                     &item->parameters);
  if (result != Err_None) HTTPFormData_Empty(item);
  return result;
}

}  // namespace

extern "C" {

FWSDK_API int ZVXURL_IsZVX(const URLData *urldata) {
  if (urldata == nullptr || urldata->scheme == nullptr) return 0;
  return URL_GetProtocolType(urldata->scheme) == ProtocolType_ZVX ? 1 : 0;
}

FWSDK_API Err ZVXURL_Parse(const URLData *urldata, int *upload, URLData **resolved,
                           char **post_data) {
  if (upload != nullptr) *upload = 0;
  if (resolved != nullptr) *resolved = nullptr;
  if (post_data != nullptr) *post_data = nullptr;
  if (urldata == nullptr || urldata->scheme == nullptr) return Err_Invalid;
  ProtocolType type = URL_GetProtocolType(urldata->scheme);
  if (type == ProtocolType_Unknown) return Err_Invalid;
  if (type == ProtocolType_ZVX) return iZVX_ParseWrapped(urldata, upload, resolved, post_data);
  if (resolved != nullptr) {
    *resolved = URL_DuplicateData(urldata);
    if (*resolved == nullptr) return Err_Memory;
  }
  if (upload != nullptr) *upload = iZVX_IsUploadType(type) ? 1 : 0;
  return Err_None;
}

FWSDK_API Err ZVXURL_ParseList(const char *post_data, int *count, HTTPFormData *items) {
  if (count == nullptr) return Err_Invalid;
  *count = 0;
  if (post_data == nullptr) return Err_None;
  // Worked on in a copy; a longer text is refused rather than cut, so no item
  // loses its tail unnoticed.
  if (std::strlen(post_data) > ZVXURL_POST_DATA_MAX) return Err_Exceed;
  char copy[ZVXURL_POST_DATA_MAX + 1];
  String_CopyMax(post_data, sizeof copy, copy);
  int made = 0;
  char *piece = copy;
  for (bool last = false; !last;) {
    int comma = String_FindUnquotedChar(-1, piece, kQuotes, ',', 0);
    last = comma < 0;
    if (!last) piece[comma] = '\0';
    bool item_made = false;
    Err result = iZVX_MakeItem(piece, items != nullptr ? &items[made] : nullptr, &item_made);
    if (result != Err_None) {
      for (int i = 0; i < made; ++i) HTTPFormData_Empty(&items[i]);
      return result;
    }
    if (item_made) ++made;
    if (!last) piece += comma + 1;
  }
  *count = made;
  return Err_None;
}

}  // extern "C"
