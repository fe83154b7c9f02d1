#include "doorio/stdio_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

namespace doorio {
namespace {

// With standard error not a terminal, the console writes only its own lines,
// plain: no CR, no BEL, each text a whole line ended by a line end (a "Msg #"
// mark never runs into the next line); the mirrored screen never.
TEST(StdioConsoleTest, PlainLinesWhenStandardErrorIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(2);
  ASSERT_GE(saved, 0);
  dup2(fds[1], 2);
  std::string previous = getenv("LC_ALL") != nullptr ? getenv("LC_ALL") : "";
  setenv("LC_ALL", "C", 1);
  {
    StdioConsole console;
    Screen screen;
    screen.Apply("mirrored text");
    console.ScreenChanged(screen);
    console.ConsoleText("\a");
    console.ConsoleText("\xfe A fossil driver\r\n ! record\r\n");
    console.ConsoleText("Msg #2");
    console.ConsoleText(" ! 11-03-93  14:05:00   Carrier Lost\r\n");
  }
  dup2(saved, 2);
  close(saved);
  close(fds[1]);
  if (previous.empty())
    unsetenv("LC_ALL");
  else
    setenv("LC_ALL", previous.c_str(), 1);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  EXPECT_EQ(got, "\xfe A fossil driver\n ! record\nMsg #2\n ! 11-03-93  14:05:00   Carrier Lost\n");
}

}  // namespace
}  // namespace doorio

namespace doorio {
namespace {

// With a terminal on standard error (remote mode) the sysop sees the screen
// model drawn live; only rows that changed are drawn again.
TEST(StdioConsoleTest, LiveViewOnATerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  int saved = dup(2);
  dup2(slave, 2);
  std::string first;
  std::string second;
  auto drain = [&](std::string* into) {
    char buffer[8192];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0)
      into->append(buffer, static_cast<size_t>(n));
  };
  {
    StdioConsole console;
    DoorState state;
    console.Attach(&state);
    Screen screen;
    screen.Apply("hello\r\nworld");
    console.ScreenChanged(screen);
    drain(&first);
    screen.Apply("!");
    console.ScreenChanged(screen);
    drain(&second);
    console.ConsoleText("not twice\r\n");  // shown through the screen model only
  }
  dup2(saved, 2);
  close(saved);
  std::string rest;
  drain(&rest);
  close(slave);
  close(master);
  EXPECT_NE(first.find("hello"), std::string::npos);
  EXPECT_NE(first.find("\x1b[2;1H"), std::string::npos);
  EXPECT_EQ(second.find("hello"), std::string::npos);  // row 1 unchanged
  EXPECT_NE(second.find("world!"), std::string::npos);
  EXPECT_EQ(rest.find("not twice"), std::string::npos);
}

}  // namespace
}  // namespace doorio
