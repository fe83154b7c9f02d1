/*
 * Declares four scan entry points that work on the door state passed in.
 */
#pragma once

#include "door/veltor_state.h"

namespace fido {

void fido_quick_scan(door::Veltor& v);
void fido_detailed_scan(door::Veltor& v);
void fido_name_scan(door::Veltor& v);
void fido_subject_scan(door::Veltor& v);

}  // namespace fido
