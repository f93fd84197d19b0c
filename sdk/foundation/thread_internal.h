// Start-up and shutdown of the thread layer, for the SDK's start-up code.
#pragma once

namespace fwsdk {

// Makes sure the thread lock exists. Threads work without this call; it may
// be made any number of times, in any order with Thread_ExitSystem.
void Thread_InitSystem();

// Ends the thread layer. The thread lock lives as long as the process,
// because detached threads may still take it after shutdown, so this frees
// nothing.
void Thread_ExitSystem();

}  // namespace fwsdk
