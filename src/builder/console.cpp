// zark's console over standard output.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "builder/zark.h"
#include "platform/ansi.h"
#include "platform/cp437.h"

namespace builder {

namespace {

void Emit(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;  // a closed output loses the text, nothing more
    done += static_cast<size_t>(n);
  }
}

// ANSI colours and cursor moves, sent as they come.
class AnsiConsole : public Console {
 public:
  explicit AnsiConsole(bool utf8) : utf8_(utf8) {}

  // A plain colour number has no blink: the background stays, blinking ends
  // (a blinking board name does not carry over into the path after it).
  void SetColour(int foreground) override { SetColours(background_, foreground, false); }
  void SetColours(int background, int foreground, bool blink) override {
    background_ = background & 7;
    foreground_ = foreground & 15;
    blink_ = blink;
    Emit(platform::AnsiColour(static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_),
                              blink_));
  }
  void Write(std::string_view text) override {
    std::string out;
    for (char c : text) {
      if (c == '\n') {
        out += "\r\n";
        column_ = 1;
      } else if (c == '\r') {
        out += c;
        column_ = 1;
      } else if (c == '\b') {
        out += c;
        if (column_ > 1) --column_;
      } else {
        out += c;
        ++column_;
      }
    }
    Emit(utf8_ ? platform::Cp437ToUtf8(out) : out);
  }
  void ClearScreen() override {
    Emit("\x1b[2J\x1b[H");
    column_ = 1;
  }
  void GotoColumn(int column) override {
    if (column < 1) column = 1;
    Emit("\x1b[" + std::to_string(column) + "G");
    column_ = column;
  }

 private:
  bool utf8_;
  int background_ = 0;
  int foreground_ = 7;
  bool blink_ = false;
  int column_ = 1;
};

// Plain text: the current line is kept until its end, so that a move back to
// an earlier column overwrites it as it would on a screen.
class PlainConsole : public Console {
 public:
  explicit PlainConsole(bool utf8) : utf8_(utf8) {}
  ~PlainConsole() override { Flush(false); }

  void SetColour(int) override {}
  void SetColours(int, int, bool) override {}
  void Write(std::string_view text) override {
    for (char c : text) {
      if (c == '\n') {
        Flush(true);
      } else if (c == '\r') {
        pos_ = 0;
      } else if (c == '\b') {
        if (pos_ > 0) --pos_;
      } else {
        Put(c);
      }
    }
  }
  void ClearScreen() override {}
  void GotoColumn(int column) override {
    if (column < 1) column = 1;
    pos_ = static_cast<size_t>(column - 1);
  }

 private:
  void Put(char c) {
    if (line_.size() < pos_) line_.append(pos_ - line_.size(), ' ');
    if (pos_ < line_.size())
      line_[pos_] = c;
    else
      line_ += c;
    ++pos_;
  }
  void Flush(bool newline) {
    std::string out = utf8_ ? platform::Cp437ToUtf8(line_) : line_;
    if (newline) out += '\n';
    if (!out.empty()) Emit(out);
    line_.clear();
    pos_ = 0;
  }

  bool utf8_;
  std::string line_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<Console> MakeStdoutConsole(bool ansi, bool utf8) {
  if (ansi) return std::make_unique<AnsiConsole>(utf8);
  return std::make_unique<PlainConsole>(utf8);
}

}  // namespace builder
