// Helpers for the tests of the platform layer and the message base library:
// a fresh temporary directory, small file writers, and a second process that
// holds a region lock until told to let go.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos_file.h"

namespace platform_test {

// A directory made with mkdtemp and removed again with everything in it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/vt_fnd_XXXXXX";
    char* made = mkdtemp(name);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another process holding an exclusive region lock on a file.
class LockHolder {
 public:
  // Starts the process and waits until it holds the lock. False if it could not.
  bool Start(const std::string& dos_name, uint32_t start, uint32_t length) {
    int down[2], up[2];
    if (pipe(down) != 0) return false;
    if (pipe(up) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      platform::DosFile f;
      char result = 'F';
      if (f.Open(dos_name, platform::Access::kReadWrite) == 0 &&
          f.LockRegion(start, length) == 0) {
        result = 'L';
      }
      (void)!write(up[1], &result, 1);
      char go;
      (void)!read(down[0], &go, 1);
      f.UnlockRegion(start, length);
      char done = 'U';
      (void)!write(up[1], &done, 1);
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    to_child_ = down[1];
    from_child_ = up[0];
    char result = 0;
    if (read(from_child_, &result, 1) != 1) return false;
    return result == 'L';
  }
  // Tells the process to unlock and waits until it has.
  void Release() {
    if (to_child_ < 0) return;
    char go = 'G';
    (void)!write(to_child_, &go, 1);
    char done;
    (void)!read(from_child_, &done, 1);
    close(to_child_);
    to_child_ = -1;
  }
  ~LockHolder() {
    Release();
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) {
      int status;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// Runs `body` in a forked process and gives its exit code (-1 if it died).
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace platform_test
