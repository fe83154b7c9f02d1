// The caller's line: bytes in and out. The real one is standard input and
// output; tests use a scripted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace doorio {

enum class LineEvent {
  kByte,       // *byte holds the byte read
  kTimeout,    // nothing arrived within the wait
  kHangup,     // end of file, hang-up, I/O error, SIGHUP: carrier lost
  kTerminate,  // SIGTERM: the BBS ends the door
  kBreak,      // SIGINT, SIGQUIT: the sysop broke in (Ctrl-Break)
};

class Line {
 public:
  virtual ~Line() = default;
  // False when the line cannot be opened (no FOSSIL driver on DOS).
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Waits at most timeout_ms for one byte.
  virtual LineEvent ReadByte(int timeout_ms, unsigned char* byte) = 0;
  // Sends bytes to the caller; false on a lost line (EPIPE, hang-up), or
  // when the stall check gave the write up.
  virtual bool Write(const char* data, size_t size) = 0;
  // Asked while a write waits for the line to take its bytes (about once a
  // second), with how long the line has taken none: true gives the write up.
  // A caller whose side reads nothing then cannot hold the door.
  using StallCheck = std::function<bool(int64_t stalled_ms)>;
  virtual void SetStallCheck(StallCheck check) { (void)check; }
  // A pending SIGHUP / SIGTERM seen outside a read.
  virtual LineEvent PendingSignal() { return LineEvent::kByte; }
  // Told after the drop file is read: a local logon (COM0) means the caller is
  // the sysop at the local terminal.
  virtual void SetLocalMode(bool local) { (void)local; }
  // The caller's side said it takes UTF-8 (a telnet client's answer on the
  // character set).
  virtual bool CharsetIsUtf8() const { return false; }
};

}  // namespace doorio
