// The real caller's line (standard input and output) and the real local
// console for the sysop.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "doorio/door_kit.h"
#include "doorio/line.h"
#include "platform/cp437.h"

namespace doorio {

using platform::Cp437ToUtf8;
using platform::LocaleIsUtf8;

// The caller's line over file descriptors 0 and 1. A terminal on standard input
// is put in raw mode by Open and restored by Close (once what was written has
// gone out), by the destructor, at exit and on fatal signals. SIGHUP, SIGTERM,
// SIGINT and SIGQUIT are caught (a self-pipe wakes the wait) and end the door
// through its exit procedure; SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM
// and SIGPWR end it as SIGTERM does; SIGPIPE is ignored so a dead line shows
// as a failed write. Bytes pass as they are; a Utf8Line above translates
// them for a UTF-8 terminal.
class StdioLine : public Line {
 public:
  // Notes at once whether descriptors 0 and 1 are open, and fills closed ones
  // with /dev/null so that files opened later cannot take their numbers.
  StdioLine();
  ~StdioLine() override;
  StdioLine(const StdioLine&) = delete;
  StdioLine& operator=(const StdioLine&) = delete;

  bool Open() override;
  void Close() override;
  LineEvent ReadByte(int timeout_ms, unsigned char* byte) override;
  bool Write(const char* data, size_t size) override;
  LineEvent PendingSignal() override;
  void SetStallCheck(StallCheck check) override { stall_check_ = std::move(check); }

 private:
  // How bytes go out without blocking: a socket with MSG_DONTWAIT, a terminal
  // or pipe through a non-blocking open file description of the door's own
  // (the host's description of descriptor 1 keeps its flags).
  void PrepareOutput();
  // One write that does not block; -1 with errno as write's.
  long WriteSome(const char* data, size_t size);
  // All bytes to the caller, waiting while the line takes none and asking the
  // stall check; false on a lost line, a signal that ends the door, or a give-up.
  bool SendAll(const char* data, size_t size);

  bool usable_ = false;  // 0 and 1 were open descriptors at start
  bool open_ = false;
  bool hung_up_ = false;
  StallCheck stall_check_;
  int out_fd_ = 1;                 // where the caller's bytes are written
  bool own_out_fd_ = false;        // out_fd_ is the door's own description
  bool out_socket_ = false;        // descriptor 1 is a socket
  bool nonblock_in_turn_ = false;  // no description of its own: set for each write
  bool output_prepared_ = false;
  unsigned char buffer_[512];
  size_t buffer_pos_ = 0;
  size_t buffer_len_ = 0;
};

// Whether standard output, standard input is a terminal and the locale's
// character set UTF-8 (a local logon there is shown and read in UTF-8).
bool StandardOutputIsUtf8Terminal();
bool StandardInputIsUtf8Terminal();

// The sysop's view of the local screen. In remote mode with a terminal on
// standard error, the screen is drawn live there; in local mode the caller's
// own output on standard output is the view, and the status line is drawn on
// row 25 of that terminal beside it: the terminal scrolls rows 1 to 24 only,
// as the screen model does, and row 25 is drawn again whenever the status
// text changes or a clear screen wiped it (not on a terminal known to have
// fewer than 25 rows, nor on TERM=dumb). The full scrolling comes back and row
// 25 is emptied when the console ends or the program dies of a signal. When
// standard error is not a terminal it gets only the console's own lines
// (notices, marks, exit records) as plain text; when it is the caller's own
// socket or pipe (inetd passes one socket as all three), it gets nothing.
class StdioConsole : public LocalConsole {
 public:
  StdioConsole();
  ~StdioConsole() override;
  // The kit's state tells local from remote mode once the drop file is read.
  void Attach(const DoorState* state) { state_ = state; }
  void ScreenChanged(const Screen& screen) override;
  void ConsoleText(std::string_view text) override;

 private:
  void WriteAll(int fd, std::string_view bytes);
  bool local() const { return state_ != nullptr && state_->local_mode; }
  // Local logon: row 25 of the model onto the sysop's terminal, when needed.
  void DrawLocalStatus(const Screen& screen);

  const DoorState* state_ = nullptr;
  bool stderr_tty_ = false;
  bool stdout_tty_ = false;
  bool utf8_ = false;
  bool drawn_ = false;
  bool caller_terminal_ = false;  // standard error is the caller's own terminal
  bool caller_line_ = false;      // or the caller's socket or pipe (inetd)
  bool status_capable_ = false;   // standard output can show a row 25
  bool status_drawn_ = false;     // the terminal's scrolling is limited to 1-24
  unsigned status_clears_ = 0;    // the model's clear count at the last drawing
  std::string status_shown_;
  std::string shown_[Screen::kRows];
};

}  // namespace doorio
