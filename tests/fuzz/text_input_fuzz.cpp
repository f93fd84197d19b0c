// Fuzz target: texts a user or a web form types. Command arguments (split
// at NUL bytes) are read against an option specification, every option and
// value taken until the reader says the options end; CGI form data is split
// from a query string, a cookie header and a POST body; CGI escaping is
// undone by unescaping; a date is read from free text and, when one was
// found, formatted.
#include <fwsdk/Args.h>
#include <fwsdk/CGI.h>
#include <fwsdk/NameValue.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

void read_arguments(const std::string &bytes) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find('\0', start);
    pieces.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The first piece is the format the arguments are read by, the rest the arguments.
  std::vector<char *> array;
  for (size_t i = 1; i < pieces.size(); ++i) array.push_back(pieces[i].data());
  ArgIn *argin = ArgIn_New(static_cast<int>(array.size()), array.data(), pieces[0].c_str());
  if (argin == nullptr) return;
  for (int options = 0; options < 10000; ++options) {
    const int letter = ArgIn_Parse(argin);
    if (letter == 0) break;
    if (char *value = ArgIn_GetArg(argin)) FUZZ_CHECK(std::strlen(value) <= bytes.size());
  }
  int remaining = 0;
  char **rest = nullptr;
  ArgIn_Delete(argin, &remaining, &rest);
  FUZZ_CHECK(remaining >= 0 && static_cast<size_t>(remaining) <= array.size());
  for (int i = 0; i < remaining; ++i) FUZZ_CHECK(rest[i] != nullptr);
}

void free_list(NameValue *list) { Memory_Delete(list); }

void read_form(const std::string &text, int which) {
  NameValue *list = nullptr;
  if (which == 0) {
    CGI_ParseQueryString(text.c_str(), &list);
  } else if (which == 1) {
    CGI_ParseCookies(text.c_str(), &list);
  } else {
    ::setenv("REQUEST_METHOD", "POST", 1);
    ::setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
    ::unsetenv("CONTENT_LENGTH");
    Stream *body = MemoryStream_New(static_cast<uint32_t>(text.size()), text.data());
    if (body != nullptr) {
      CGI_ParsePOST(body, &list);
      Stream_Delete(body);
    }
  }
  for (NameValue *pair = list; pair != nullptr && pair->name != nullptr; ++pair)
    FUZZ_CHECK(std::strlen(pair->name) <= text.size() &&
               (pair->value == nullptr || std::strlen(pair->value) <= text.size()));
  free_list(list);
}

// CGI escaping promises that unescaping gives the text back; '%' is not
// among the characters escaped, so only for a text without one.
void escape_round_trip(const std::string &text) {
  if (text.size() >= 1024 || text.find('%') != std::string::npos) return;
  char escaped[1024];
  if (CGI_StringEscape(text.c_str(), nullptr, escaped) < 0) return;
  char back[1024];
  CGI_StringUnescape(escaped, back);
  FUZZ_CHECK(text == back);
}

void read_date(const std::string &text) {
  TimeData data{};
  Time_StringToData(text.c_str(), &data);
  Time time{};
  if (Time_FromString(text.c_str(), &time) != nullptr) {
    char shown[OS_TEXT_BUFFER_SIZE];
    Time_ToString(&time, shown);
  }
}

}  // namespace

FUZZ_TARGET(text_input) {
  const fwfuzz::Input input{data, size};
  const int choice = input.choice(6);
  std::string text = input.text();
  if (choice == 0) {
    read_arguments(text);
    return 0;
  }
  if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
  switch (choice) {
    case 1:
    case 2:
    case 3:
      read_form(text, choice - 1);
      break;
    case 4:
      escape_round_trip(text);
      break;
    default:
      read_date(text);
      break;
  }
  return 0;
}
