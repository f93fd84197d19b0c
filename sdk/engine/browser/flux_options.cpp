// Browse options: reference-counted sets of connection settings, the one
// process-wide default set, and their serializer routine.
//
// The user-interface thread changes the default set while session threads
// read it, so every field of every set is read and written under one lock;
// texts leave a set only as copies made under it.
#include <fwsdk/File.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Traverse.h>

#include <atomic>
#include <mutex>
#include <new>

#include "engine/browser/flux_internal.h"

// Holds the connection settings that the folder browser's threads share. A set's fields are read
// and changed under one process-wide lock, while its reference count is atomic and stays outside
// that lock. FluxOptions_Init fills the static default set, holders add and drop references, and
// Traverse_FluxOptions stores a set or builds a separate one from a stored record. Getters hand
// out copied texts or a counted proxy, so nothing a caller receives depends on the lock
// afterwards. FluxOptions_Exit empties the default set but leaves its storage in place.
struct FluxOptions {
  explicit FluxOptions(int32_t count = 0) : references(count) {}
  std::atomic<int32_t> references;
  int32_t security_on = 0;
  int32_t secure_only = 0;
  int32_t tunnel = 0;
  char *certificate_file = nullptr;
  char *key_file = nullptr;
  int32_t use_entrust = 0;
  char *entrust_ini_path = nullptr;
  int32_t dialup_on = 0;
  int32_t hang_up_after = 0;
  char *dialup_entry = nullptr;
  char *anonymous_password = nullptr;
  char *default_dest_url = nullptr;
  int32_t passive = 0;
  int32_t single_connection = 0;
  Proxy *proxy = nullptr;  // counted reference or NULL
};

namespace {

constexpr uint32_t kOptionsVersion = 1;
// A starting count well above zero; FluxOptions_Dispose also compares the address, so the static
// set is not freed even if its count runs down.
constexpr int32_t kDefaultReferences = 99;

// Guards the fields (not the count) of every set.
std::mutex g_options_lock;

// Static storage, not a heap block, so it must never reach Memory_Delete; only its texts and proxy
// are released.
FluxOptions g_default_options(kDefaultReferences);

// The text fields of a set, for the code that copies or frees them all.
char **text_field(FluxOptions *options, int index) {
  // A new text field must be added here and kTextFieldCount raised with it: clear_fields would
  // otherwise leak the text and snapshot would leave it out of the stored record.
  char **fields[] = {&options->certificate_file,   &options->key_file,
                     &options->entrust_ini_path,   &options->dialup_entry,
                     &options->anonymous_password, &options->default_dest_url};
  return fields[index];
}
constexpr int kTextFieldCount = 6;

// Frees the texts and drops the proxy; the caller holds the lock or owns
// the set alone.
void clear_fields(FluxOptions *options) {
  // Each pointer is set to NULL after its release, so a set can be cleared and filled again, as
  // FluxOptions_Init does with the default set.
  for (int i = 0; i < kTextFieldCount; ++i) {
    char **text = text_field(options, i);
    Memory_Delete(*text);
    *text = nullptr;
  }
  Proxy_Delete(options->proxy);
  options->proxy = nullptr;
}

// text cut into out (FLUX_OPTIONS_TEXT_SIZE bytes), "" for none.
void copy_out(const char *text, char *out) {
  String_CopyMax(text != nullptr ? text : "", FLUX_OPTIONS_TEXT_SIZE, out);
}

// The pointer to member picks which text to change, so the setters for single texts share one null
// check and one locked section.
Err replace_text(FluxOptions *options, char *FluxOptions::*field, const char *text) {
  if (options == nullptr) return Err_Parameter;
  std::lock_guard<std::mutex> hold(g_options_lock);
  return String_Set(text, &(options->*field));
}

Err get_text(FluxOptions *options, char *FluxOptions::*field, char *out) {
  if (options == nullptr || out == nullptr) return Err_Parameter;
  std::lock_guard<std::mutex> hold(g_options_lock);
  copy_out(options->*field, out);
  return Err_None;
}

// Replaces several texts at once: every copy is made before anything
// changes, so a memory failure leaves the set as it was.
Err replace_texts(char **const *fields, const char *const *texts, int count) {
  // Room for three copies, so count must not exceed 3; the security texts use all of it.
  char *copies[3] = {};
  for (int i = 0; i < count; ++i) {
    // NULL and "" both leave the copy NULL, which clears the field: an empty text is stored as no
    // text.
    if (texts[i] == nullptr || texts[i][0] == '\0') continue;
    copies[i] = String_Duplicate(texts[i]);
    if (copies[i] == nullptr) {
      // Only the copies before i exist. If the third of three fails, i is 2 and copies 0 and 1 are
      // freed, with the set's own fields still untouched.
      for (int j = 0; j < i; ++j) Memory_Delete(copies[j]);
      return Err_Memory;
    }
  }
  for (int i = 0; i < count; ++i) {
    Memory_Delete(*fields[i]);
    *fields[i] = copies[i];
  }
  return Err_None;
}

// Err_Exceed alone does not count as a stop, so a traversal that has only reached that state goes
// on through the remaining fields.
bool traverse_stopped(Traverse *traverse) {
  Err error = Traverse_GetError(traverse);
  return error != Err_None && error != Err_Exceed;
}

// The stored fields after the version, in their order.
void traverse_body(Traverse *traverse, FluxOptions *o) {
  // Reading and writing both run through this one sequence, so it is the record's layout. Moving,
  // adding or removing a line changes what an already stored record means; the order differs from
  // that of the struct, with the use_entrust flag and its path near the end.
  Traverse_Bool(traverse, &o->security_on);
  Traverse_Bool(traverse, &o->secure_only);
  Traverse_Bool(traverse, &o->tunnel);
  Traverse_BString(traverse, &o->certificate_file);
  Traverse_BString(traverse, &o->key_file);
  Traverse_Bool(traverse, &o->dialup_on);
  Traverse_Bool(traverse, &o->hang_up_after);
  Traverse_BString(traverse, &o->dialup_entry);
  Traverse_BString(traverse, &o->anonymous_password);
  Traverse_BString(traverse, &o->default_dest_url);
  Traverse_Bool(traverse, &o->use_entrust);
  Traverse_BString(traverse, &o->entrust_ini_path);
  Traverse_Bool(traverse, &o->passive);
  Traverse_Bool(traverse, &o->single_connection);
}

// A copy of a set's fields for writing, taken under the lock so that a
// change on another thread cannot tear the record; NULL texts stay NULL.
bool snapshot(FluxOptions *from, FluxOptions *to) {
  // The lock is not recursive, so the caller must not hold it. On false the target is partly
  // filled and the caller still has to clear it; fields not reached are NULL from the constructor.
  std::lock_guard<std::mutex> hold(g_options_lock);
  to->security_on = from->security_on;
  to->secure_only = from->secure_only;
  to->tunnel = from->tunnel;
  to->use_entrust = from->use_entrust;
  to->dialup_on = from->dialup_on;
  to->hang_up_after = from->hang_up_after;
  to->passive = from->passive;
  to->single_connection = from->single_connection;
  to->proxy = Proxy_Reference(from->proxy);
  for (int i = 0; i < kTextFieldCount; ++i) {
    const char *text = *text_field(from, i);
    if (text == nullptr) continue;
    *text_field(to, i) = String_Duplicate(text);
    if (*text_field(to, i) == nullptr) return false;
  }
  return true;
}

void write_record(Traverse *traverse, FluxOptions *options) {
  // A private set on the stack, so the traversal's output runs without the options lock and other
  // threads can go on reading settings meanwhile. Its reference count plays no part; clear_fields
  // releases what the snapshot took.
  FluxOptions copy;
  if (!snapshot(options, &copy)) {
    clear_fields(&copy);
    Traverse_SetError(traverse, Err_Memory);
    return;
  }
  uint32_t version = kOptionsVersion;
  Traverse_Version(traverse, kOptionsVersion, &version);
  traverse_body(traverse, &copy);
  // A set without proxy is written with an empty, disabled record, so that
  // every stored set has the same shape.
  Proxy *proxy = copy.proxy != nullptr ? copy.proxy : Proxy_New();
  if (proxy == nullptr)
    Traverse_SetError(traverse, Err_Memory);
  else
    Traverse_Proxy(traverse, &proxy);
  if (proxy != copy.proxy) Proxy_Delete(proxy);
  clear_fields(&copy);
}

}  // namespace

extern "C" {

// The desktop lookup and both text copies are done before the lock is taken, which keeps it short.
// The default set then takes over the two copies. The set is filled in even when something failed,
// and the error is returned afterwards.
FWSDK_API Err FluxOptions_Init(void) {
  char desktop[OS_TEXT_BUFFER_SIZE];
  Err found = Directory_GetSystem(SystemDirectory_Desktop, desktop);
  char *password = String_Duplicate(fwsdk::kFluxAnonymousPassword);
  char *destination = found == Err_None ? String_DuplicateCat("file://", desktop) : nullptr;
  std::lock_guard<std::mutex> hold(g_options_lock);
  clear_fields(&g_default_options);
  g_default_options.references.store(kDefaultReferences);
  g_default_options.security_on = 1;
  g_default_options.secure_only = 0;
  g_default_options.tunnel = 0;
  g_default_options.use_entrust = 0;
  g_default_options.dialup_on = 0;
  g_default_options.hang_up_after = 0;
  g_default_options.passive = 0;
  g_default_options.single_connection = 0;
  g_default_options.anonymous_password = password;
  g_default_options.default_dest_url = destination;
  // A missing destination means lack of memory only when the desktop was found; otherwise the
  // lookup's own error is returned and the set simply has no default destination.
  if (password == nullptr || (found == Err_None && destination == nullptr)) return Err_Memory;
  return found;
}

FWSDK_API void FluxOptions_Exit(void) {
  std::lock_guard<std::mutex> hold(g_options_lock);
  clear_fields(&g_default_options);
}

// The caller receives a counted reference and gives it back with FluxOptions_Dispose.
FWSDK_API FluxOptions *FluxOptions_Default(void) {
  return FluxOptions_Reference(&g_default_options);
}

// Returns the shared default set itself with one more reference, not a separate set, so a change
// made through the result is seen by everyone who holds the default.
FWSDK_API FluxOptions *FluxOptions_New(void) { return FluxOptions_Default(); }

FWSDK_API FluxOptions *FluxOptions_Reference(FluxOptions *options) {
  if (options != nullptr) options->references.fetch_add(1);
  return options;
}

// fetch_sub returns the count before the subtraction, so 1 means this was the last reference. No
// lock is needed to clear the fields then, because nobody else holds the set.
FWSDK_API void FluxOptions_Dispose(FluxOptions *options) {
  if (options == nullptr) return;
  if (options->references.fetch_sub(1) != 1 || options == &g_default_options) return;
  clear_fields(options);
  // The set was built by placement new in a block from the traversal, so the destructor is called
  // by hand and the block released separately; a plain delete would not match.
  options->~FluxOptions();
  Memory_Delete(options);
}

FWSDK_API Err FluxOptions_SetSecurity(FluxOptions *options, const FluxSecurityOptions *security) {
  if (options == nullptr || security == nullptr) return Err_Parameter;
  std::lock_guard<std::mutex> hold(g_options_lock);
  char **const fields[] = {&options->certificate_file, &options->key_file,
                           &options->entrust_ini_path};
  const char *const texts[] = {security->certificate_file, security->key_file,
                               security->entrust_ini_path};
  Err result = replace_texts(fields, texts, 3);
  // The flags change only after the texts have been replaced, so a memory failure leaves the whole
  // group of settings as it was.
  if (result != Err_None) return result;
  options->security_on = security->security_on;
  options->secure_only = security->secure_only;
  options->tunnel = security->tunnel;
  options->use_entrust = security->use_entrust;
  return Err_None;
}

// Flags and texts are copied in one locked section, so the result never mixes two different
// FluxOptions_SetSecurity calls. Each text buffer must offer FLUX_OPTIONS_TEXT_SIZE bytes.
FWSDK_API Err FluxOptions_GetSecurity(FluxOptions *options, FluxSecurityOptions *security) {
  if (options == nullptr || security == nullptr) return Err_Parameter;
  std::lock_guard<std::mutex> hold(g_options_lock);
  security->security_on = options->security_on;
  security->secure_only = options->secure_only;
  security->tunnel = options->tunnel;
  security->use_entrust = options->use_entrust;
  copy_out(options->certificate_file, security->certificate_file);
  copy_out(options->key_file, security->key_file);
  copy_out(options->entrust_ini_path, security->entrust_ini_path);
  return Err_None;
}

FWSDK_API Err FluxOptions_SetRemoteAccess(FluxOptions *options,
                                          const FluxRemoteAccessOptions *access) {
  if (options == nullptr || access == nullptr) return Err_Parameter;
  std::lock_guard<std::mutex> hold(g_options_lock);
  char **const fields[] = {&options->dialup_entry};
  const char *const texts[] = {access->dialup_entry};
  Err result = replace_texts(fields, texts, 1);
  if (result != Err_None) return result;
  options->dialup_on = access->dialup_on;
  options->hang_up_after = access->hang_up_after;
  return Err_None;
}

FWSDK_API Err FluxOptions_GetRemoteAccess(FluxOptions *options, FluxRemoteAccessOptions *access) {
  if (options == nullptr || access == nullptr) return Err_Parameter;
  std::lock_guard<std::mutex> hold(g_options_lock);
  access->dialup_on = options->dialup_on;
  access->hang_up_after = options->hang_up_after;
  copy_out(options->dialup_entry, access->dialup_entry);
  return Err_None;
}

FWSDK_API Err FluxOptions_SetAnonymousPassword(FluxOptions *options, const char *text) {
  return replace_text(options, &FluxOptions::anonymous_password, text);
}

FWSDK_API Err FluxOptions_GetAnonymousPassword(FluxOptions *options, char *out) {
  return get_text(options, &FluxOptions::anonymous_password, out);
}

FWSDK_API Err FluxOptions_SetDefaultDestURL(FluxOptions *options, const char *text) {
  return replace_text(options, &FluxOptions::default_dest_url, text);
}

FWSDK_API Err FluxOptions_GetDefaultDestURL(FluxOptions *options, char *out) {
  return get_text(options, &FluxOptions::default_dest_url, out);
}

FWSDK_API void FluxOptions_SetPASVMode(FluxOptions *options, int flag) {
  if (options == nullptr) return;
  std::lock_guard<std::mutex> hold(g_options_lock);
  options->passive = flag;
}

FWSDK_API int FluxOptions_IsPASVMode(FluxOptions *options) {
  if (options == nullptr) return 0;
  std::lock_guard<std::mutex> hold(g_options_lock);
  return options->passive;
}

FWSDK_API void FluxOptions_UseSingleConnection(FluxOptions *options, int flag) {
  if (options == nullptr) return;
  std::lock_guard<std::mutex> hold(g_options_lock);
  options->single_connection = flag;
}

FWSDK_API int FluxOptions_IsSingleConnection(FluxOptions *options) {
  if (options == nullptr) return 0;
  std::lock_guard<std::mutex> hold(g_options_lock);
  return options->single_connection;
}

FWSDK_API void FluxOptions_SetProxyData(FluxOptions *options, Proxy *proxy) {
  if (options == nullptr) return;
  // The new reference is taken before the old one is dropped, so setting the proxy that the set
  // already holds cannot free it in between.
  Proxy *taken = Proxy_Reference(proxy);
  Proxy *old = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_options_lock);
    old = options->proxy;
    options->proxy = taken;
  }
  // Released after the lock is gone, so the proxy's clean-up does not hold up other users of the
  // options.
  Proxy_Delete(old);
}

FWSDK_API Proxy *FluxOptions_GetProxyData(FluxOptions *options) {
  if (options == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(g_options_lock);
  // Counted while the lock is held: otherwise FluxOptions_SetProxyData on another thread could
  // drop the last reference between the read and the count. The caller owns the returned
  // reference.
  return Proxy_Reference(options->proxy);
}

FWSDK_API Err Traverse_FluxOptions(Traverse *traverse, FluxOptions **options) {
  if (options == nullptr) return Err_Parameter;
  // After an earlier failure the traversal leaves *options untouched, in every mode.
  if (traverse_stopped(traverse)) return Traverse_GetError(traverse);
  const TraverseMode mode = Traverse_GetMode(traverse);
  switch (mode) {
    case TraverseMode_Init:
      *options = nullptr;
      break;
    case TraverseMode_Delete:
      FluxOptions_Dispose(*options);
      *options = nullptr;
      break;
    case TraverseMode_New:
    case TraverseMode_Read: {
      // The record is a block of the traversal: a failed read frees it with
      // the texts and the proxy record read into it.
      *options = nullptr;
      void **block = reinterpret_cast<void **>(options);
      if (Traverse_MemoryStart(traverse, sizeof(FluxOptions), block) != Err_None ||
          *block == nullptr)
        break;
      // The constructor gives every text and the proxy a NULL start, so a read that stops halfway
      // leaves no wild pointers in the record.
      FluxOptions *record = new (*block) FluxOptions();
      record->references.store(1);
      // TraverseMode_New ends with an empty set holding one reference; only a read goes on to the
      // stored fields.
      if (mode == TraverseMode_New) break;
      uint32_t version = 0;
      Traverse_Version(traverse, kOptionsVersion, &version);
      // Without a usable version the layout of what follows is unknown, so no field is read.
      if (traverse_stopped(traverse)) break;
      traverse_body(traverse, record);
      if (!traverse_stopped(traverse)) Traverse_Proxy(traverse, &record->proxy);
      break;
    }
    case TraverseMode_Write:
      if (*options == nullptr) return Err_Parameter;
      write_record(traverse, *options);
      break;
    default:
      break;
  }
  return Traverse_GetError(traverse);
}

}  // extern "C"
