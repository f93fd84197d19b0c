// Setters of the process-wide values, for the SDK's start-up and shutdown.
#pragma once

#include <cstdint>

namespace fwsdk {

void set_application_name(const char *text);  // cut to 1,023 characters
void set_company_name(const char *text);
void set_user_name(const char *text);
void set_processor_endian(int endian);
void set_instance(void *instance, uintptr_t second_word);

}  // namespace fwsdk
