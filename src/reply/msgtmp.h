#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/veltor_state.h"

namespace reply {

// work directory + "MSGTMP".
std::string msgtmp_path(const door::Veltor& v);
// Copies the body of message `number` of the base named by `base_id` into
// MSGTMP, word-wrapped at 72, without kludge lines. (The number is taken
// whole: a Fido area may hold numbers above 32767.)
void copy_message_to_msgtmp(door::Veltor& v, int32_t number, std::string_view base_id);
// Deletes MSGTMP if it exists.
void delete_msgtmp(door::Veltor& v);

}  // namespace reply
