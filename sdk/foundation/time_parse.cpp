// Reading dates and times from free text ("Tue, 14 Dec 1999 10:30:05 GMT",
// "Dec 14 10:30", "7:05 pm", the date words of ls -l listings).
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <string>

namespace fwsdk {
namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;

// Weekday fragments in search order and the weekday each stands for.
struct Fragment {
  const char *text;
  uint32_t value;
};
const Fragment kWeekdayFragments[] = {{"mo", 1}, {"tu", 2}, {"we", 3}, {"th", 4},
                                      {"fr", 5}, {"sa", 6}, {"su", 0}};
const Fragment kMonthFragments[] = {{"ja", 1},  {"fe", 2},  {"mar", 3}, {"ap", 4},
                                    {"may", 5}, {"jun", 6}, {"jul", 7}, {"au", 8},
                                    {"se", 9},  {"oc", 10}, {"no", 11}, {"de", 12}};

bool contains(const char *token, const char *fragment) {
  return String_FindString(-1, token, -1, fragment, String_IgnoreCase) >= 0;
}

// The value of the first fragment found anywhere in the token, ignoring case.
template <size_t N>
bool find_fragment(const char *token, const Fragment (&fragments)[N], uint32_t *value) {
  for (const Fragment &f : fragments) {
    if (contains(token, f.text)) {
      *value = f.value;
      return true;
    }
  }
  return false;
}

// A word: the weekday until one is found, then the month, then the
// afternoon marker.
void read_word(const char *token, TimeData *d, bool *afternoon) {
  if (d->weekday == kMissing && find_fragment(token, kWeekdayFragments, &d->weekday)) return;
  if (d->month == kMissing && find_fragment(token, kMonthFragments, &d->month)) return;
  if (contains(token, "pm")) *afternoon = true;
}

// A number: a time of day when it holds a ':', a year of four characters,
// else a day, a year or a two-digit year by its size.
void read_number(const char *token, TimeData *d) {
  const int colon = String_FindChar(-1, token + 1, ':', 0);
  if (colon >= 0) {
    const char *after_hour = token + 1 + colon + 1;
    d->hour = static_cast<uint32_t>(String_ToInteger(token));
    d->minute = static_cast<uint32_t>(String_ToInteger(after_hour));
    const int second_colon = String_FindChar(-1, after_hour, ':', 0);
    if (second_colon >= 0)
      d->second = static_cast<uint32_t>(String_ToInteger(after_hour + second_colon + 1));
    return;
  }
  const int n = String_ToInteger(token);
  if (String_Length(token) == 4)
    d->year = static_cast<uint32_t>(n);
  else if (n > 1900)
    d->year = static_cast<uint32_t>(n);
  else if (n < 32)
    d->day = static_cast<uint32_t>(n);
  else if (n > 80)
    d->year = static_cast<uint32_t>(n + 1900);
  // 32 to 80 says nothing
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API int Time_StringToData(const char *text, TimeData *out) {
  using fwsdk::kMissing;
  TimeData d = {kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, 0, 0};
  bool afternoon = false;

  static const char kDelimiters[] = " \t\r\n,";
  std::string rest = text != nullptr ? text : "";
  std::string token(rest.size() + 1, '\0');
  while (String_GrabToken(rest.data(), kDelimiters, token.data(), rest.data()) >= 0) {
    const auto first = static_cast<unsigned char>(token[0]);
    if (Char_IsAlpha(first))
      fwsdk::read_word(token.c_str(), &d, &afternoon);
    else if (Char_IsDigit(first))
      fwsdk::read_number(token.c_str(), &d);
  }

  *out = d;
  if (d.year == kMissing && d.month == kMissing && d.weekday == kMissing && d.day == kMissing &&
      d.hour == kMissing && d.minute == kMissing)
    return 0;
  if (d.year == kMissing) {
    TimeData now;
    Time_GetData(&now);
    // A missing month also counts as later than the current one.
    d.year = d.month > now.month ? now.year - 1 : now.year;
  }
  if (afternoon && d.hour < 12) d.hour += 12;
  *out = d;
  return 1;
}

FWSDK_API Time *Time_FromString(const char *text, Time *out) {
  TimeData d;
  Time_StringToData(text, &d);
  if (d.month == fwsdk::kMissing || d.day == fwsdk::kMissing || d.hour == fwsdk::kMissing ||
      d.minute == fwsdk::kMissing)
    return nullptr;
  return Time_FromData(&d, out);
}

}  // extern "C"
