// Records and shared routines of the configuration text engine: specs,
// the node chain of a Config, parsing and printing of single lines.
#pragma once

#include <fwsdk/Config.h>
#include <fwsdk/PTrie.h>

#include <cstddef>

struct ConfigSpec {
  int finished;         // set by ConfigSpec_End; informational
  int reference_count;  // changed atomically: the default spec is shared
  char comment_marker[CONFIG_MAX_COMMENT_MARKER + 1];
  char not_field[CONFIG_MAX_NOT_FIELD + 1];
  char delimiter;
  int tab_size;
  int min_fields;
  int max_fields;
  ConfigSpecFlags flags;
  ConfigSectionMethod section_method;
};

namespace fwsdk {

constexpr uint32_t kConfigCommentTag = tag("cnfc");
constexpr uint32_t kConfigLineTag = tag("cnft");
constexpr uint32_t kConfigSectionTag = tag("cnfs");

// Every node begins with this: its kind and its neighbours in file order.
// The previous pointer lets a node leave the chain without a search.
struct ConfigNode {
  uint32_t tag;
  ConfigNode *next;
  ConfigNode *previous;
};

struct ConfigComment {
  ConfigNode node;
  char *text;  // in the same allocation
};

}  // namespace fwsdk

struct ConfigLine {
  fwsdk::ConfigNode node;
  ConfigLine *next_duplicate;  // ring of the lines with the same key
  ConfigSection *section;
  char *comment;  // trailing comment (text after the marker) or NULL
  int field_count;
  char **fields;  // pointers and texts in the same allocation
};

struct ConfigSection {
  fwsdk::ConfigNode node;
  fwsdk::ConfigNode *last;  // last node of the section, NULL while it has none
  Config *config;
  PTrie *index;  // key -> most recently added line with that key
  int line_count;
  char *comment;  // header comment or NULL
  int field_count;
  char **fields;  // header fields; none for an unnamed root
};

struct Config {
  ConfigSpec *spec;
  ConfigSection *root;
  PTrie *sections;  // name -> section
  ConfigProgressMethod progress;
  void *progress_data;
  uintptr_t user_data;
};

namespace fwsdk {

// A growing text buffer in SDK memory; appends fail with Err_Memory.
class ConfigText {
 public:
  ConfigText() = default;
  ConfigText(const ConfigText &) = delete;
  ConfigText &operator=(const ConfigText &) = delete;
  ~ConfigText();

  Err append(const char *text, size_t length);
  Err append_text(const char *text);
  Err append_repeated(char c, size_t count);
  // Keeps a NUL after the text (not counted in length()).
  Err terminate();
  void clear() { length_ = 0; }
  void truncate(size_t length) {
    if (length < length_) length_ = length;
  }
  char *data() { return data_; }
  size_t length() const { return length_; }

 private:
  Err reserve(size_t extra);
  char *data_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

// The key of a line as its section's index holds it: the first field,
// lower-cased unless the ConfigSpec is case-sensitive. Short keys need no
// allocation. Err_Exceed for a key longer than the index allows.
class ConfigKey {
 public:
  ConfigKey() = default;
  ConfigKey(const ConfigKey &) = delete;
  ConfigKey &operator=(const ConfigKey &) = delete;
  ~ConfigKey();
  Err set(const ConfigSpec *spec, const char *field);
  const char *data() const { return data_; }
  uint16_t length() const { return length_; }

 private:
  char small_[256];
  char *allocated_ = nullptr;
  const char *data_ = small_;
  uint16_t length_ = 0;
};

// Adds one reference to a spec.
ConfigSpec *config_spec_reference(ConfigSpec *spec);

// Nodes made by the parser; each is one allocation.
ConfigNode *config_new_comment(const char *text);
// marker, a blank, the reason, a blank and the text.
ConfigNode *config_new_reason_comment(const ConfigSpec *spec, const char *reason, const char *text);
ConfigNode *config_new_fields_node(uint32_t tag, int count, char *const *fields,
                                   const char *comment);
void config_free_node(ConfigNode *node);

// Parses one line (NUL-terminated) by the ConfigSpec rules. *node gets the new
// node, or NULL when the line leaves no node. Err_Memory.
Err config_parse_line(const ConfigSpec *spec, const char *text, ConfigNode **node);

// Adds a parsed node into *current (which may change to another section).
// Read lines that repeat a unique key are dropped (with a "DUP" comment);
// printed ones replace the lines they repeat. The node is consumed in every
// case; *line (optional) gets the node when it stayed as a field line.
Err config_add_node(Config *config, ConfigSection **current, ConfigNode *node, const char *text,
                    bool printed, ConfigLine **line);

// Prints one node followed by "\n" (nothing for an unnamed root). widths
// holds the column widths of field indexes 0 .. width_count - 1; NULL
// takes every width from the node itself.
Err config_print_node(const ConfigSpec *spec, const ConfigNode *node, const int *widths,
                      int width_count, ConfigText *out);

// Config_Write for tables that only save work (statistics): the file is
// replaced whole but not synced (see fwplat::Durability::kUnsynced).
Err config_write_unsynced(Config *config, const char *path);

}  // namespace fwsdk
