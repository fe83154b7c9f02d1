// A FidoNet address: zone:net/node.point as four unsigned 16-bit numbers.
#pragma once

#include <cstdint>

namespace msgbase {

struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool operator==(const NetAddress&) const = default;
};

}  // namespace msgbase
