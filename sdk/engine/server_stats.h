// Server statistics (addresses and throughputs remembered across runs) and
// the mirror lists of transfer clients. Internal to the SDK.
#pragma once

// Turns writing of the statistics files on (the default) or off.
void iServerStats_EnableSave(int flag);
