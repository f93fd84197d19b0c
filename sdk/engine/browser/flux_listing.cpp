// Listing lines in the three forms servers send: DOS ("date time <DIR> or
// size name"), the Unix long form without the group field and the one with
// it; and the long form the local connection writes.
#include "engine/browser/flux_listing.h"

#include <fwsdk/File.h>
#include <fwsdk/Time.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace fwsdk {
namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;
// The kept lines of a listing copied are written in blocks of about this size.
constexpr size_t kKeptBlock = 64 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal number at the start of text; 0 when it overflows 64 bits.
uint64_t read_size(const char *text) {
  uint64_t value = 0;
  for (const char *p = text; is_digit(*p); ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// Splits the first `words` blank-separated words off text: into *taken
// (joined by one blank), *rest the text after them and the one blank that
// ends them; further blanks are the start of the name.
void take_words(const char *text, int words, std::string *taken, const char **rest) {
  const char *p = text;
  for (int i = 0; i < words; ++i) {
    while (is_blank(*p)) ++p;
    if (*p == '\0') break;
    const char *start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (!taken->empty()) taken->push_back(' ');
    taken->append(start, p);
  }
  if (is_blank(*p)) ++p;
  *rest = p;
}

void trim_right(std::string *text) {
  while (!text->empty() && is_blank(text->back())) text->pop_back();
}

// Type from the permissions' first letter; a link whose line ends in '/'
// points at a folder.
int unix_type(const std::string &permissions, const std::string &tail) {
  switch (permissions.empty() ? '\0' : permissions[0]) {
    case 'd':
      return kFluxTypeFolder;
    case 'l':
      return !tail.empty() && tail.back() == '/' ? kFluxTypeFolder : kFluxTypeLink;
    case 's':
      return kFluxTypeServer;
    default:
      return kFluxTypeFile;
  }
}

void parse_dos(int count, const char *const *fields, FluxListedEntry *e) {
  e->form = FluxLineForm::Dos;
  e->date = fields[0];
  e->dos_time = fields[1];
  if (is_digit(fields[2][0])) {
    e->size = read_size(fields[2]);
  } else {
    e->type = kFluxTypeFolder;
  }
  for (int i = 3; i < count; ++i) {
    if (i > 3) e->name.push_back(' ');
    e->name += fields[i];
  }
  trim_right(&e->name);
}

void parse_unix(int count, const char *const *fields, FluxListedEntry *e) {
  const bool group = count > 4 && is_digit(fields[4][0]);
  e->form = group ? FluxLineForm::UnixGroup : FluxLineForm::UnixNoGroup;
  e->permissions = fields[0];
  e->owner = fields[2];
  const char *rest = "";
  if (group) {
    e->group = fields[3];
    e->size = read_size(fields[4]);
    if (count > 5) take_words(fields[5], 3, &e->date, &rest);
  } else {
    e->size = read_size(fields[3]);
    if (count > 4) e->date = fields[4];
    if (count > 5) take_words(fields[5], 2, &e->date, &rest);
  }
  std::string tail(rest);
  trim_right(&tail);
  e->type = unix_type(e->permissions, tail);
  std::string name = tail;
  // Only a link's line carries a target after the arrow; any other name
  // may hold "->" itself.
  if (e->permissions[0] == 'l') {
    const size_t arrow = name.find("->");
    if (arrow != std::string::npos) name.resize(arrow);
    trim_right(&name);
  }
  if (e->type == kFluxTypeFolder && !name.empty() && name.back() == '/') name.pop_back();
  e->name = name;
  const size_t arrow = e->date.find("->");
  if (arrow != std::string::npos) e->date.resize(arrow);
  if (e->date.size() > kFluxDateTextMax) e->date.resize(kFluxDateTextMax);
}

// "MM-DD-YY" or "MM-DD-YYYY" (also with '/') and "hh:mm" with AM or PM, as
// DOS-style servers list them.
bool dos_time(const FluxListedEntry &e, TimeData *d) {
  unsigned month = 0, day = 0, year = 0;
  char sep1 = 0, sep2 = 0;
  int used = 0;
  if (std::sscanf(e.date.c_str(), "%2u%c%2u%c%4u%n", &month, &sep1, &day, &sep2, &year, &used) !=
          5 ||
      e.date[static_cast<size_t>(used)] != '\0' || (sep1 != '-' && sep1 != '/') || sep2 != sep1)
    return false;
  if (year < 100) year += year < 70 ? 2000 : 1900;
  unsigned hour = 0, minute = 0;
  char suffix[3] = {};
  const int got = std::sscanf(e.dos_time.c_str(), "%2u:%2u%2[AaPpMm]", &hour, &minute, suffix);
  if (got < 2) hour = minute = 0;
  if (got == 3 && (suffix[0] == 'P' || suffix[0] == 'p') && hour < 12) hour += 12;
  if (got == 3 && (suffix[0] == 'A' || suffix[0] == 'a') && hour == 12) hour = 0;
  *d = TimeData{year, month, kMissing, day, hour, minute, 0, 0};
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60;
}

}  // namespace

ConfigSpec *flux_new_listing_spec() {
  ConfigSpec *spec = ConfigSpec_Start();
  if (spec == nullptr) return nullptr;
  ConfigSpec_SetLineComment(spec, "");
  ConfigSpec_SetNotField(spec, kFluxListingSeparators);
  ConfigSpec_SetMinFields(spec, kFluxListingMinFields);
  ConfigSpec_SetMaxFields(spec, kFluxListingMaxFields);
  ConfigSpec_SetLastFieldGrab(spec, 1);
  ConfigSpec_SetStripComments(spec, 1);
  ConfigSpec_SetUniqueLines(spec, 0);
  ConfigSpec_SetCaseSensitive(spec, 1);
  ConfigSpec_End(spec);
  return spec;
}

FluxListedEntry flux_parse_listing_fields(int count, const char *const *fields) {
  FluxListedEntry entry;
  if (count < kFluxListingMinFields || fields == nullptr) return entry;
  if (is_digit(fields[0][0]))
    parse_dos(count, fields, &entry);
  else
    parse_unix(count, fields, &entry);
  return entry;
}

Time flux_entry_time(const FluxListedEntry &entry) {
  Time zero{0, 0};
  TimeData d;
  if (entry.form == FluxLineForm::Dos) {
    if (!dos_time(entry, &d)) return zero;
  } else {
    if (!Time_StringToData(entry.date.c_str(), &d)) return zero;
    if (d.month == kMissing || d.day == kMissing || d.year == kMissing) return zero;
    if (d.hour == kMissing) d.hour = 0;
    if (d.minute == kMissing) d.minute = 0;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 59)
      return zero;
  }
  Time out;
  Time_FromData(&d, &out);
  return out;
}

bool flux_safe_name(const char *name, size_t length) {
  if (name == nullptr || length == 0) return false;
  if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
    return false;
  for (size_t i = 0; i < length; ++i)
    if (name[i] == '/' || name[i] == '\\' || name[i] == '\0') return false;
  return true;
}

namespace {

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// Whether a listing line (no NUL, line end included or not) is offered.
bool offered(Config *scratch, const std::string &line) {
  const std::string text = without_line_end(line);
  ConfigLine *parsed = nullptr;
  if (Config_Print(scratch, nullptr, text.c_str(), &parsed) != Err_None || parsed == nullptr)
    return true;  // no object comes of it
  const FluxListedEntry entry =
      flux_parse_listing_fields(ConfigLine_CountFields(parsed), ConfigLine_GetFields(parsed));
  ConfigLine_Remove(scratch, parsed);
  return flux_safe_name(entry.name.data(), entry.name.size());
}

}  // namespace

Err flux_copy_offered_lines(const char *from, const char *to, std::vector<std::string> *left_out) {
  File *in = nullptr;
  Err result = File_Open(from, FileOpenMode_Read, &in);
  if (result != Err_None) return result;
  File *out = nullptr;
  if (File_Open(to, FileOpenMode_Write, &out) != Err_None) {
    File_Close(in);
    return Err_Fail;
  }
  ConfigSpec *spec = flux_new_listing_spec();
  Config *scratch = spec != nullptr ? Config_New(spec) : nullptr;
  if (scratch == nullptr) result = Err_Memory;
  std::string line, kept;
  // The kept lines go out in blocks, not a write each: the file is renamed
  // into place only once it is whole, so no reader meets a part of it.
  auto write_kept = [&]() {
    if (!kept.empty() && Stream_WriteSync(File_GetStream(out), static_cast<uint32_t>(kept.size()),
                                          kept.data(), nullptr) != Err_None)
      result = Err_Fail;
    kept.clear();
  };
  // Each whole line (or the unended last one) is judged and kept or noted.
  auto pass = [&]() {
    const bool keep = line.find('\0') == std::string::npos && offered(scratch, line);
    if (keep) {
      kept += line;
      if (kept.size() >= kKeptBlock) write_kept();
    } else if (left_out != nullptr) {
      left_out->push_back(without_line_end(line));
    }
    line.clear();
  };
  char buffer[65536];
  while (result == Err_None) {
    uint32_t got = 0;
    const Err read = Stream_Read(File_GetStream(in), sizeof buffer, buffer, &got);
    for (uint32_t i = 0; i < got && result == Err_None; ++i) {
      line.push_back(buffer[i]);
      if (buffer[i] == '\n') pass();
    }
    if (read == Err_Ended || (read == Err_None && got == 0)) break;
    if (read != Err_None) result = read;
  }
  if (result == Err_None && !line.empty()) pass();
  if (result == Err_None) write_kept();
  if (scratch != nullptr) Config_Delete(scratch);
  if (spec != nullptr) ConfigSpec_Delete(spec);
  File_Close(in);
  if (result != Err_None) File_SetTemporary(out, 1);  // removed when closed
  File_Close(out);
  return result;
}

std::string flux_printable_line(const std::string &line) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      out += "\\0";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

bool flux_format_long_line(bool folder, uint64_t size, const Time &modified, const char *name,
                           char *out, size_t out_size) {
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  TimeData d;
  Time_ToData(&modified, &d);
  const char *month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "Jan";
  const int n = std::snprintf(out, out_size,
                              "%c--------- %4u %9s %10s %8" PRIu64 " %s %2" PRIu32 " %04" PRIu32
                              ",%02" PRIu32 ":%02" PRIu32 ":%02" PRIu32 " %s%s\n",
                              folder ? 'd' : '-', 1u, "nobody", "nobody", size, month, d.day,
                              d.year, d.hour, d.minute, d.second, name, folder ? "/" : "");
  return n > 0 && static_cast<size_t>(n) < out_size;
}

}  // namespace fwsdk
