// Parse and print rules of configuration texts, shared by reference.
#include <fwsdk/Config.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include "foundation/config_internal.h"

namespace {

// Builds the parse and print rules that a Config works by and manages their lifetime by reference
// count. New specs start as flat copies of another spec or of one shared static default, are then
// changed field by field through the setters, and are freed when the last reference is dropped.
// The setters write without locking, so a spec should be fully set up before threads share it.
ConfigSpec make_default_spec() {
  ConfigSpec spec{};
  spec.finished = 1;
  spec.reference_count = 1;
  String_CopyMax("#", sizeof spec.comment_marker, spec.comment_marker);
  String_CopyMax("\t \n\r", sizeof spec.not_field, spec.not_field);
  spec.delimiter = 0;
  spec.tab_size = 4;
  spec.min_fields = 1;
  // With one field allowed and blanks separating fields, the line "a b" is rejected at its second
  // token and kept as a "MAX" comment.
  spec.max_fields = 1;
  spec.flags = ConfigSpecFlag_UniqueLines;
  spec.section_method = nullptr;
  return spec;
}

ConfigSpec *default_spec() {
  // Built once, on first use; the function-local static makes that safe
  // even when the first use races.
  static ConfigSpec spec = make_default_spec();
  return &spec;
}

ConfigSpec *copy_spec(const ConfigSpec *from) {
  auto *spec = static_cast<ConfigSpec *>(Memory_New(sizeof(ConfigSpec)));
  if (spec == nullptr) return nullptr;
  *spec = *from;
  spec->finished = 0;
  // The struct copy also brought over the source's count; the new spec has just one owner.
  spec->reference_count = 1;
  return spec;
}

Err set_text(const char *text, size_t size, char *field) {
  if (text == nullptr) text = "";
  // The size includes the NUL, so a text of size - 1 characters still fits. A longer one leaves
  // the field as it was.
  if (static_cast<size_t>(String_Length(text)) >= size) return Err_Exceed;
  String_CopyMax(text, static_cast<int>(size), field);
  return Err_None;
}

void set_flag(ConfigSpec *spec, ConfigSpecFlags flag, int on) {
  if (on)
    spec->flags |= flag;
  else
    spec->flags &= ~flag;
}

}  // namespace

extern "C" {

FWSDK_API ConfigSpec *ConfigSpec_Start(void) { return copy_spec(default_spec()); }

FWSDK_API ConfigSpec *ConfigSpec_StartFrom(const ConfigSpec *spec) {
  return copy_spec(spec != nullptr ? spec : default_spec());
}

FWSDK_API Err ConfigSpec_SetLineComment(ConfigSpec *spec, const char *marker) {
  return set_text(marker, sizeof spec->comment_marker, spec->comment_marker);
}

FWSDK_API Err ConfigSpec_SetNotField(ConfigSpec *spec, const char *characters) {
  return set_text(characters, sizeof spec->not_field, spec->not_field);
}

FWSDK_API void ConfigSpec_SetFieldDelimiter(ConfigSpec *spec, int delimiter) {
  // Zero switches delimited splitting off; the parser then separates fields at the not-field
  // characters.
  spec->delimiter = static_cast<char>(delimiter);
}

FWSDK_API void ConfigSpec_SetMinFields(ConfigSpec *spec, int count) { spec->min_fields = count; }
FWSDK_API void ConfigSpec_SetMaxFields(ConfigSpec *spec, int count) { spec->max_fields = count; }
FWSDK_API void ConfigSpec_SetTabSize(ConfigSpec *spec, int size) { spec->tab_size = size; }

FWSDK_API void ConfigSpec_SetStripComments(ConfigSpec *spec, int flag) {
  set_flag(spec, ConfigSpecFlag_StripComments, flag);
}
FWSDK_API void ConfigSpec_SetUniqueLines(ConfigSpec *spec, int flag) {
  set_flag(spec, ConfigSpecFlag_UniqueLines, flag);
}
FWSDK_API void ConfigSpec_SetCaseSensitive(ConfigSpec *spec, int flag) {
  set_flag(spec, ConfigSpecFlag_CaseSensitive, flag);
}
FWSDK_API void ConfigSpec_SetLastFieldGrab(ConfigSpec *spec, int flag) {
  set_flag(spec, ConfigSpecFlag_LastFieldGrab, flag);
}

FWSDK_API void ConfigSpec_SetSectionMethod(ConfigSpec *spec, ConfigSectionMethod method) {
  spec->section_method = method;
}

FWSDK_API void ConfigSpec_End(ConfigSpec *spec) { spec->finished = 1; }

FWSDK_API ConfigSpec *ConfigSpec_GetDefault(void) { return default_spec(); }

FWSDK_API void ConfigSpec_Delete(ConfigSpec *spec) {
  if (spec == nullptr) return;
  // Acquire-release ordering makes the other owners' writes visible before the last one frees the
  // spec.
  if (__atomic_sub_fetch(&spec->reference_count, 1, __ATOMIC_ACQ_REL) > 0) return;
  // ConfigSpec_GetDefault adds no reference, so deleting its result can bring this count to zero
  // or below.
  if (spec == default_spec()) return;  // static storage, never freed
  Memory_Delete(spec);
}

}  // extern "C"

namespace fwsdk {

ConfigSpec *config_spec_reference(ConfigSpec *spec) {
  __atomic_add_fetch(&spec->reference_count, 1, __ATOMIC_RELAXED);
  return spec;
}

}  // namespace fwsdk
