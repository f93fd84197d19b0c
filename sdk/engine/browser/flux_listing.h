// Listing lines of the folder browser: reading one line (already split
// into fields by the listing's configuration spec) into a listed object,
// and writing the long form the local connection lists with.
//
// Lines come from any server, so every part of the reader is bounded and
// total: no line makes it read outside its fields or fail.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/Config.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fwsdk {

// Field limits of a listing line: at least 4, at most 6 (the last takes the
// rest of the line).
inline constexpr int kFluxListingMinFields = 4;
inline constexpr int kFluxListingMaxFields = 6;
// The separator characters of the listing spec.
inline constexpr const char *kFluxListingSeparators = " \t\r\n";
// Longest date text of a long-form line.
inline constexpr size_t kFluxDateTextMax = 63;

// A new spec that splits listing lines: 4 to 6 fields at blanks, tabs, CR
// and LF, the last taking the rest, no comment marker ('#' belongs to
// names), rejected lines dropped, keys neither unique nor folded. NULL when
// out of memory.
ConfigSpec *flux_new_listing_spec();

enum class FluxLineForm { Dos = 0, UnixNoGroup = 1, UnixGroup = 2 };

// The FluxObjectType numbers.
inline constexpr int kFluxTypeFile = 0;
inline constexpr int kFluxTypeFolder = 1;
inline constexpr int kFluxTypeLink = 2;
inline constexpr int kFluxTypeServer = 3;

struct FluxListedEntry {
  FluxLineForm form = FluxLineForm::Dos;
  int type = kFluxTypeFile;
  std::string name;  // as listed (see flux_safe_name)
  uint64_t size = 0;
  std::string date;         // the date words as listed
  std::string dos_time;     // the time field of a DOS line
  std::string permissions;  // "" for DOS lines
  std::string owner;        // "" for DOS lines
  std::string group;        // form 2 only
};

// Reads a line of count fields (count below 4 gives an empty entry).
FluxListedEntry flux_parse_listing_fields(int count, const char *const *fields);

// The modification time of an entry in local time; {0, 0} when its date
// does not read.
Time flux_entry_time(const FluxListedEntry &entry);

// False for names that must never be joined to a path: empty, ".", "..",
// or holding '/', '\\' or a NUL (a name of length bytes).
bool flux_safe_name(const char *name, size_t length);

// Copies the listing file `from` to the new file `to` without the lines
// whose object a browser must not offer: a line holding a NUL byte (the
// line format cannot carry such a name whole; it would read as another
// name) and a line whose name flux_safe_name refuses. Each line left out
// is appended to *left_out (without its line end). Lines the listing rules
// take as no object at all are copied as they are. 1 when `to` cannot be
// written (it is then removed); the errors of opening and reading `from`
// as they are.
Err flux_copy_offered_lines(const char *from, const char *to, std::vector<std::string> *left_out);

// A line left out, for a transcript: NUL as \0, other control bytes as
// \x and two hex digits, a backslash doubled.
std::string flux_printable_line(const std::string &line);

// One long-form line, "\n" ended, with the date as month, day and
// year,hh:mm:ss (local time) so that it reads back whole. False when it
// does not fit.
bool flux_format_long_line(bool folder, uint64_t size, const Time &modified, const char *name,
                           char *out, size_t out_size);

}  // namespace fwsdk
