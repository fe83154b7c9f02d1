#include "reply/reply_text.h"

namespace reply {

namespace {
const std::string kEmpty;
}

void ReplyText::Clear() {
  for (auto& l : lines_) l.clear();
  next_line = 1;
  quoted = false;
}

const std::string& ReplyText::line(int n) const {
  if (n < 1 || n > kCapacity) return kEmpty;
  return lines_[n - 1];
}

bool ReplyText::set_line(int n, std::string_view text) {
  if (n < 1 || n > kCapacity) return false;
  lines_[n - 1] = std::string(text.substr(0, kLineWidth));
  return true;
}

bool ReplyText::Append(std::string_view text) {
  if (!set_line(next_line, text)) return false;
  ++next_line;
  return true;
}

bool ReplyText::DeleteLine(int n) {
  if (n < 1 || n >= next_line) return false;
  for (int i = n; i < next_line - 1; ++i) lines_[i - 1] = lines_[i];
  --next_line;
  // The line left behind at the old end is not part of the reply any more;
  // empty it so that it cannot reappear.
  if (next_line <= kCapacity) lines_[next_line - 1].clear();
  return true;
}

bool ReplyText::InsertBefore(int n) {
  if (n < 1 || n >= next_line || next_line > kCapacity) return false;
  for (int i = next_line; i > n; --i) lines_[i - 1] = lines_[i - 2];
  lines_[n - 1].clear();
  ++next_line;
  return true;
}

}  // namespace reply
