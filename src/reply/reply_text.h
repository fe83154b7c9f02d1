// The reply being written: 200 lines of at most 80 characters, the next free
// line and the quoted flag. Lines are numbered from 1; the reply is lines 1 to
// next_line - 1. The composer announces 199 usable lines; the 200th is there so
// that a quote block can always be closed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace reply {

class ReplyText {
 public:
  static constexpr int kCapacity = 200;   // lines held
  static constexpr int kLineLimit = 199;  // lines the caller is offered
  static constexpr size_t kLineWidth = 80;

  // Empties all lines; next_line 1, not quoted.
  void Clear();

  // Line n (1 to 200); an empty text for any other n.
  const std::string& line(int n) const;
  // Stores into line n, cut to 80 characters; false (nothing stored) when n
  // is not 1 to 200.
  bool set_line(int n, std::string_view text);

  // Stores at next_line and advances it; false when all 200 lines are used.
  bool Append(std::string_view text);
  // Free lines left of the 200.
  int room() const { return kCapacity - next_line + 1; }

  // Removes line n (1 <= n < next_line): the lines after it move up.
  bool DeleteLine(int n);
  // Opens an empty line before line n (1 <= n < next_line): lines n onwards
  // move down. False when n is not an existing line or no line is free.
  bool InsertBefore(int n);

  int16_t next_line = 1;
  bool quoted = false;

 private:
  std::array<std::string, kCapacity> lines_;
};

// The refusal at the line limit.
inline constexpr std::string_view kTooLongText =
    "More than 200 lines... Message would be too long.";

}  // namespace reply
