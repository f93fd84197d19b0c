// The reader of the start-up's argument list is internal to the library
// (hidden symbols) but uses nothing except exported calls, so the tests
// compile their own copy of it to drive it directly.
#include "../../sdk/startup/os_init_list.cpp"
