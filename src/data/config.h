// VELTOR.CFG: the work, user file and area data directories (each with a
// trailing backslash), the Hudson base count and the Hudson base lines.
#pragma once

#include <string>
#include <vector>

namespace data {

struct ConfigPaths {
  std::string work_dir;
  std::string user_dir;
  std::string area_dir;
};

}  // namespace data
