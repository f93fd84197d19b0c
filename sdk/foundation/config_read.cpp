// Parsing configuration lines into nodes, reading them from streams and
// adding printed lines.
#include <fwsdk/Config.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/String.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/config_internal.h"

namespace fwsdk {
namespace {

// Field pointers of one line: 16 without allocating, more on demand up to
// the ConfigSpec maximum.
class FieldArray {
 public:
  FieldArray() = default;
  FieldArray(const FieldArray &) = delete;
  FieldArray &operator=(const FieldArray &) = delete;
  ~FieldArray() {
    if (fields_ != small_) Memory_Delete(fields_);
  }
  Err add(char *field) {
    if (count_ == capacity_) {
      int grown = capacity_ * 2;
      auto *bigger = static_cast<char **>(Memory_New(sizeof(char *) * static_cast<size_t>(grown)));
      if (bigger == nullptr) return Err_Memory;
      Memory_Copy(sizeof(char *) * static_cast<size_t>(count_), fields_, bigger);
      if (fields_ != small_) Memory_Delete(fields_);
      fields_ = bigger;
      capacity_ = grown;
    }
    fields_[count_++] = field;
    return Err_None;
  }
  int count() const { return count_; }
  char **fields() { return fields_; }

 private:
  char *small_[16];
  char **fields_ = small_;
  int count_ = 0;
  int capacity_ = 16;
};

// Why a line was rejected, or none.
enum class Split { kDone, kTooMany };

class LineSplitter {
 public:
  LineSplitter(const ConfigSpec *spec, FieldArray *fields)
      : spec_(spec), fields_(fields), max_(spec->max_fields < 0 ? 0 : spec->max_fields) {}

  bool is_separator(char c) const {
    return c != '\0' && std::strchr(spec_->not_field, c) != nullptr;
  }
  bool has_separators() const { return spec_->not_field[0] != '\0'; }
  bool grabs_rest() const {
    return (spec_->flags & ConfigSpecFlag_LastFieldGrab) != 0 && fields_->count() == max_ - 1;
  }

  // The text from start to end, without not-field characters at both ends,
  // NUL-terminated in place.
  char *strip(char *start, char *end) {
    while (start < end && is_separator(*start)) ++start;
    while (end > start && is_separator(end[-1])) --end;
    *end = '\0';
    return start;
  }

  // Fields end with NULs written behind the scan, so the end of the text
  // stays where it was.
  Err split_delimited(char *text, Split *result) {
    char *end = text + std::strlen(text);
    for (;;) {
      if (grabs_rest()) return finish(fields_->add(strip(text, end)), result);
      auto *delimiter =
          static_cast<char *>(std::memchr(text, spec_->delimiter, static_cast<size_t>(end - text)));
      char *cut = delimiter != nullptr ? delimiter : end;
      char *field = strip(text, cut);
      if (fields_->count() >= max_) return reject(result);
      if (Err err = fields_->add(field)) return err;
      if (delimiter == nullptr) return finish(Err_None, result);
      text = delimiter + 1;
    }
  }

  Err split_tokens(char *text, Split *result) {
    char *end = text + std::strlen(text);
    for (;;) {
      if (grabs_rest()) return finish(fields_->add(strip(text, end)), result);
      while (is_separator(*text)) ++text;
      if (*text == '\0') return finish(Err_None, result);
      char *token_end = text;
      while (*token_end != '\0' && !is_separator(*token_end)) ++token_end;
      if (fields_->count() >= max_) return reject(result);
      bool at_end = *token_end == '\0';
      *token_end = '\0';
      if (Err err = fields_->add(text)) return err;
      if (at_end) return finish(Err_None, result);
      text = token_end + 1;
    }
  }

 private:
  static Err finish(Err err, Split *result) {
    *result = Split::kDone;
    return err;
  }
  static Err reject(Split *result) {
    *result = Split::kTooMany;
    return Err_None;
  }

  const ConfigSpec *spec_;
  FieldArray *fields_;
  int max_;
};

// A comment node holding the line, or no node when comments are not kept.
Err plain_comment(const ConfigSpec *spec, const char *text, ConfigNode **node) {
  if (spec->comment_marker[0] == '\0' || (spec->flags & ConfigSpecFlag_StripComments) != 0)
    return Err_None;
  *node = config_new_comment(text);
  return *node != nullptr ? Err_None : Err_Memory;
}

// A rejected line is kept as a comment naming the reason, also when
// comments are stripped; only a spec without a marker loses it.
Err reason_comment(const ConfigSpec *spec, const char *reason, const char *text,
                   ConfigNode **node) {
  if (spec->comment_marker[0] == '\0') return Err_None;
  *node = config_new_reason_comment(spec, reason, text);
  return *node != nullptr ? Err_None : Err_Memory;
}

Err parse_copy(const ConfigSpec *spec, const char *text, char *work, ConfigNode **node) {
  const char *comment = nullptr;
  const char *marker = spec->comment_marker;
  if (marker[0] != '\0') {
    char *found = std::strstr(work, marker);
    if (found == work) return plain_comment(spec, text, node);
    if (found != nullptr) {
      *found = '\0';
      if ((spec->flags & ConfigSpecFlag_StripComments) == 0) comment = found + std::strlen(marker);
    }
  }

  FieldArray fields;
  LineSplitter splitter(spec, &fields);
  Split split = Split::kDone;
  Err err = Err_None;
  if (spec->delimiter != '\0')
    err = splitter.split_delimited(work, &split);
  else if (splitter.has_separators())
    err = splitter.split_tokens(work, &split);
  else
    err = fields.add(work);
  if (err != Err_None) return err;
  if (split == Split::kTooMany) return reason_comment(spec, "MAX", text, node);

  int count = fields.count();
  if (count > 0 && spec->section_method != nullptr &&
      spec->section_method(count, fields.fields()) == 1) {
    *node = config_new_fields_node(kConfigSectionTag, count, fields.fields(), comment);
    return *node != nullptr ? Err_None : Err_Memory;
  }
  // A line of nothing but not-field characters (and perhaps a comment) holds
  // no field, delimited or not: it stays as its text, as an empty line does.
  // Read as one empty field it would be written back as an empty line, which
  // then reads as a comment, so a saved file would change on every save.
  if (count == 0 || (count == 1 && fields.fields()[0][0] == '\0'))
    return plain_comment(spec, text, node);
  if (count < spec->min_fields) return reason_comment(spec, "MIN", text, node);
  *node = config_new_fields_node(kConfigLineTag, count, fields.fields(), comment);
  return *node != nullptr ? Err_None : Err_Memory;
}

}  // namespace

Err config_parse_line(const ConfigSpec *spec, const char *text, ConfigNode **node) {
  *node = nullptr;
  size_t length = std::strlen(text);
  if (length == 0) return plain_comment(spec, text, node);
  // Splitting writes into a copy: the whole text stays for comments.
  char small[4096];
  char *work = length < sizeof small ? small : static_cast<char *>(Memory_New(length + 1));
  if (work == nullptr) return Err_Memory;
  Memory_Copy(length + 1, text, work);
  Err err = parse_copy(spec, text, work, node);
  if (work != small) Memory_Delete(work);
  return err;
}

namespace {

Err add_text(Config *config, ConfigSection **current, const char *text, bool printed,
             ConfigLine **line) {
  if (line != nullptr) *line = nullptr;
  ConfigNode *node = nullptr;
  if (Err err = config_parse_line(config->spec, text, &node)) return err;
  if (node == nullptr) return Err_None;
  return config_add_node(config, current, node, text, printed, line);
}

// Lines of a stream, each kept whole however long (up to the engine's
// line limit), with the line end (trailing CR and LF characters) removed.
class StreamLines {
 public:
  explicit StreamLines(Stream *stream) : stream_(stream) {}

  // 0 with the next line in text(); Err_Ended at the end; Err_Exceed for a
  // line beyond the limit; other stream errors as they come.
  Err next() {
    line_.clear();
    bool any = false;
    for (;;) {
      if (position_ == filled_) {
        if (ended_) break;
        if (Err err = fill()) return err;
        continue;
      }
      const char *start = chunk_ + position_;
      auto *newline = static_cast<const char *>(std::memchr(start, '\n', filled_ - position_));
      size_t take =
          newline != nullptr ? static_cast<size_t>(newline - start) + 1 : filled_ - position_;
      if (line_.length() + take > CONFIG_MAX_LINE_LENGTH + 2) return Err_Exceed;
      if (Err err = line_.append(start, take)) return err;
      position_ += take;
      any = true;
      if (newline != nullptr) break;
    }
    if (!any) return Err_Ended;
    size_t length = line_.length();
    while (length > 0 && (line_.data()[length - 1] == '\n' || line_.data()[length - 1] == '\r'))
      --length;
    if (length > CONFIG_MAX_LINE_LENGTH) return Err_Exceed;
    line_.truncate(length);
    return line_.terminate();
  }
  const char *text() { return line_.data(); }

 private:
  Err fill() {
    position_ = filled_ = 0;
    uint32_t count = 0;
    Err err = Stream_Read(stream_, sizeof chunk_, chunk_, &count);
    if (err == Err_Ended || (err == Err_None && count == 0)) {
      ended_ = true;
      return Err_None;
    }
    if (err != Err_None) return err;
    filled_ = count < sizeof chunk_ ? count : sizeof chunk_;
    return Err_None;
  }

  Stream *stream_;
  char chunk_[4096];
  size_t position_ = 0;
  size_t filled_ = 0;
  bool ended_ = false;
  ConfigText line_;
};

}  // namespace
}  // namespace fwsdk

using namespace fwsdk;

extern "C" {

FWSDK_API Err Config_ReadStream(Config *config, Stream *stream) {
  StreamLines lines(stream);
  ConfigSection *current = config->root;
  for (;;) {
    Err err = lines.next();
    if (err == Err_Ended) return Err_None;
    if (err != Err_None) return err;
    if (Err added = add_text(config, &current, lines.text(), false, nullptr)) return added;
    if (config->progress != nullptr &&
        config->progress(config->progress_data, config->root->line_count) == 0)
      return Err_Cancel;
  }
}

FWSDK_API Err Config_Read(Config *config, const char *path) {
  int is_directory = 0;
  if (!File_Exists(path, &is_directory)) return Err_NotFound;
  if (is_directory) return Err_Invalid;
  File *file = nullptr;
  if (Err err = File_Open(path, FileOpenMode_Read | FileOpenMode_Text, &file)) return err;
  Stream *stream = File_GetStream(file);
  if (Err err = BufferStream_New(4096, 0, &stream)) {
    File_Close(file);
    return err;
  }
  Err err = Config_ReadStream(config, stream);
  Stream_Delete(stream);  // the filter drops the file below it, closing it
  return err;
}

FWSDK_API Err Config_Print(Config *config, ConfigSection *section, const char *text,
                           ConfigLine **line) {
  if (line != nullptr) *line = nullptr;
  if (std::strlen(text) > CONFIG_MAX_LINE_LENGTH) return Err_Exceed;
  ConfigSection *current = section != nullptr ? section : config->root;
  return add_text(config, &current, text, true, line);
}

FWSDK_API Err Config_PrintF(Config *config, ConfigSection *section, ConfigLine **line,
                            const char *format, ...) {
  if (line != nullptr) *line = nullptr;
  char text[4096];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return Err_Invalid;
  if (static_cast<size_t>(length) >= sizeof text) return Err_Exceed;  // nothing added
  return Config_Print(config, section, text, line);
}

}  // extern "C"
