// Printing configuration nodes with aligned columns, and writing a whole
// Config to a file that is replaced in one step.
#include <fwsdk/Config.h>
#include <fwsdk/OS.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/config_internal.h"
#include "platform/exclusive_file.h"
#include "platform/paths.h"

namespace fwsdk {
namespace {

// Padding behind a field of length `length` in a column `width` wide.
// Blanks (or any padding character other than tab) reach one past the
// column, or exactly its end before a delimiter. Tabs reach the first tab
// stop after the column, so that every field of the column ends there;
// padding never shrinks below one character where no delimiter separates
// the fields.
size_t padding_count(const ConfigSpec *spec, char pad, long long width, long long length) {
  bool delimited = spec->delimiter != '\0';
  long long count;
  if (pad == '\t') {
    long long tab = spec->tab_size > 0 ? spec->tab_size : 1;
    long long to_stop = tab - width % tab;  // 1 .. tab
    long long columns = width + to_stop - length;
    count = columns > 0 ? (columns + tab - 1) / tab : 0;
  } else {
    count = width - length + (delimited ? 0 : 1);
  }
  long long least = delimited ? 0 : 1;
  return static_cast<size_t>(count < least ? least : count);
}

Err print_fields(const ConfigSpec *spec, int count, char *const *fields, const char *comment,
                 const int *widths, int width_count, ConfigText *out) {
  char pad = spec->not_field[0];
  char delimiter = spec->delimiter;
  for (int i = 0; i < count; ++i) {
    size_t length = std::strlen(fields[i]);
    if (Err err = out->append(fields[i], length)) return err;
    bool more = i + 1 < count;
    if (pad != '\0') {
      if (!more && comment == nullptr) break;
      long long width = widths == nullptr ? static_cast<long long>(length)
                        : i < width_count ? widths[i]
                                          : 0;
      if (Err err = out->append_repeated(
              pad, padding_count(spec, pad, width, static_cast<long long>(length))))
        return err;
    }
    if (delimiter != '\0' && more)
      if (Err err = out->append(&delimiter, 1)) return err;
  }
  if (comment != nullptr) {
    if (Err err = out->append_text(spec->comment_marker)) return err;
    if (Err err = out->append_text(comment)) return err;
  }
  return out->append("\n", 1);
}

}  // namespace

Err config_print_node(const ConfigSpec *spec, const ConfigNode *node, const int *widths,
                      int width_count, ConfigText *out) {
  switch (node->tag) {
    case kConfigCommentTag: {
      auto *comment = reinterpret_cast<const ConfigComment *>(node);
      if (Err err = out->append_text(comment->text)) return err;
      return out->append("\n", 1);
    }
    case kConfigLineTag: {
      auto *line = reinterpret_cast<const ConfigLine *>(node);
      return print_fields(spec, line->field_count, line->fields, line->comment, widths, width_count,
                          out);
    }
    case kConfigSectionTag: {
      auto *section = reinterpret_cast<const ConfigSection *>(node);
      if (section->field_count == 0) return Err_None;  // the unnamed root
      return print_fields(spec, section->field_count, section->fields, section->comment, widths,
                          width_count, out);
    }
    default:
      return Err_Invalid;
  }
}

namespace {

// The mode a newly created file gets: 0666 less the process's umask (read
// without changing it); owner-only when it cannot be read.
mode_t new_file_mode() {
  mode_t mode = 0600;
  if (FILE *status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        mode = static_cast<mode_t>(0666 & ~mask);
        break;
      }
    }
    std::fclose(status);
  }
  return mode;
}

// Column widths: for each field index the longest field at that index
// among all field lines of the Config.
Err column_widths(const Config *config, int **widths, int *count) {
  *widths = nullptr;
  *count = 0;
  int columns = 0;
  for (const ConfigNode *node = &config->root->node; node != nullptr; node = node->next)
    if (node->tag == kConfigLineTag) {
      int fields = reinterpret_cast<const ConfigLine *>(node)->field_count;
      if (fields > columns) columns = fields;
    }
  if (columns == 0) return Err_None;
  *widths = static_cast<int *>(Memory_NewZero(sizeof(int) * static_cast<size_t>(columns)));
  if (*widths == nullptr) return Err_Memory;
  *count = columns;
  for (const ConfigNode *node = &config->root->node; node != nullptr; node = node->next) {
    if (node->tag != kConfigLineTag) continue;
    auto *line = reinterpret_cast<const ConfigLine *>(node);
    for (int i = 0; i < line->field_count; ++i) {
      int length = static_cast<int>(std::strlen(line->fields[i]));
      if (length > (*widths)[i]) (*widths)[i] = length;
    }
  }
  return Err_None;
}

constexpr size_t kFlushSize = 64 * 1024;

Err write_nodes(const Config *config, const int *widths, int width_count, int fd) {
  ConfigText text;
  for (const ConfigNode *node = &config->root->node; node != nullptr; node = node->next) {
    size_t start = text.length();
    if (Err err = config_print_node(config->spec, node, widths, width_count, &text)) return err;
    if (text.length() - start > CONFIG_MAX_LINE_LENGTH + 1) {
      // Padding for a very wide column would make the line too long to be
      // read back: this line goes out with its own widths.
      text.truncate(start);
      if (Err err = config_print_node(config->spec, node, nullptr, 0, &text)) return err;
    }
    if (text.length() >= kFlushSize) {
      if (Err err = fwplat::write_all(fd, text.data(), text.length())) return err;
      text.clear();
    }
  }
  return fwplat::write_all(fd, text.data(), text.length());
}

Err write_config(const Config *config, const char *path, fwplat::Durability durability) {
  char native[4096];
  if (Err err = fwplat::sdk_to_native_path(path, native, sizeof native)) return err;
  int *widths = nullptr;
  int width_count = 0;
  if (Err err = column_widths(config, &widths, &width_count)) return err;
  fwplat::ExclusiveFile temporary;
  Err err = fwplat::create_temporary_beside(native, &temporary);
  if (err == Err_None) err = write_nodes(config, widths, width_count, temporary.fd);
  Memory_Delete(widths);
  if (err != Err_None) {
    fwplat::discard_file(&temporary);
    return err;
  }
  return fwplat::commit_replacement(&temporary, native, new_file_mode(), durability);
}

}  // namespace

Err config_write_unsynced(Config *config, const char *path) {
  try {
    return write_config(config, path, fwplat::Durability::kUnsynced);
  } catch (const std::bad_alloc &) {
    return Err_Memory;
  }
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err Config_Write(Config *config, const char *path) {
  try {
    return fwsdk::write_config(config, path, fwplat::Durability::kSynced);
  } catch (const std::bad_alloc &) {
    return Err_Memory;
  }
}

}  // extern "C"
