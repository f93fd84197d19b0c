// The in-memory model of a configuration text: one chain of nodes in file
// order (sections, their comment and field lines), an index of lines by key
// per section and an index of sections by name.
#include <fwsdk/Config.h>
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>

#include "foundation/config_internal.h"

namespace fwsdk {

// ---- Keys ----

ConfigKey::~ConfigKey() { Memory_Delete(allocated_); }

// Keys longer than 65535 bytes are refused, as the index takes 16-bit lengths. With a
// case-sensitive spec the key just points at field, so it is valid only while that text lives.
// Otherwise it holds a lowercased copy, so "Port" and "PORT" both give "port" and meet at one
// index entry.
Err ConfigKey::set(const ConfigSpec *spec, const char *field) {
  size_t length = std::strlen(field);
  if (length > UINT16_MAX) return Err_Exceed;
  bool lower = (spec->flags & ConfigSpecFlag_CaseSensitive) == 0;
  length_ = static_cast<uint16_t>(length);
  if (!lower) {
    data_ = field;
    return Err_None;
  }
  char *out = small_;
  if (length > sizeof small_) {
    // A key object may be set more than once, so a buffer from an earlier long field is released
    // before the new one is stored.
    Memory_Delete(allocated_);
    allocated_ = static_cast<char *>(Memory_New(length));
    if (allocated_ == nullptr) return Err_Memory;
    out = allocated_;
  }
  // No NUL is written behind the bytes: the key has to be used as data() together with length(),
  // not as a C string.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(Char_ToLower(field[i]));
  data_ = out;
  return Err_None;
}

// ---- Nodes ----

ConfigNode *config_new_comment(const char *text) {
  size_t length = std::strlen(text);
  // Record and text share one allocation, so config_free_node releases a comment with a single
  // delete. The extra zeroed byte ends the text, since the copy below takes only length bytes.
  auto *comment = static_cast<ConfigComment *>(Memory_NewZero(sizeof(ConfigComment) + length + 1));
  if (comment == nullptr) return nullptr;
  comment->node.tag = kConfigCommentTag;
  comment->text = reinterpret_cast<char *>(comment + 1);
  Memory_Copy(length, text, comment->text);
  return &comment->node;
}

// Joins marker, reason and text with blanks: marker "#", reason "DUP" and text "port 80" give "#
// DUP port 80". Returns NULL when a step fails. The text is copied into the node, so the local
// buffer may go away on return.
ConfigNode *config_new_reason_comment(const ConfigSpec *spec, const char *reason,
                                      const char *text) {
  ConfigText out;
  if (out.append_text(spec->comment_marker) || out.append(" ", 1) || out.append_text(reason) ||
      out.append(" ", 1) || out.append_text(text) || out.terminate())
    return nullptr;
  return config_new_comment(out.data());
}

namespace {

// Fields and comment copied behind a record: pointer array, then texts.
template <typename Record>
Record *new_fields_record(int count, char *const *fields, const char *comment) {
  // Fields "port" and "80" with the comment "x" need 5 + 3 + 2 = 10 text bytes, each text counted
  // with its NUL.
  size_t texts = 0;
  for (int i = 0; i < count; ++i) texts += std::strlen(fields[i]) + 1;
  if (comment != nullptr) texts += std::strlen(comment) + 1;
  size_t pointers = sizeof(char *) * static_cast<size_t>(count);
  auto *record = static_cast<Record *>(Memory_NewZero(sizeof(Record) + pointers + texts));
  if (record == nullptr) return nullptr;
  // The pointer array comes directly behind the record and the texts last, because pointers need
  // alignment and characters do not. With a count of 0, fields points just behind the record and
  // must not be read.
  record->fields = reinterpret_cast<char **>(record + 1);
  char *text = reinterpret_cast<char *>(record + 1) + pointers;
  for (int i = 0; i < count; ++i) {
    size_t length = std::strlen(fields[i]);
    Memory_Copy(length + 1, fields[i], text);
    record->fields[i] = text;
    text += length + 1;
  }
  // Without a comment the zeroed allocation leaves record->comment NULL, which is how readers see
  // that there is none.
  if (comment != nullptr) {
    String_Copy(comment, text);
    record->comment = text;
  }
  record->field_count = count;
  return record;
}

}  // namespace

// The fields and comment are copied, so the caller keeps its own. Any tag other than the line tag
// yields a section. A new section has no index yet; add_section or new_root supplies it before
// lines can be added.
ConfigNode *config_new_fields_node(uint32_t tag, int count, char *const *fields,
                                   const char *comment) {
  if (tag == kConfigLineTag) {
    ConfigLine *line = new_fields_record<ConfigLine>(count, fields, comment);
    if (line == nullptr) return nullptr;
    line->node.tag = tag;
    // A line outside any index is a ring of one. Code that walks next_duplicate relies on it
    // leading back to the start and not ending in NULL.
    line->next_duplicate = line;
    return &line->node;
  }
  ConfigSection *section = new_fields_record<ConfigSection>(count, fields, comment);
  if (section == nullptr) return nullptr;
  section->node.tag = kConfigSectionTag;
  return &section->node;
}

// Frees one record with the texts inside it, and for a section its index too. It neither unlinks
// the node nor frees the lines of a section; callers must have done both where needed.
void config_free_node(ConfigNode *node) {
  switch (node->tag) {
    case kConfigSectionTag:
      PTrie_Delete(reinterpret_cast<ConfigSection *>(node)->index);
      Memory_Delete(node);
      break;
    case kConfigCommentTag:
    case kConfigLineTag:
      Memory_Delete(node);
      break;
    default:
      Error("Invalid config line!");
      break;
  }
}

namespace {

// Checked downcast: NULL for a NULL node or another tag, so callers can pass the end of the chain.
// The cast relies on node being the first member of the record.
ConfigLine *as_line(ConfigNode *node) {
  return node != nullptr && node->tag == kConfigLineTag ? reinterpret_cast<ConfigLine *>(node)
                                                        : nullptr;
}

ConfigSection *as_section(ConfigNode *node) {
  return node != nullptr && node->tag == kConfigSectionTag ? reinterpret_cast<ConfigSection *>(node)
                                                           : nullptr;
}

// Lets the public functions take a NULL section to mean the root.
ConfigSection *section_or_root(Config *config, ConfigSection *section) {
  return section != nullptr ? section : config->root;
}

// ---- The chain ----

ConfigNode *section_end(ConfigSection *section) {
  // last is NULL while a section holds no nodes; its header then counts as its end. Going by this,
  // section_end(section)->next is the following section's header or NULL.
  return section->last != nullptr ? section->last : &section->node;
}

// after->next is read before it is overwritten, or the rest of the chain would be lost. Section
// bookkeeping is left to the caller: last does not move here.
void insert_after(ConfigNode *after, ConfigNode *node) {
  node->previous = after;
  node->next = after->next;
  if (node->next != nullptr) node->next->previous = node;
  after->next = node;
}

// Inserts before the next section's header, not at the end of the whole chain, so a section in the
// middle can still grow.
void append_to_section(ConfigSection *section, ConfigNode *node) {
  insert_after(section_end(section), node);
  section->last = node;
}

// Takes a node of the section out of the chain.
void unlink_from_section(ConfigSection *section, ConfigNode *node) {
  // Must come before the links are cleared. If the last node goes, its predecessor becomes last;
  // if that predecessor is the header, the section is empty again and last goes back to NULL.
  if (section->last == node)
    section->last = node->previous == &section->node ? nullptr : node->previous;
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  node->next = node->previous = nullptr;
}

// Frees the chain from node up to (not including) until, NULL for its end.
void free_chain(ConfigNode *node, const ConfigNode *until) {
  while (node != until) {
    ConfigNode *next = node->next;
    config_free_node(node);
    node = next;
  }
}

// Frees the nodes of a section (not the section itself) and empties its
// index; they leave the chain, which then runs from the header on.
void free_section_nodes(ConfigSection *section) {
  // Fetched first, because the node that section_end returns is among those freed next. For an
  // empty section this equals node.next and nothing is freed.
  ConfigNode *after = section_end(section)->next;
  free_chain(section->node.next, after);
  section->node.next = after;
  if (after != nullptr) after->previous = &section->node;
  section->last = nullptr;
  section->line_count = 0;
  // The index values are pointers to the lines just freed, so no entry may survive them.
  PTrie_Empty(section->index);
}

// ---- The line index ----

ConfigLine *index_head(const ConfigSection *section, const ConfigKey &key) {
  // The index stores the newest line of a key. Duplicates form a ring from oldest to newest and
  // back, so the entry's next_duplicate is the oldest line and both ends are one step away.
  uintptr_t value = 0;
  if (PTrie_FindElement(section->index, key.data(), key.length(), &value) != 1) return nullptr;
  return reinterpret_cast<ConfigLine *>(value);
}

// The line becomes the index entry of its key, joining the ring of the
// lines already there as its newest member.
Err index_line(ConfigSection *section, ConfigLine *line, const ConfigKey &key) {
  // Adding a, b and c under one key: a points to itself; then b points to a and a to b; then c
  // takes over b's link to a and b points to c. The ring is a, b, c, a and the entry is c. On
  // failure the line stays with the caller, who must free it.
  ConfigLine *head = index_head(section, key);
  if (head == nullptr) {
    line->next_duplicate = line;
    return PTrie_InsertElement(section->index, key.data(), key.length(),
                               reinterpret_cast<uintptr_t>(line)) == Err_None
               ? Err_None
               : Err_Memory;
  }
  line->next_duplicate = head->next_duplicate;
  head->next_duplicate = line;
  PTrie_ReplaceElement(section->index, key.data(), key.length(), reinterpret_cast<uintptr_t>(line));
  return Err_None;
}

// Works out the key again from fields[0], so that text must still be what it was when the line was
// indexed.
void unindex_line(const ConfigSpec *spec, ConfigSection *section, ConfigLine *line) {
  ConfigKey key;
  if (key.set(spec, line->fields[0]) != Err_None) return;  // never indexed
  if (line->next_duplicate == line) {
    PTrie_DeleteElement(section->index, key.data(), key.length());
    return;
  }
  // The ring has single links, so the predecessor is found by going all the way round. If the line
  // was the newest, that predecessor is the next newest and becomes the index entry: removing c
  // from a, b, c leaves b as the entry.
  ConfigLine *before = line;
  while (before->next_duplicate != line) before = before->next_duplicate;
  before->next_duplicate = line->next_duplicate;
  if (index_head(section, key) == line)
    PTrie_ReplaceElement(section->index, key.data(), key.length(),
                         reinterpret_cast<uintptr_t>(before));
  line->next_duplicate = line;
}

// The index comes first, as it needs the line's key and ring links; the memory goes last.
// Afterwards the pointer is dead, so a caller walking the chain has to fetch the next line before
// this call.
void remove_line(Config *config, ConfigLine *line) {
  ConfigSection *section = line->section;
  unindex_line(config->spec, section, line);
  --section->line_count;
  unlink_from_section(section, &line->node);
  config_free_node(&line->node);
}

// The key of the next entry of an index after previous (NULL: the first),
// as its value; 0 at the end.
uintptr_t next_in_index(const PTrie *index, const char *previous, uint16_t previous_length) {
  char small[256];
  uint16_t length = 0;
  uintptr_t value = 0;
  int found = PTrie_Iterate(index, previous, previous_length, sizeof small, small, &length, &value);
  // The found key did not fit into the small buffer, and length now tells the size it needs. The
  // same step is repeated from the same previous key; the key text itself is dropped, as callers
  // want only the value.
  if (found == -Err_Exceed) {
    auto *big = static_cast<char *>(Memory_New(length));
    if (big == nullptr) return 0;
    found = PTrie_Iterate(index, previous, previous_length, length, big, &length, &value);
    Memory_Delete(big);
  }
  return found == 1 ? value : 0;
}

// ---- Adding parsed nodes ----

Err add_section(Config *config, ConfigSection **current, ConfigSection *section) {
  // Names are indexed as written, without the lowercasing that line keys may get, so "Net" and
  // "net" are two sections. The section needs at least one field. This function takes it over and
  // frees it on failure.
  const char *name = section->fields[0];
  size_t length = std::strlen(name);
  if (length > UINT16_MAX) {
    config_free_node(&section->node);
    return Err_Exceed;
  }
  uintptr_t existing = 0;
  // A name seen before reopens its section: the new header is dropped and the lines that follow
  // are appended to the existing one.
  if (PTrie_FindElement(config->sections, name, static_cast<uint16_t>(length), &existing) == 1) {
    *current = reinterpret_cast<ConfigSection *>(existing);
    config_free_node(&section->node);
    return Err_None;
  }
  section->config = config;
  section->index = PTrie_New(nullptr);
  if (section->index == nullptr ||
      PTrie_InsertElement(config->sections, name, static_cast<uint16_t>(length),
                          reinterpret_cast<uintptr_t>(section)) != Err_None) {
    config_free_node(&section->node);
    return Err_Memory;
  }
  ConfigSection *root = config->root;
  // Comments count as content, since they set root->last: a text with a comment before its first
  // section keeps the unnamed root.
  if (*current == root && root->last == nullptr && root->field_count == 0) {
    // An empty unnamed root gives way: a text that opens with a section
    // has that section as its root.
    section->node.next = root->node.next;
    if (section->node.next != nullptr) section->node.next->previous = &section->node;
    config->root = section;
    config_free_node(&root->node);
  } else {
    // The new section goes behind the last node of the current one. With sections A and B and A
    // current, adding C gives A, C, B.
    insert_after(section_end(*current), &section->node);
  }
  *current = section;
  return Err_None;
}

// A printed line repeating a unique key: every line with the key turns into
// a "UNIQUE" comment at the end of the section and the new line takes the
// place of the most recent one. The comments are made before anything
// changes, so a memory failure leaves the Config as it was.
Err replace_lines(Config *config, ConfigSection *section, ConfigLine *head, ConfigLine *line,
                  const ConfigKey &key) {
  const ConfigSpec *spec = config->spec;
  bool keep_comments =
      spec->comment_marker[0] != '\0' && (spec->flags & ConfigSpecFlag_StripComments) == 0;
  size_t count = 0;
  // Starts at the oldest member and stops after counting head, the newest, so a ring of one gives
  // 1.
  for (ConfigLine *member = head->next_duplicate;; member = member->next_duplicate) {
    ++count;
    if (member == head) break;
  }
  auto *members = static_cast<ConfigLine **>(Memory_New(sizeof(ConfigLine *) * count));
  auto *comments = static_cast<ConfigNode **>(Memory_NewZero(sizeof(ConfigNode *) * count));
  Err err = members != nullptr && comments != nullptr ? Err_None : Err_Memory;
  ConfigLine *member = head->next_duplicate;  // the oldest
  for (size_t i = 0; err == Err_None && i < count; ++i, member = member->next_duplicate) {
    // The members are kept in an array because remove_line takes the ring apart while the loop
    // below is still using it.
    members[i] = member;
    if (!keep_comments) continue;
    ConfigText printed;
    err = config_print_node(spec, &member->node, nullptr, 0, &printed);
    if (err == Err_None) {
      // The text goes into a one-line comment, so the line end of the printed form is cut off and
      // the text is NUL-ended again.
      printed.truncate(printed.length() - 1);  // the "\n"
      err = printed.terminate();
    }
    if (err == Err_None) {
      comments[i] = config_new_reason_comment(spec, "UNIQUE", printed.data());
      if (comments[i] == nullptr) err = Err_Memory;
    }
  }
  if (err == Err_None) {
    // The new line is put behind the newest old one, which is then removed, leaving the new line
    // in its position. last is moved by hand, since insert_after does not do it, and before the
    // comments are appended.
    insert_after(&head->node, &line->node);
    if (section->last == &head->node) section->last = &line->node;
    // Comments are appended oldest first. Where none are kept, the old lines vanish without a
    // trace. Each remove_line lowers line_count, and the last one deletes the key's index entry.
    for (size_t i = 0; i < count; ++i) {
      if (comments[i] != nullptr) append_to_section(section, comments[i]);
      remove_line(config, members[i]);
    }
    index_line(section, line, key);  // the key left the index: a new ring
    ++section->line_count;
  } else {
    // Nothing has entered the chain yet, so the finished comments and the new line are still owned
    // here and are freed.
    for (size_t i = 0; comments != nullptr && i < count; ++i)
      if (comments[i] != nullptr) config_free_node(comments[i]);
    config_free_node(&line->node);
  }
  Memory_Delete(members);
  Memory_Delete(comments);
  return err;
}

// Takes over the line whatever the outcome. With unique lines, a printed repeat replaces the
// earlier line, while a parsed repeat loses to it: "a 1" then "a 2" keeps "a 1" and turns the
// second into a "DUP" comment, or drops it if comments are off. *out is set only when the line
// itself stays.
Err add_line(Config *config, ConfigSection *section, ConfigLine *line, const char *text,
             bool printed, ConfigLine **out) {
  const ConfigSpec *spec = config->spec;
  line->section = section;
  ConfigKey key;
  if (Err err = key.set(spec, line->fields[0])) {
    config_free_node(&line->node);
    return err;
  }
  ConfigLine *head = index_head(section, key);
  if (head != nullptr && (spec->flags & ConfigSpecFlag_UniqueLines) != 0) {
    if (printed) {
      Err err = replace_lines(config, section, head, line, key);
      if (err == Err_None && out != nullptr) *out = line;
      return err;
    }
    config_free_node(&line->node);
    if (spec->comment_marker[0] == '\0' || (spec->flags & ConfigSpecFlag_StripComments) != 0)
      return Err_None;
    ConfigNode *comment = config_new_reason_comment(spec, "DUP", text);
    if (comment == nullptr) return Err_Memory;
    append_to_section(section, comment);
    return Err_None;
  }
  // Indexing can fail and linking cannot, so it goes first: on an error the line is in no chain
  // and can simply be freed.
  if (Err err = index_line(section, line, key)) {
    config_free_node(&line->node);
    return err;
  }
  append_to_section(section, &line->node);
  ++section->line_count;
  if (out != nullptr) *out = line;
  return Err_None;
}

// The root made here has no fields; a field_count of 0 marks it as unnamed. It is not entered in
// config->sections, so a search by name does not find it.
ConfigSection *new_root(Config *config) {
  ConfigNode *node = config_new_fields_node(kConfigSectionTag, 0, nullptr, nullptr);
  if (node == nullptr) return nullptr;
  ConfigSection *root = as_section(node);
  root->config = config;
  root->index = PTrie_New(nullptr);
  if (root->index == nullptr) {
    config_free_node(node);
    return nullptr;
  }
  return root;
}

}  // namespace

// The node belongs to the Config from here on, even on an error, and may already be freed on
// return. *current is the caller's cursor: a section node moves it, and later lines and comments
// go to the section it names. *line stays NULL if a line was dropped as a duplicate.
Err config_add_node(Config *config, ConfigSection **current, ConfigNode *node, const char *text,
                    bool printed, ConfigLine **line) {
  if (line != nullptr) *line = nullptr;
  switch (node->tag) {
    case kConfigSectionTag:
      return add_section(config, current, as_section(node));
    case kConfigLineTag:
      return add_line(config, *current, as_line(node), text, printed, line);
    default:
      append_to_section(*current, node);
      return Err_None;
  }
}

}  // namespace fwsdk

using namespace fwsdk;

extern "C" {

// ---- Configs ----

FWSDK_API Config *Config_New(ConfigSpec *spec) {
  auto *config = static_cast<Config *>(Memory_NewZero(sizeof(Config)));
  if (config == nullptr) return nullptr;
  config->root = new_root(config);
  config->sections = PTrie_New(nullptr);
  if (config->root == nullptr || config->sections == nullptr) {
    if (config->root != nullptr) config_free_node(&config->root->node);
    PTrie_Delete(config->sections);
    Memory_Delete(config);
    return nullptr;
  }
  // The reference is taken after the allocations that can fail, so the error path above has none
  // to give back. Config_Delete drops it.
  config->spec = config_spec_reference(spec != nullptr ? spec : ConfigSpec_GetDefault());
  return config;
}

// Shares the spec but copies no sections or lines, nor the progress method or user data: the
// result is an empty Config.
FWSDK_API Config *Config_NewClone(const Config *config) { return Config_New(config->spec); }

FWSDK_API void Config_Empty(Config *config) {
  ConfigSection *root = config->root;
  // The chain holds every section, so this frees all nodes but the root. Section and line pointers
  // held by a caller are dead afterwards; the root pointer stays valid.
  free_chain(root->node.next, nullptr);
  root->node.next = nullptr;
  root->last = nullptr;
  root->line_count = 0;
  PTrie_Empty(root->index);
  // A named root becomes the unnamed root again (its texts stay in its
  // allocation, unused).
  root->field_count = 0;
  root->comment = nullptr;
  // Clears the entry of a named root as well, which would otherwise still be found by its old
  // name.
  PTrie_Empty(config->sections);
}

FWSDK_API void Config_Delete(Config *config) {
  if (config == nullptr) return;
  Config_Empty(config);
  config_free_node(&config->root->node);
  PTrie_Delete(config->sections);
  ConfigSpec_Delete(config->spec);
  Memory_Delete(config);
}

FWSDK_API void Config_SetProgressMethod(Config *config, ConfigProgressMethod method,
                                        void *user_data) {
  config->progress = method;
  config->progress_data = user_data;
}

FWSDK_API ConfigProgressMethod Config_GetProgressMethod(const Config *config) {
  return config->progress;
}

FWSDK_API void Config_SetUserData(Config *config, uintptr_t word) { config->user_data = word; }
FWSDK_API uintptr_t Config_GetUserData(const Config *config) { return config->user_data; }

// ---- Lines ----

FWSDK_API ConfigLine *ConfigLine_Find(Config *config, ConfigSection *section, const char *key) {
  ConfigKey index_key;
  if (index_key.set(config->spec, key) != Err_None) return nullptr;
  // Hands out the oldest line, from which ConfigLine_NextDuplicate goes on towards the newest. A
  // key too long to be indexed counts as not found.
  ConfigLine *head = index_head(section_or_root(config, section), index_key);
  return head != nullptr ? head->next_duplicate : nullptr;  // the oldest
}

FWSDK_API ConfigLine *ConfigLine_NextDuplicate(Config *config, ConfigLine *line) {
  ConfigKey key;
  if (key.set(config->spec, line->fields[0]) != Err_None) return nullptr;
  // The index entry is the newest line, so the walk ends there instead of wrapping round. For
  // duplicates a, b, c: after a comes b, then c, then NULL.
  return index_head(line->section, key) == line ? nullptr : line->next_duplicate;
}

// The default covers both a missing line and an index out of range. Index 0 is the key itself, so
// values start at 1.
FWSDK_API const char *ConfigLine_FindStringField(Config *config, ConfigSection *section,
                                                 const char *key, int index,
                                                 const char *default_value) {
  ConfigLine *line = ConfigLine_Find(config, section, key);
  return line != nullptr ? ConfigLine_GetStringField(line, index, default_value) : default_value;
}

FWSDK_API int ConfigLine_FindIntegerField(Config *config, ConfigSection *section, const char *key,
                                          int index, int default_value) {
  ConfigLine *line = ConfigLine_Find(config, section, key);
  return line != nullptr ? ConfigLine_GetIntegerField(line, index, default_value) : default_value;
}

// Skips comments and stops at the next section header, so a section without lines gives NULL.
FWSDK_API ConfigLine *ConfigLine_First(Config *config, ConfigSection *section) {
  for (ConfigNode *node = section_or_root(config, section)->node.next;
       node != nullptr && node->tag != kConfigSectionTag; node = node->next)
    if (ConfigLine *line = as_line(node)) return line;
  return nullptr;
}

// Unlike ConfigLine_First this passes over section headers, so the walk continues into the
// following sections. ConfigLine_GetSection tells when it has left one.
FWSDK_API ConfigLine *ConfigLine_Next(Config *, ConfigLine *line) {
  for (ConfigNode *node = line->node.next; node != nullptr; node = node->next)
    if (ConfigLine *next = as_line(node)) return next;
  return nullptr;
}

// Walks the index, not the chain, so each key comes up once, with its newest line. ConfigLine_Find
// with that key gives the older duplicates.
FWSDK_API ConfigLine *ConfigLine_FirstAlpha(Config *config, ConfigSection *section) {
  return reinterpret_cast<ConfigLine *>(
      next_in_index(section_or_root(config, section)->index, nullptr, 0));
}

FWSDK_API ConfigLine *ConfigLine_NextAlpha(Config *config, ConfigLine *line) {
  ConfigKey key;
  if (key.set(config->spec, line->fields[0]) != Err_None) return nullptr;
  return reinterpret_cast<ConfigLine *>(
      next_in_index(line->section->index, key.data(), key.length()));
}

FWSDK_API void ConfigLine_Remove(Config *config, ConfigLine *line) { remove_line(config, line); }

// Removes the other lines with this key and leaves no comments for them. Each removal closes the
// ring behind it and corrects the index entry, until the line points to itself.
FWSDK_API void ConfigLine_Unique(Config *config, ConfigLine *line) {
  while (line->next_duplicate != line) remove_line(config, line->next_duplicate);
}

// The array and its texts lie inside the line's own allocation and go with it. fields[0] must not
// be altered: removal and the walks derive the index key from it.
FWSDK_API char **ConfigLine_GetFields(ConfigLine *line) { return line->fields; }
FWSDK_API int ConfigLine_CountFields(const ConfigLine *line) { return line->field_count; }

FWSDK_API const char *ConfigLine_GetStringField(const ConfigLine *line, int index,
                                                const char *default_value) {
  return index >= 0 && index < line->field_count ? line->fields[index] : default_value;
}

FWSDK_API int ConfigLine_GetIntegerField(const ConfigLine *line, int index, int default_value) {
  if (index < 0 || index >= line->field_count) return default_value;
  int value = 0;
  // A negative scan result means the text is no integer and gives the default.
  return iString_ScanInteger(line->fields[index], &value) < 0 ? default_value : value;
}

FWSDK_API const char *ConfigLine_GetComment(const ConfigLine *line) { return line->comment; }
FWSDK_API ConfigSection *ConfigLine_GetSection(const ConfigLine *line) { return line->section; }

// ---- Sections ----

FWSDK_API ConfigSection *ConfigSection_Find(Config *config, const char *name) {
  size_t length = std::strlen(name);
  uintptr_t value = 0;
  if (length > UINT16_MAX ||
      PTrie_FindElement(config->sections, name, static_cast<uint16_t>(length), &value) != 1)
    return nullptr;
  return reinterpret_cast<ConfigSection *>(value);
}

FWSDK_API int ConfigSection_CountLines(Config *config, ConfigSection *section) {
  return section_or_root(config, section)->line_count;
}

FWSDK_API int ConfigSection_CountFields(const ConfigSection *section) {
  return section->field_count;
}

FWSDK_API char **ConfigSection_GetFields(ConfigSection *section) {
  // An unnamed root has no usable array: after Config_Empty its pointer may still lead to the old
  // texts, so the count decides.
  return section->field_count > 0 ? section->fields : nullptr;
}

FWSDK_API Config *ConfigSection_GetConfig(const ConfigSection *section) { return section->config; }

FWSDK_API ConfigSection *ConfigSection_Next(Config *config, ConfigSection *section) {
  // NULL starts the walk at the root, named or not; the others follow in chain order.
  if (section == nullptr) return config->root;
  return as_section(section_end(section)->next);
}

FWSDK_API ConfigSection *ConfigSection_NextAlpha(Config *config, ConfigSection *section) {
  // The unnamed root has no name to continue from, so it starts the walk like NULL does. The walk
  // itself does not return it.
  if (section == nullptr || section->field_count == 0)
    return reinterpret_cast<ConfigSection *>(next_in_index(config->sections, nullptr, 0));
  const char *name = section->fields[0];
  size_t length = std::strlen(name);
  if (length > UINT16_MAX) return nullptr;
  return reinterpret_cast<ConfigSection *>(
      next_in_index(config->sections, name, static_cast<uint16_t>(length)));
}

FWSDK_API void ConfigSection_Remove(Config *config, ConfigSection *section) {
  // Looked up before anything is freed, while the section's end can still be found.
  ConfigSection *following = as_section(section_end(section)->next);
  // A Config must keep a root, so a root with nothing behind it is emptied instead of freed and
  // its pointer stays valid.
  if (section == config->root && following == nullptr) {
    Config_Empty(config);
    return;
  }
  // The name lies in the section's own record, so its index entry has to go before the record is
  // freed.
  if (section->field_count > 0) {
    const char *name = section->fields[0];
    size_t length = std::strlen(name);
    if (length <= UINT16_MAX)
      PTrie_DeleteElement(config->sections, name, static_cast<uint16_t>(length));
  }
  free_section_nodes(section);
  if (section == config->root) {
    // The next section becomes the root, whatever the old root held: an
    // emptied root must not take the sections after it along.
    following->node.previous = nullptr;
    config->root = following;
  } else {
    // free_section_nodes has already joined the header to the following section, so only the
    // header is left to take out.
    section->node.previous->next = section->node.next;
    if (section->node.next != nullptr) section->node.next->previous = section->node.previous;
  }
  config_free_node(&section->node);
}

}  // extern "C"
