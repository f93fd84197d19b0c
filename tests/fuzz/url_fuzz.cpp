// Fuzz target: URL texts from outside (links, saved queues, the command
// line). A text that parses is formatted back and the formatted text must
// parse to an equal record; escaping is undone by unescaping; a zvx URL is
// resolved and its post data split into form items.
#include <fwsdk/HTTPFormData.h>
#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <fwsdk/ZVXURL.h>

#include <cstring>
#include <string>

#include "fuzz/fuzz_target.h"

namespace {

void check_round_trip(const URLData *parsed) {
  char text[URL_TEXT_SIZE];
  if (URL_FromData(parsed, text) != Err_None) return;
  URLData *again = nullptr;
  FUZZ_CHECK(URL_NewData(text, &again) == Err_None);
  char twice[URL_TEXT_SIZE];
  FUZZ_CHECK(URL_FromData(again, twice) == Err_None);
  FUZZ_CHECK(std::strcmp(text, twice) == 0);
  Memory_Delete(again);
  char compare[URL_TEXT_SIZE];
  URL_DataToCompareURL(parsed, compare);
  URL_ServerFromData(parsed, text);
  URL_HiddenFromData(parsed, text);
  URLData *copy = URL_DuplicateData(parsed);
  FUZZ_CHECK(copy != nullptr && URL_CompareData(parsed, copy) == 0);
  Memory_Delete(copy);
}

void split_post_data(const char *post) {
  int count = 0;
  if (ZVXURL_ParseList(post, &count, nullptr) != Err_None || count <= 0) return;
  auto *items = static_cast<HTTPFormData *>(Memory_NewZero(sizeof(HTTPFormData) * count));
  int filled = count;
  if (ZVXURL_ParseList(post, &filled, items) == Err_None) FUZZ_CHECK(filled == count);
  for (int i = 0; i < count; ++i) HTTPFormData_Empty(&items[i]);
  Memory_Delete(items);
}

// '%' is not among the characters escaped, so only a text without one
// comes back whole.
void escape_round_trip(const std::string &text, const char *keep) {
  if (text.find('%') != std::string::npos) return;
  char escaped[URL_TEXT_SIZE];
  if (URL_Escape(text.c_str(), keep, escaped) < 0) return;
  char back[URL_TEXT_SIZE];
  URL_Unescape(escaped, back);
  FUZZ_CHECK(text == back);
}

}  // namespace

FUZZ_TARGET(url) {
  const fwfuzz::Input input{data, size};
  std::string text = input.text();
  if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
  switch (input.choice(3)) {
    case 0: {
      URL_GetProtocolType(text.c_str());
      URL_GetProtocolPort(text.c_str());
      URLData *parsed = nullptr;
      if (URL_NewData(text.c_str(), &parsed) != Err_None) break;
      check_round_trip(parsed);
      if (ZVXURL_IsZVX(parsed)) {
        int upload = 0;
        URLData *resolved = nullptr;
        char *post = nullptr;
        if (ZVXURL_Parse(parsed, &upload, &resolved, &post) == Err_None) {
          check_round_trip(resolved);
          if (post != nullptr) split_post_data(post);
        }
        Memory_Delete(resolved);
        Memory_Delete(post);
      }
      Memory_Delete(parsed);
      break;
    }
    case 1:
      escape_round_trip(text, nullptr);
      escape_round_trip(text, "/&#");
      if (text.size() < URL_TEXT_SIZE) {
        char back[URL_TEXT_SIZE];
        URL_Unescape(text.c_str(), back);
        FUZZ_CHECK(std::strlen(back) <= text.size());
      }
      break;
    default:
      split_post_data(text.c_str());
      break;
  }
  return 0;
}
