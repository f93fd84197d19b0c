// -date and -uppercase: texts printed from a value.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "commands.h"

namespace setupcmd {

namespace {

// Prints a date shifted by a number of days in the caller's format, and separately a text in upper
// case. print_date turns the offset into a local calendar date, then format_date walks the format
// once, swapping date tokens for numbers or these month names and copying other characters.
constexpr const char *kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kSecondsPerDay = 86400;

bool starts_with(const std::string &text, std::size_t at, const char *token, bool any_case) {
  std::size_t n = std::char_traits<char>::length(token);
  // Needs at <= text.size(), or the unsigned subtraction would wrap; the loop condition in
  // format_date keeps to that.
  if (text.size() - at < n) return false;
  return any_case ? strncasecmp(text.c_str() + at, token, n) == 0 : text.compare(at, n, token) == 0;
}

std::string format_date(const std::string &format, const struct tm &date) {
  std::string out;
  char number[16];
  int year = date.tm_year + 1900;
  int month = date.tm_mon + 1;
  for (std::size_t i = 0; i < format.size();) {
    // A number of at least width digits, padded with zeros.
    auto put = [&](int width, int value, std::size_t token_length) {
      // The width is a minimum: 7 gives "07" at width 2, while 12 still gives "12" at width 1.
      std::snprintf(number, sizeof number, "%0*d", width, value);
      out += number;
      i += token_length;
    };
    // Longer tokens come before their own prefixes: with "yy" tried first, "yyyy" in 2024 would
    // print 2424. Only the year tokens ignore case.
    if (starts_with(format, i, "yyyy", true)) {
      put(4, year, 4);
    } else if (starts_with(format, i, "yy", true)) {
      put(2, year % 100, 2);
    } else if (starts_with(format, i, "month", false)) {
      out += kMonthNames[date.tm_mon];
      i += 5;
    } else if (starts_with(format, i, "mm", false)) {
      put(2, month, 2);
    } else if (starts_with(format, i, "m", false)) {
      put(1, month, 1);
    } else if (starts_with(format, i, "dd", false)) {
      put(2, date.tm_mday, 2);
    } else if (starts_with(format, i, "d", false)) {
      put(1, date.tm_mday, 1);
    } else {
      out += format[i++];
    }
  }
  return out;
}

}  // namespace

int print_date(const Options &options) {
  // The offset is read as a number of days; text that is no number counts 0.
  errno = 0;
  long long days = std::strtoll(options.values[1].c_str(), nullptr, 10);
  // Halving keeps days * kSecondsPerDay within half the 64-bit range, so adding the current time
  // cannot overflow.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kSecondsPerDay / 2;
  std::time_t now = std::time(nullptr);
  struct tm date {};
  if (errno == ERANGE || days > kLimit || days < -kLimit) {
    std::printf("Offset out of range: %s\n", options.values[1].c_str());
    return kExitFailure;
  }
  std::time_t when = now + static_cast<std::time_t>(days * kSecondsPerDay);
  // An offset within kLimit can still give a year too large for tm_year, and then the conversion
  // fails.
  if (::localtime_r(&when, &date) == nullptr) {
    std::printf("Offset out of range: %s\n", options.values[1].c_str());
    return kExitFailure;
  }
  std::printf("%s\n", format_date(options.values[0], date).c_str());
  return 0;
}

int print_uppercase(const Options &options) {
  std::string text = options.values[0];
  // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace setupcmd
