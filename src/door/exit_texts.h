// The texts of veltor's exit records: exit reasons, run-time failures and the
// failure address.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The text of an exit code; code 4 names the drop file the kit looked for.
std::string ExitReasonText(int code, bool use_door_sys);
// Category prefix and description of a run-time failure number.
std::string RunErrorText(int number);
// "SSSS:OOOO" in upper-case hexadecimal.
std::string FailureAddressText(uint16_t segment, uint16_t offset);

}  // namespace door
