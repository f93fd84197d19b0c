// The preferences record: its defaults and its file form.
//
// The file holds the record through the serializer in native order, without
// a tag: the version, then the fields in the order the versions added them,
// so a reader of any later version can read every older file. The three
// proxy passwords are stored in their scrambled form (Crypt.h).
#include <fwsdk/Crypt.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "engine/prefs/prefs_internal.h"
#include "platform/exclusive_file.h"

namespace {

constexpr const char *kDefaultEmail = "anonymous@example.com";
constexpr const char *kDefaultTextExtensions = ".txt,.htm,.html,.log";
constexpr const char *kEntrustIniName = "entrust.ini";
constexpr uint16_t kSocksPortBeforeVersion5 = 1080;
// A new file holds scrambled passwords: readable by its owner only.
constexpr mode_t kNewFileMode = 0600;

// Whether the field just traversed may be stored: it was moved whole, or a
// text was cut to its buffer (10, which the traversal goes on after).
bool traversed(Traverse *t) {
  Err error = Traverse_GetError(t);
  return error == Err_None || error == Err_Exceed;
}

// Each field is traversed through a copy that is stored back only when it
// was read whole, so a short or damaged file never leaves a half-read value.
void field_bool(Traverse *t, int32_t *field) {
  int value = *field;
  Traverse_Bool(t, &value);
  if (traversed(t)) *field = value;
}

template <typename T, Err (*kPrimitive)(Traverse *, T *)> void field_scalar(Traverse *t, T *field) {
  T value = *field;
  kPrimitive(t, &value);
  if (traversed(t)) *field = value;
}

void field_uns8(Traverse *t, uint8_t *field) { field_scalar<uint8_t, Traverse_Uns8>(t, field); }
void field_uns16(Traverse *t, uint16_t *field) { field_scalar<uint16_t, Traverse_Uns16>(t, field); }
void field_uns32(Traverse *t, uint32_t *field) { field_scalar<uint32_t, Traverse_Uns32>(t, field); }

template <size_t kSize> void field_string(Traverse *t, char (&field)[kSize]) {
  char value[kSize];
  std::memcpy(value, field, kSize);
  Traverse_String(t, kSize, value);
  if (traversed(t)) std::memcpy(field, value, kSize);
}

// The firewall type is held as a uint32 and stored as one byte.
void field_firewall_type(Traverse *t, uint32_t *field) {
  uint8_t value = static_cast<uint8_t>(*field);
  Traverse_Uns8(t, &value);
  if (traversed(t) && Traverse_GetMode(t) == TraverseMode_Read) *field = value;
}

// A password: the scrambled text in the file. On read it is unscrambled into
// the record's field; on write the prepared scrambled text is written.
void field_password(Traverse *t, char (&scrambled)[QRTPREFS_TEXT_SIZE],
                    char (&plain)[QRTPREFS_TEXT_SIZE]) {
  field_string(t, scrambled);
  if (Traverse_GetMode(t) != TraverseMode_Read || !traversed(t)) return;
  char text[FWSDK_STANDARD_KEY_BUFFER];
  if (StandardKey_Decrypt(scrambled, text) < 0) text[0] = '\0';
  String_CopyMax(text, QRTPREFS_TEXT_SIZE, plain);
  Memory_Set(0, sizeof text, text);
}

// Scrambles a password for the file: 0, 10 when its scrambled form does not
// fit the stored field, or the standard key's error.
Err scramble_password(const char *plain, char (&scrambled)[QRTPREFS_TEXT_SIZE]) {
  scrambled[0] = '\0';
  char text[FWSDK_STANDARD_KEY_BUFFER];
  int length = StandardKey_Crypt(plain, text);
  if (length < 0) return static_cast<Err>(-length);
  if (length >= QRTPREFS_TEXT_SIZE) return Err_Exceed;
  String_CopyMax(text, QRTPREFS_TEXT_SIZE, scrambled);
  return Err_None;
}

// folder (a standard folder) joined with name, or "" when there is none.
void standard_path(SystemDirectory folder, const char *name, char (&out)[QRTPREFS_PATH_SIZE]) {
  char path[OS_TEXT_BUFFER_SIZE];
  out[0] = '\0';
  if (Directory_GetSystem(folder, path) != Err_None) return;
  if (name != nullptr && File_CatDir(path, name, path) != Err_None) return;
  String_CopyMax(path, QRTPREFS_PATH_SIZE, out);
}

template <size_t kSize> void terminate(char (&text)[kSize]) { text[kSize - 1] = '\0'; }

}  // namespace

namespace fwsdk {

void prefs_set_defaults(QRTPrefs *p) {
  std::memset(p, 0, sizeof *p);
  p->version = QRTPREFS_VERSION;
  p->passive_mode = 1;
  p->upload_mode = 2;
  standard_path(SystemDirectory_Desktop, nullptr, p->download_folder);
  p->overwrite = 1;
  p->download_mode = 2;
  p->retry_count = 10;
  p->retry_delay = 2;
  p->upgrade_check = 1;
  p->upgrade_interval = 7;
  String_CopyMax(kDefaultEmail, sizeof p->email, p->email);
  p->security = 1;
  p->use_entrust = 1;
  standard_path(SystemDirectory_Windows, kEntrustIniName, p->entrust_ini);
  p->ftp_proxy_port = 21;
  p->http_proxy_port = 80;
  String_CopyMax(kDefaultTextExtensions, sizeof p->text_extensions, p->text_extensions);
}

void prefs_terminate_texts(QRTPrefs *p) {
  terminate(p->download_folder);
  terminate(p->upload_agent_class);
  terminate(p->dial_up_entry);
  terminate(p->email);
  terminate(p->certificate_file);
  terminate(p->key_file);
  terminate(p->entrust_ini);
  terminate(p->ftp_proxy_host);
  terminate(p->ftp_proxy_user);
  terminate(p->ftp_proxy_password);
  terminate(p->http_proxy_user);
  terminate(p->http_proxy_password);
  terminate(p->http_proxy_host);
  terminate(p->socks_host);
  terminate(p->socks_user);
  terminate(p->socks_password);
  terminate(p->proxy_exceptions);
  terminate(p->text_extensions);
}

int prefs_traverse(Traverse *t, void *data) {
  PrefsFileRecord *record = static_cast<PrefsFileRecord *>(data);
  QRTPrefs *p = record->prefs;
  Traverse_Version(t, QRTPREFS_VERSION, &record->stored_version);
  if (Traverse_GetError(t) != Err_None) return Traverse_GetError(t);
  const uint32_t version = record->stored_version;

  field_bool(t, &p->reserved_flag_1);
  field_bool(t, &p->expand_compressed);
  field_bool(t, &p->reserved_flag_2);
  if (version >= 2)
    field_bool(t, &p->launch_installers);
  else
    p->launch_installers = 0;

  field_uns8(t, &p->upload_mode);
  field_bool(t, &p->ask_download_location);
  field_string(t, p->download_folder);
  field_bool(t, &p->use_upload_agent);
  field_string(t, p->upload_agent_class);
  field_uns8(t, &p->download_mode);
  field_bool(t, &p->ask_schedule);
  field_uns8(t, &p->retry_count);
  field_uns8(t, &p->retry_delay);
  field_bool(t, &p->dial_up);
  field_string(t, p->dial_up_entry);
  field_bool(t, &p->hang_up_after);
  field_bool(t, &p->upgrade_check);
  field_uns32(t, &p->upgrade_interval);
  field_uns32(t, &p->last_upgrade_check.seconds);
  field_string(t, p->email);
  field_bool(t, &p->security);
  field_bool(t, &p->secure_only);
  // Stored by every version, but meaningful only from version 4 on.
  field_bool(t, &p->tunnel);
  if (version < 4) p->tunnel = 0;

  if (version >= 8) {
    field_bool(t, &p->prompt_unknown_ca);
    field_bool(t, &p->reject_unknown_ca);
  }
  field_string(t, p->certificate_file);
  field_string(t, p->key_file);

  if (version >= 3) {
    field_bool(t, &p->use_proxy);
    field_string(t, p->ftp_proxy_host);
    field_uns16(t, &p->ftp_proxy_port);
    field_string(t, p->http_proxy_host);
    field_uns16(t, &p->http_proxy_port);
  }
  if (version >= 5) {
    field_string(t, p->socks_host);
    field_uns16(t, &p->socks_port);
    field_string(t, p->socks_user);
    field_password(t, record->socks_proxy_password, p->socks_password);
  } else {
    p->socks_host[0] = '\0';
    p->socks_port = kSocksPortBeforeVersion5;
    p->socks_user[0] = '\0';
    p->socks_password[0] = '\0';
  }
  if (version >= 3) field_string(t, p->proxy_exceptions);

  if (version >= 6) field_string(t, p->text_extensions);
  if (version >= 7) {
    field_bool(t, &p->use_entrust);
    field_string(t, p->entrust_ini);
  }
  if (version >= 9) {
    field_string(t, p->ftp_proxy_user);
    field_password(t, record->ftp_proxy_password, p->ftp_proxy_password);
    field_bool(t, &p->passive_mode);
    field_firewall_type(t, &p->ftp_firewall_type);
  } else {
    p->ftp_proxy_user[0] = '\0';
    p->ftp_proxy_password[0] = '\0';
    p->passive_mode = 1;
    p->ftp_firewall_type = 0;
  }
  if (version >= 10)
    field_bool(t, &p->single_connection);
  else
    p->single_connection = 0;
  if (version >= 11)
    field_bool(t, &p->overwrite);
  else
    p->overwrite = 1;
  if (version >= 12) {
    field_string(t, p->http_proxy_user);
    field_password(t, record->http_proxy_password, p->http_proxy_password);
  } else {
    p->http_proxy_user[0] = '\0';
    p->http_proxy_password[0] = '\0';
  }
  return Traverse_GetError(t);
}

Err prefs_read_file(const char *path, QRTPrefs *prefs) {
  Traverse *t = nullptr;
  Err result = File_OpenTraverse(path, FileOpenMode_Read, nullptr, &t);
  if (result != Err_None) return result;
  PrefsFileRecord record{};
  record.prefs = prefs;
  result = Traverse_DataRead(t, prefs_traverse, &record);
  Traverse_Delete(t);
  // The record's version is the one this code writes, whatever was read.
  prefs->version = QRTPREFS_VERSION;
  return result;
}

Err prefs_write_file(const QRTPrefs *prefs, const char *path, fwplat::Durability durability) {
  std::unique_ptr<QRTPrefs> copy(new (std::nothrow) QRTPrefs(*prefs));
  if (!copy) return Err_Memory;
  prefs_terminate_texts(copy.get());
  copy->version = QRTPREFS_VERSION;
  PrefsFileRecord record{};
  record.prefs = copy.get();
  record.stored_version = QRTPREFS_VERSION;
  Err result = scramble_password(copy->ftp_proxy_password, record.ftp_proxy_password);
  if (result == Err_None)
    result = scramble_password(copy->http_proxy_password, record.http_proxy_password);
  if (result == Err_None)
    result = scramble_password(copy->socks_password, record.socks_proxy_password);
  // From here on only the scrambled forms are needed.
  Memory_Set(0, sizeof copy->ftp_proxy_password, copy->ftp_proxy_password);
  Memory_Set(0, sizeof copy->http_proxy_password, copy->http_proxy_password);
  Memory_Set(0, sizeof copy->socks_password, copy->socks_password);
  if (result != Err_None) return result;

  char native[OS_TEXT_BUFFER_SIZE];
  result = WinOSFile_FileNameToDOSName(path, native);
  if (result != Err_None) return result;
  Stream *memory = MemoryStream_New(0, nullptr);
  if (memory == nullptr) return Err_Memory;
  Traverse *t = Traverse_New(TraverseOrder_Native, memory);
  if (t == nullptr) {
    Stream_Delete(memory);
    return Err_Memory;
  }
  result = Traverse_DataWrite(t, prefs_traverse, &record);
  uint32_t size = 0;
  void *bytes = nullptr;
  if (result == Err_None) result = MemoryStream_Get(memory, &size, &bytes);
  Traverse_Delete(t);
  if (result == Err_None)
    result = static_cast<Err>(
        fwplat::replace_file(native, std::string_view(static_cast<const char *>(bytes), size),
                             kNewFileMode, durability));
  Memory_Delete(bytes);
  return result;
}

}  // namespace fwsdk
