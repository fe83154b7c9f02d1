// Standard input and output as the caller's line, and the sysop's console.
#include "doorio/stdio_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/ansi.h"
#include "platform/cp437.h"

namespace doorio {

namespace {

// Terminal state shared with the signal and exit handlers.
struct termios g_saved_termios;
volatile sig_atomic_t g_raw_active = 0;
volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_break = 0;
int g_wake_pipe[2] = {-1, -1};
bool g_handlers_installed = false;
// The local terminal scrolls rows 1 to 24 only, to keep its status row.
volatile sig_atomic_t g_scroll_limited = 0;

// Full scrolling back and row 25 emptied (cursor kept); safe in a handler.
constexpr char kReleaseStatusRow[] =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b[25;1H"
    "\x1b[0m"
    "\x1b[K"
    "\x1b"
    "8";

void ReleaseStatusRow() {
  if (!g_scroll_limited) return;
  g_scroll_limited = 0;
  ssize_t ignored = write(1, kReleaseStatusRow, sizeof kReleaseStatusRow - 1);
  (void)ignored;
}

void RestoreTerminal() {
  if (g_raw_active) {
    tcsetattr(0, TCSANOW, &g_saved_termios);
    g_raw_active = 0;
  }
}

void Wake() {
  if (g_wake_pipe[1] >= 0) {
    int saved = errno;
    char b = 1;
    ssize_t ignored = write(g_wake_pipe[1], &b, 1);
    (void)ignored;
    errno = saved;
  }
}

void OnHangup(int) {
  g_hangup = 1;
  Wake();
}

void OnTerminate(int) {
  g_terminate = 1;
  Wake();
}

void OnBreak(int) {
  g_break = 1;
  Wake();
}

// A fatal signal: give the terminal back, then die of it as usual.
void OnFatal(int sig) {
  ReleaseStatusRow();
  if (g_raw_active) tcsetattr(0, TCSANOW, &g_saved_termios);
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  if (pipe(g_wake_pipe) == 0) {
    for (int fd : g_wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnHangup;
  sigaction(SIGHUP, &sa, nullptr);
  sa.sa_handler = OnTerminate;
  sigaction(SIGTERM, &sa, nullptr);
  // The other signals that end a process by default end the door as the BBS
  // ending it does, through the exit procedure with the terminal given back.
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPWR}) {
    sigaction(sig, &sa, nullptr);
  }
  sa.sa_handler = OnBreak;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  sa.sa_handler = OnFatal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(sig, &sa, nullptr);
  }
  std::atexit(RestoreTerminal);
}

bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int64_t MonotonicNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes everything to the local console.
bool WriteFd(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

// A glyph for a cell of the screen model (control bytes shown as their glyph).
void AppendCell(std::string& out, unsigned char c, bool utf8) {
  if (!utf8) {
    out += static_cast<char>(c < 32 ? ' ' : c);
  } else {
    platform::AppendCp437Glyph(out, c);
  }
}

std::string Sgr(uint8_t attribute) { return platform::AnsiAttribute(attribute); }

// One row of the model as terminal bytes: colours as SGR, cells as glyphs.
std::string RenderRow(const Screen& screen, int r, int columns, bool utf8) {
  std::string row;
  uint8_t attr = 0xFF;
  const std::string cell = screen.RowText(r);
  for (int c = 1; c <= columns; ++c) {
    uint8_t a = screen.AttributeAt(r, c);
    if (a != attr) {
      row += Sgr(a);
      attr = a;
    }
    unsigned char ch =
        c <= static_cast<int>(cell.size()) ? static_cast<unsigned char>(cell[c - 1]) : ' ';
    AppendCell(row, ch, utf8);
  }
  return row;
}

}  // namespace

StdioLine::StdioLine() {
  usable_ = DescriptorOpen(0) && DescriptorOpen(1);
  for (int fd = 0; fd <= 2; ++fd) {
    if (!DescriptorOpen(fd)) {
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
  InstallHandlers();
}

StdioLine::~StdioLine() {
  RestoreTerminal();
  if (own_out_fd_) close(out_fd_);
}

void StdioLine::PrepareOutput() {
  if (output_prepared_) return;
  output_prepared_ = true;
  struct stat st;
  if (fstat(1, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    out_socket_ = true;
    return;
  }
  const int flags = fcntl(1, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;         // it does not block already
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return;  // a file never holds a write
  // The same terminal or pipe opened anew: its own file description can be
  // non-blocking without changing the host's.
  const int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    out_fd_ = fd;
    own_out_fd_ = true;
    return;
  }
  nonblock_in_turn_ = true;  // no /proc: the shared description, for each write only
}

long StdioLine::WriteSome(const char* data, size_t size) {
  if (out_socket_) return send(1, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!nonblock_in_turn_) return write(out_fd_, data, size);
  const int flags = fcntl(1, F_GETFL);
  if (flags >= 0) fcntl(1, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = write(1, data, size);
  const int saved = errno;
  if (flags >= 0) fcntl(1, F_SETFL, flags);
  errno = saved;
  return n;
}

bool StdioLine::SendAll(const char* data, size_t size) {
  PrepareOutput();
  int64_t stalled_since = -1;
  while (size > 0) {
    // A caller who stopped reading must not keep the door from ending when
    // the BBS hangs up or ends it.
    if (g_hangup || g_terminate || g_break) return false;
    const long n = WriteSome(data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      stalled_since = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int64_t now = MonotonicNowMs();
      if (stalled_since < 0) stalled_since = now;
      if (stall_check_ && stall_check_(now - stalled_since)) return false;
      struct pollfd p[2] = {{out_socket_ ? 1 : out_fd_, POLLOUT, 0}, {g_wake_pipe[0], POLLIN, 0}};
      if (poll(p, g_wake_pipe[0] >= 0 ? 2 : 1, 1000) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool StdioLine::Open() {
  if (!usable_) return false;
  if (isatty(0)) {
    struct termios raw;
    if (tcgetattr(0, &g_saved_termios) == 0) {
      raw = g_saved_termios;
      raw.c_iflag &=
          ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
      raw.c_cflag |= CS8;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      g_raw_active = 1;
      tcsetattr(0, TCSANOW, &raw);
    }
  }
  open_ = true;
  return true;
}

void StdioLine::Close() {
  // The old modes come back once the last byte has gone out, so no byte of
  // the goodbye is turned into CR CR LF or echoed; at once when the line is
  // lost, or one whose caller reads nothing would hold the door here.
  if (g_raw_active) {
    tcsetattr(0, hung_up_ ? TCSANOW : TCSADRAIN, &g_saved_termios);
    g_raw_active = 0;
  }
  open_ = false;
}

LineEvent StdioLine::PendingSignal() {
  if (g_terminate) return LineEvent::kTerminate;
  if (g_break) return LineEvent::kBreak;
  if (g_hangup || hung_up_) return LineEvent::kHangup;
  return LineEvent::kByte;
}

LineEvent StdioLine::ReadByte(int timeout_ms, unsigned char* byte) {
  for (;;) {
    LineEvent signal = PendingSignal();
    if (signal != LineEvent::kByte) return signal;
    if (buffer_pos_ < buffer_len_) {
      *byte = buffer_[buffer_pos_++];
      return LineEvent::kByte;
    }
    struct pollfd fds[2] = {{0, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int n = poll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      hung_up_ = true;
      return LineEvent::kHangup;
    }
    if (n == 0) return LineEvent::kTimeout;
    if (g_wake_pipe[0] >= 0 && (fds[1].revents & POLLIN)) {
      char drain[16];
      while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
      continue;  // the flags tell which signal
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      ssize_t got = read(0, buffer_, sizeof buffer_);
      if (got > 0) {
        buffer_pos_ = 0;
        buffer_len_ = static_cast<size_t>(got);
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of file, EIO on a hung-up terminal, any other error: carrier lost.
      hung_up_ = true;
      return LineEvent::kHangup;
    }
  }
}

bool StdioLine::Write(const char* data, size_t size) {
  if (!usable_ || hung_up_) return false;
  const bool ok = SendAll(data, size);
  if (!ok) hung_up_ = true;
  return ok;
}

bool StandardOutputIsUtf8Terminal() { return isatty(1) && LocaleIsUtf8(); }

bool StandardInputIsUtf8Terminal() { return isatty(0) && LocaleIsUtf8(); }

StdioConsole::~StdioConsole() {
  if (status_drawn_) ReleaseStatusRow();
}

StdioConsole::StdioConsole() {
  stderr_tty_ = isatty(2);
  // A host that runs the door on one terminal for all three descriptors: the
  // caller's screen is no place for the sysop's view.
  if (stderr_tty_) {
    struct stat err;
    struct stat other;
    if (fstat(2, &err) == 0) {
      for (int fd : {0, 1}) {
        if (fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == err.st_rdev) {
          caller_terminal_ = true;
        }
      }
    }
  } else {
    // inetd hands the door one socket as all three descriptors: standard
    // error is then the caller's line too, and gets none of the console.
    struct stat err;
    struct stat other;
    if (fstat(2, &err) == 0 && (S_ISSOCK(err.st_mode) || S_ISFIFO(err.st_mode))) {
      for (int fd : {0, 1}) {
        if (fstat(fd, &other) == 0 && other.st_dev == err.st_dev && other.st_ino == err.st_ino) {
          caller_line_ = true;
        }
      }
    }
  }
  stdout_tty_ = isatty(1);
  utf8_ = LocaleIsUtf8();
  if (stdout_tty_) {
    const char* term = std::getenv("TERM");
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    bool rows_known = ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0;
    status_capable_ = (term == nullptr || std::strcmp(term, "dumb") != 0) &&
                      (!rows_known || ws.ws_row >= Screen::kRows);
  }
}

void StdioConsole::DrawLocalStatus(const Screen& screen) {
  if (!status_capable_) return;
  // 79 cells and an erase to the end: nothing is written into the last cell,
  // so no terminal wraps or scrolls from there.
  std::string row = RenderRow(screen, Screen::kRows, Screen::kColumns - 1, utf8_);
  const bool cleared = screen.clear_count() != status_clears_;
  status_clears_ = screen.clear_count();
  if (screen.RowText(Screen::kRows).empty()) {
    // An empty row needs drawing only over an earlier status text that no
    // clear has wiped yet.
    if (!status_drawn_ || cleared || row == status_shown_) {
      status_shown_ = row;
      return;
    }
  } else if (status_drawn_ && !cleared && row == status_shown_) {
    return;
  }
  std::string out =
      "\x1b"
      "7";  // cursor and colour saved
  if (!status_drawn_) {
    // Limiting the scrolling moves the cursor home; the restore below puts it back.
    out += "\x1b[1;24r";
    status_drawn_ = true;
    g_scroll_limited = 1;
  }
  out += "\x1b[25;1H" + row +
         "\x1b[K"
         "\x1b[0m"
         "\x1b"
         "8";
  status_shown_ = row;
  WriteAll(1, out);
}

void StdioConsole::WriteAll(int fd, std::string_view bytes) {
  WriteFd(fd, bytes.data(), bytes.size());
}

void StdioConsole::ScreenChanged(const Screen& screen) {
  if (local()) {
    // The caller's own output on standard output is the view; only the status
    // row is the console's to draw.
    DrawLocalStatus(screen);
    return;
  }
  // The live view: remote mode with a terminal of its own on standard error.
  // Only rows that changed since the last drawing are sent again.
  if (!stderr_tty_ || caller_terminal_) return;
  std::string out;
  if (!drawn_) {
    out += "\x1b[2J";
    drawn_ = true;
  }
  for (int r = 1; r <= Screen::kRows; ++r) {
    std::string row = RenderRow(screen, r, Screen::kColumns, utf8_);
    if (row == shown_[r - 1]) continue;
    shown_[r - 1] = row;
    out += "\x1b[" + std::to_string(r) + ";1H" + row;
  }
  out +=
      "\x1b[0m\x1b[" + std::to_string(screen.row()) + ";" + std::to_string(screen.column()) + "H";
  WriteAll(2, out);
}

void StdioConsole::ConsoleText(std::string_view text) {
  if (local()) {
    // The local terminal is the caller's own screen.
    std::string bytes = (stdout_tty_ && utf8_) ? Cp437ToUtf8(text) : std::string(text);
    WriteAll(1, bytes);
  }
  // Shown in the live view (or on standard output); or standard error is the
  // caller's terminal, which gets nothing of the console.
  if (stderr_tty_ || caller_line_) return;
  // Plain lines for a log: CR dropped, BEL dropped; each text the console is
  // given is a line of its own and ends with a line end ("Msg #2" too).
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == 7) continue;
    line += c;
  }
  if (line.empty()) return;
  if (line.back() != '\n') line += '\n';
  WriteAll(2, utf8_ ? Cp437ToUtf8(line) : line);
}

}  // namespace doorio
