/*
 * Declares the four Fido scans; name and subject scans need v.search_text set.
 */
#pragma once

#include "session/veltor.h"

namespace readers {

void fido_quick_scan(session::Veltor& v);
void fido_detailed_scan(session::Veltor& v);
void fido_name_scan(session::Veltor& v);
void fido_subject_scan(session::Veltor& v);

}  // namespace readers
