// Proxy queries for the SDK's own connection code: the same answers as the
// exported calls, with the texts copied under the record's lock so that a
// preferences change on another thread cannot alter them mid-connect.
#pragma once

#include <fwsdk/Proxy.h>

#include <cstddef>

namespace fwsdk {

// Proxy_CheckAddress with the connect host copied into connect_host
// (host_size bytes with the NUL). *via_proxy is 1 when the slot's proxy is
// to be used, else 0 with host and port themselves. Err_Exceed (and
// *via_proxy 0, connect_host "") when the text does not fit.
Err proxy_route(Proxy *proxy, int slot, const char *host, int port, size_t host_size,
                char *connect_host, int *connect_port, int *via_proxy);

// 1 when host contains one of the exclusion tokens (ASCII case ignored).
int proxy_is_excluded(Proxy *proxy, const char *host);

}  // namespace fwsdk
