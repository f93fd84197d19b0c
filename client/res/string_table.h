// The desktop program's string table: numbered texts, loaded by number.
//
// A row says how its text is used: plain text, a printf format together with
// the argument kinds its callers pass (one letter per argument: 's' text,
// 'd' int, 'u' unsigned, 'D' long, 'U' unsigned long), or a pattern of the
// SDK's Time_Format. FormatResString checks the arguments it is given
// against the row, so a format and its callers cannot drift apart.
#pragma once

#include <cstdarg>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace fwc {

enum class TextKind { kPlain, kPrintf, kTimePattern };

struct StringRow {
  int id;
  TextKind kind;
  const char *arguments;  // kPrintf: the argument kinds, else ""
  const char *text;
};

// Every row, in ascending id order.
std::span<const StringRow> string_table();

// The row of an id, or nullptr.
const StringRow *find_string_row(int id);

// The text of an id; an empty text for an id without a row.
std::string LoadResString(int id);

namespace detail {
template <typename T> constexpr char argument_kind() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, const char *> || std::is_same_v<U, char *> || std::is_array_v<U>)
    return 's';
  else if constexpr (std::is_same_v<U, int>)
    return 'd';
  else if constexpr (std::is_same_v<U, unsigned>)
    return 'u';
  else if constexpr (std::is_same_v<U, long>)
    return 'D';
  else if constexpr (std::is_same_v<U, unsigned long>)
    return 'U';
  else
    static_assert(sizeof(T) == 0, "string table formats take texts and integers only");
}

// Formats the row's text with the variadic list after checking that kinds
// (the kinds of the arguments given) are the row's. On a mismatch the
// mismatch is reported through Error and the unformatted text is returned.
std::string format_row(int id, std::string_view kinds, ...);
}  // namespace detail

// The numbered format filled with the arguments (printf rules).
template <typename... Args> std::string FormatResString(int id, const Args &...args) {
  static constexpr char kinds[] = {detail::argument_kind<Args>()..., '\0'};
  return detail::format_row(id, std::string_view(kinds, sizeof...(Args)), args...);
}

// The numbered format filled with the texts of up to five other numbered
// strings; the list ends at the last non-zero id, and with none the format's
// own text is the result.
std::string FormatResStringIds(int format_id, int id1 = 0, int id2 = 0, int id3 = 0, int id4 = 0,
                               int id5 = 0);

// printf into a string.
std::string FormatString(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

// The argument kinds of the printf conversions of a text, in order ("%%" is
// none); a conversion that is none of the kinds gives "?".
std::string printf_argument_kinds(std::string_view text);

}  // namespace fwc
