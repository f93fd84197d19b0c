// Conversion between the SDK path form and native paths.
//
// SDK paths use '/' throughout. A drive is written as the first component
// "/<letter>|": drive C is the native root ("/C|/x" is "/x", "/C|" alone is
// "/"); other drive letters exist only where FWSDK_DRIVES maps them, as in
// FWSDK_DRIVES="D=/media/cd;H=/home/u". A share path "//server/share/rest"
// resolves only through FWSDK_SHARES="server/share=/native/dir;...". Drive
// letters, servers and shares compare without ASCII case. Both variables are
// read at each call. Any other path (relative, or absolute without a drive)
// is the same text in both forms. Backslashes are ordinary name bytes.
#pragma once

#include <cstddef>

namespace fwplat {

// SDK path -> native path. 0; 8 for a drive letter or share that is not
// mapped; 10 when the result with its NUL needs more than out_size bytes;
// 4 for a null argument. `out` may be the same buffer as `sdk`. On failure
// the output buffer is left as it was.
int sdk_to_native_path(const char *sdk, char *out, size_t out_size);

// Native path -> SDK path: an absolute path gains the drive "/C|", any other
// text is kept. 0, 10 or 4 as above; `out` may be the same buffer as `native`.
int native_to_sdk_path(const char *native, char *out, size_t out_size);

}  // namespace fwplat
