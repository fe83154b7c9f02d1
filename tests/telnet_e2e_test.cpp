// The door served straight to a real telnet client: a TCP socket on loopback
// handed to veltor as its standard input and output (as inetd or a systemd
// socket unit does), the client running under luit with code page 437 in a
// detached 80 x 25 tmux. Keys go in through tmux, the screen comes back with
// capture-pane.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/small_bbs.h"

namespace {

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool OnPath(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a command, returns its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

class Tmux {
 public:
  explicit Tmux(const std::string& command) {
    socket_ = "veltor-telnet-" + std::to_string(getpid());
    Run("new-session -d -x 80 -y 25 -s door " + Quote(command));
  }
  // The server is gone already when the client ended.
  ~Tmux() { std::system((Base() + "kill-server >/dev/null 2>&1").c_str()); }
  void Keys(const std::string& keys) { Run("send-keys -t door -l " + Quote(keys)); }
  void Key(const std::string& name) { Run("send-keys -t door " + name); }
  std::string Screen() { return Output(Base() + "capture-pane -p -t door 2>/dev/null"); }
  // Waits until the screen holds the text; the screen then.
  std::string WaitFor(const std::string& text, int timeout_ms = 8000) {
    const int64_t end = NowMs() + timeout_ms;
    std::string screen;
    while (NowMs() < end) {
      screen = Screen();
      if (screen.find(text) != std::string::npos) return screen;
      usleep(50 * 1000);
    }
    ADD_FAILURE() << "never shown: " << text << "\n" << screen;
    return screen;
  }

 private:
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string Base() const {
    return "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm tmux -f /dev/null -L " + socket_ + " ";
  }
  void Run(const std::string& args) {
    std::string command = Base() + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  std::string socket_;
};

void LayTelnetBbs(const fixtures::BbsDir& dir) {
  // Byte 255 in the text: sent undoubled, the client would take it and the
  // next byte for a command.
  fixtures::LaySmallBbs(dir, {"Hello John,",
                              "It costs \xff"
                              "100 now."});
}

TEST(TelnetE2eTest, RealClientUnderLuitInTmux) {
  for (const char* tool : {"telnet", "luit", "tmux"}) {
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
  }
  fixtures::BbsDir dir;
  LayTelnetBbs(dir);
  fixtures::DropFile drop;  // JOHN DOE on a line, ANSI
  dir.WriteDropFile(1, drop);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  Tmux tmux("luit -encoding CP437 -- telnet 127.0.0.1 " + std::to_string(port));
  struct pollfd p = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 8000), 1) << tmux.Screen();
  int connection = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(connection, 0);

  pid_t door = fork();
  if (door == 0) {
    dup2(connection, 0);
    dup2(connection, 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(VELTOR_BIN, VELTOR_BIN, "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(connection);

  // The menu art in code page 437 (block letters) through luit.
  std::string screen = tmux.WaitFor("Available VELTOR commands");
  EXPECT_NE(screen.find("\u2588"), std::string::npos) << screen;  // full block
  // One key without Enter starts the scan: the client is in character mode.
  tmux.Keys("d");
  screen = tmux.WaitFor("Hello");
  tmux.Keys("y");
  screen = tmux.WaitFor("Hello John,");
  // The 255 arrived doubled: shown as the code page's no-break space, and the
  // "1" after it not eaten as a telnet command.
  EXPECT_NE(screen.find("It costs \u00a0"
                        "100 now."),
            std::string::npos)
      << screen;
  tmux.Keys("r");
  tmux.WaitFor("ubject");
  tmux.Keys("n");
  tmux.WaitFor("uote");
  tmux.Keys("n");
  tmux.WaitFor("left to write your message.");
  tmux.Keys("Fine, thanks.");
  tmux.Key("Enter");
  tmux.Key("Enter");
  tmux.Keys("s");
  tmux.WaitFor("Press any key");  // "Your message is now saved" is erased at once
  tmux.Keys(" ");
  tmux.WaitFor("completed");
  tmux.Keys(" ");
  screen = tmux.WaitFor("Available VELTOR commands");
  // No stray bytes of the negotiation on the screen (IAC WILL ECHO would
  // show as the code page's glyphs for 255, 251 and 1).
  for (const char* stray : {"\u221a", "\u263a", "\u2665", "\u00b2", "\u25a0"}) {
    EXPECT_EQ(screen.find(stray), std::string::npos) << stray << "\n" << screen;
  }
  const std::string stored = dir.Read("msgs/3.msg");
  EXPECT_NE(stored.find("Fine, thanks.\r"), std::string::npos) << stored;

  // Closing the client is the caller hanging up.
  tmux.Key("C-]");
  tmux.WaitFor("telnet>");
  tmux.Keys("close");
  tmux.Key("Enter");
  int status = 0;
  const int64_t end = NowMs() + 8000;
  pid_t done = 0;
  while ((done = waitpid(door, &status, WNOHANG)) == 0 && NowMs() < end) usleep(20 * 1000);
  if (done == 0) {
    kill(door, SIGKILL);
    waitpid(door, &status, 0);
    FAIL() << "the door did not end when the client closed";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(dir.Read("vltr1.log").find("Carrier Lost\r\n"), std::string::npos);
}

}  // namespace
