// The reply reader and the transcript name builder are internal to the
// library (hidden symbols) but use nothing except exported calls, so the
// tests compile their own copies of them to drive them directly.
#include "../../sdk/net/server_reply.cpp"
#include "../../sdk/net/transcript.cpp"
