// Value/text tables for fields that hold one of a few words (yes/no,
// true/false and callers' own tables).
#include <fwsdk/Config.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

struct ConfigLabel {
  int reference_count;  // changed atomically: the built-in labels are shared
  int row_count;
  ConfigLabelRow *rows;
  int owns_texts;  // dynamic labels own copies of their texts
  int built_in;    // static storage, never freed
  int capacity;    // rows allocated (dynamic labels)
};

namespace {

ConfigLabelRow yes_no_rows[] = {{0, "No"}, {1, "Yes"}, {0, "N"}, {1, "Y"}};
ConfigLabelRow true_false_rows[] = {{0, "False"}, {1, "True"}, {0, "F"}, {1, "T"}};

ConfigLabel yes_no_label = {1, 4, yes_no_rows, 0, 1, 0};
ConfigLabel true_false_label = {1, 4, true_false_rows, 0, 1, 0};

ConfigLabel *new_label(int count, ConfigLabelRow *rows, int owns_texts) {
  auto *label = static_cast<ConfigLabel *>(Memory_NewZero(sizeof(ConfigLabel)));
  if (label == nullptr) return nullptr;
  label->reference_count = 1;
  label->row_count = count;
  label->rows = rows;
  label->owns_texts = owns_texts;
  return label;
}

}  // namespace

extern "C" {

FWSDK_API ConfigLabel *ConfigLabel_NewDynamic(void) { return new_label(0, nullptr, 1); }

FWSDK_API ConfigLabel *ConfigLabel_NewStatic(int count, const ConfigLabelRow *rows) {
  // The rows stay the caller's; a static label never writes to them.
  return new_label(count < 0 ? 0 : count, const_cast<ConfigLabelRow *>(rows), 0);
}

FWSDK_API ConfigLabel *ConfigLabel_Reference(ConfigLabel *label) {
  __atomic_add_fetch(&label->reference_count, 1, __ATOMIC_RELAXED);
  return label;
}

FWSDK_API void ConfigLabel_Delete(ConfigLabel *label) {
  if (label == nullptr) return;
  if (__atomic_sub_fetch(&label->reference_count, 1, __ATOMIC_ACQ_REL) > 0) return;
  if (label->built_in) return;
  if (label->owns_texts) {
    for (int i = 0; i < label->row_count; ++i)
      Memory_Delete(const_cast<char *>(label->rows[i].text));
    Memory_Delete(label->rows);
  }
  Memory_Delete(label);
}

FWSDK_API Err ConfigLabel_Add(ConfigLabel *label, int value, const char *text) {
  if (!label->owns_texts) return Err_Invalid;
  for (int i = 0; i < label->row_count; ++i)
    if (label->rows[i].value == value) return Err_Exists;
  if (label->row_count == label->capacity) {
    int grown = label->capacity < 4 ? 4 : label->capacity * 2;
    auto *rows = static_cast<ConfigLabelRow *>(
        Memory_Realloc(label->rows, sizeof(ConfigLabelRow) * static_cast<size_t>(grown)));
    if (rows == nullptr) return Err_Memory;
    label->rows = rows;
    label->capacity = grown;
  }
  char *copy = String_Duplicate(text);
  if (copy == nullptr) return Err_Memory;
  label->rows[label->row_count++] = ConfigLabelRow{value, copy};
  return Err_None;
}

FWSDK_API ConfigLabel *ConfigLabel_GetYesNo(void) { return ConfigLabel_Reference(&yes_no_label); }

FWSDK_API ConfigLabel *ConfigLabel_GetTrueFalse(void) {
  return ConfigLabel_Reference(&true_false_label);
}

FWSDK_API const char *ConfigLabel_Print(const ConfigLabel *label, int value) {
  for (int i = 0; i < label->row_count; ++i)
    if (label->rows[i].value == value) return label->rows[i].text;
  // An unknown value prints as the first row; an empty label as nothing.
  return label->row_count > 0 ? label->rows[0].text : "";
}

FWSDK_API int ConfigLabel_Scan(const ConfigLabel *label, const char *text) {
  for (int i = 0; i < label->row_count; ++i)
    if (String_CompareInsensitive(label->rows[i].text, text) == 0) return label->rows[i].value;
  return -1;
}

}  // extern "C"
