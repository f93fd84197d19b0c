// Fuzz target: random bytes read as a folder listing the way the folder
// browser reads a server's listing (split by its listing rules (its ConfigSpec)), every line
// read into a listed object with its name check and date; then the same
// bytes cut into up to six fields by hand, so that lines the ConfigSpec would
// never produce (empty fields, a first field of one character) reach the
// reader too, and a long-form line written with the bytes as the name.
// Run under AddressSanitizer and UndefinedBehaviorSanitizer: no crash, no
// leak, no undefined behaviour.
#include <fwsdk/Config.h>
#include <fwsdk/Stream.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/browser/flux_listing.h"
#include "fuzz/fuzz_target.h"

namespace {

void read_entry(int count, const char *const *fields) {
  fwsdk::FluxListedEntry entry = fwsdk::flux_parse_listing_fields(count, fields);
  fwsdk::flux_safe_name(entry.name.data(), entry.name.size());
  fwsdk::flux_entry_time(entry);
}

void through_spec(const uint8_t *data, size_t size) {
  static ConfigSpec *spec = fwsdk::flux_new_listing_spec();
  Config *config = Config_New(spec);
  Stream *memory = MemoryStream_New(static_cast<uint32_t>(size), data);
  if (config != nullptr && memory != nullptr && Config_ReadStream(config, memory) == Err_None) {
    for (ConfigLine *line = ConfigLine_First(config, nullptr); line != nullptr;
         line = ConfigLine_Next(config, line))
      read_entry(ConfigLine_CountFields(line), ConfigLine_GetFields(line));
  }
  if (memory != nullptr) Stream_Delete(memory);
  if (config != nullptr) Config_Delete(config);
}

void by_hand(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 5) {
    const size_t blank = text.find(' ', start);
    if (blank == std::string::npos) break;
    fields.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  fields.push_back(text.substr(start));
  std::vector<const char *> pointers;
  for (const std::string &f : fields) pointers.push_back(f.c_str());
  read_entry(static_cast<int>(pointers.size()), pointers.data());

  char line[4096];
  const Time when{static_cast<uint32_t>(size * 2654435761u), 0};
  fwsdk::flux_format_long_line(size % 2 == 0, size, when, text.c_str(), line, sizeof line);
}

}  // namespace

FUZZ_TARGET(flux_listing) {
  through_spec(data, size);
  by_hand(data, size);
  return 0;
}
