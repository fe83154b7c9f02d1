// What the fuzz harnesses share: one temporary folder per process (on tmpfs
// when there is one), the fuzz input cut into files, a file system that keeps
// every write inside that folder (the fuzzed records name paths of their own,
// and a harness must never change files elsewhere), and the door in process
// over the folder, as fixtures::DoorHarness runs it in the tests.
//
// Every harness starts each input afresh: ClearFolder(), its files written,
// a new FuzzDoor. A numbered run-time failure or an exit code is an accepted
// end for a damaged file; any other exception escapes to libFuzzer, which
// reports it as a crash.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/door_kit.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/door_harness.h"
#include "fixtures/scripted_line.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/linux_file_system.h"
#include "platform/run_error.h"
#include "platform/version.h"
#include "session/veltor.h"

namespace fuzz {

// The process's folder, made on first use and removed when the process ends.
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::error_code ec;
    std::string base = std::filesystem::is_directory("/dev/shm", ec)
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string path = base + "/veltor-fuzz-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    static const std::string removed_at_exit = path;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return path;
  }();
  return folder;
}

inline std::string PathOf(std::string_view relative) {
  return Folder() + "/" + std::string(relative);
}

// Removes everything in the folder.
inline void ClearFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Writes a file of the folder ("/" separated, folders made on the way).
inline void WriteFile(std::string_view relative, std::string_view bytes) {
  std::filesystem::path p(PathOf(relative));
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(std::string_view relative) {
  std::ifstream in(PathOf(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes of a fixture writer as a text to write.
inline std::string ToText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// An input that holds several files: the parts between separators. Missing
// parts are empty; the last part holds the rest, separators and all.
inline constexpr std::string_view kPartSeparator = "\n--next file--\n";

inline std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const size_t at = rest.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartSeparator.size());
  }
  parts.push_back(rest);
  parts.resize(count);
  return parts;
}

// The parts joined again: how the seed writer lays out an input of several files.
inline std::string JoinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += kPartSeparator;
    joined += parts[i];
  }
  return joined;
}

// Forwards to the Linux file system, but refuses (access denied) every
// operation that would create, change, rename or delete a file outside the
// folder.
class ConfinedFileSystem : public platform::FileSystem {
 public:
  ConfinedFileSystem(platform::LinuxFileSystem& base, std::string folder)
      : base_(base), folder_(std::filesystem::weakly_canonical(folder).string() + "/") {}

  uint16_t Open(std::string_view dos_name, platform::Access access, platform::Share share,
                std::unique_ptr<platform::File>* out) override {
    if (access == platform::Access::kReadWrite && !Inside(dos_name))
      return platform::kDosAccessDenied;
    return base_.Open(dos_name, access, share, out);
  }
  uint16_t Create(std::string_view dos_name, std::unique_ptr<platform::File>* out) override {
    if (!Inside(dos_name)) return platform::kDosAccessDenied;
    return base_.Create(dos_name, out);
  }
  uint16_t CreateNew(std::string_view dos_name, std::unique_ptr<platform::File>* out) override {
    if (!Inside(dos_name)) return platform::kDosAccessDenied;
    return base_.CreateNew(dos_name, out);
  }
  uint16_t OpenAppend(std::string_view dos_name, bool* created,
                      std::unique_ptr<platform::File>* out) override {
    if (!Inside(dos_name)) return platform::kDosAccessDenied;
    return base_.OpenAppend(dos_name, created, out);
  }
  uint16_t FindEntries(std::string_view dos_pattern, platform::ListKind kind,
                       std::vector<platform::DirEntry>* out, bool with_sizes) override {
    return base_.FindEntries(dos_pattern, kind, out, with_sizes);
  }
  bool FileExists(std::string_view dos_name) override { return base_.FileExists(dos_name); }
  int64_t EntrySize(std::string_view dos_name) override { return base_.EntrySize(dos_name); }
  uint16_t DeleteFile(std::string_view dos_name) override {
    if (!Inside(dos_name)) return platform::kDosAccessDenied;
    return base_.DeleteFile(dos_name);
  }
  uint16_t Rename(std::string_view from, std::string_view to) override {
    if (!Inside(from) || !Inside(to)) return platform::kDosAccessDenied;
    return base_.Rename(from, to);
  }
  uint16_t LinkNew(std::string_view from, std::string_view to) override {
    if (!Inside(from) || !Inside(to)) return platform::kDosAccessDenied;
    return base_.LinkNew(from, to);
  }
  uint16_t RenameNew(std::string_view from, std::string_view to) override {
    if (!Inside(from) || !Inside(to)) return platform::kDosAccessDenied;
    return base_.RenameNew(from, to);
  }
  uint16_t ReplaceFile(std::string_view from, std::string_view to) override {
    if (!Inside(from) || !Inside(to)) return platform::kDosAccessDenied;
    return base_.ReplaceFile(from, to);
  }
  int64_t FreeSpace(std::string_view dos_path) override { return base_.FreeSpace(dos_path); }
  std::unique_ptr<platform::DirectoryWatch> WatchDirectory(std::string_view dos_dir,
                                                           uint16_t* code = nullptr) override {
    return base_.WatchDirectory(dos_dir, code);
  }
  uint16_t Resolve(std::string_view dos_path, std::string* out) override {
    return base_.Resolve(dos_path, out);
  }
  bool DriveMapped(char letter) override { return base_.DriveMapped(letter); }
  platform::Clock& clock() override { return base_.clock(); }

 private:
  // True when the DOS text names a place inside the folder (links followed).
  bool Inside(std::string_view dos_name) {
    std::string path;
    if (base_.resolver().ResolveForCreate(dos_name, &path) != 0) return true;  // fails anyway
    std::error_code ec;
    std::string real = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) return false;
    return real.compare(0, folder_.size(), folder_) == 0;
  }

  platform::LinuxFileSystem& base_;
  std::string folder_;
};

// Makes the folder the current directory while it lives.
class InFolder {
 public:
  InFolder() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) saved_ = buffer;
    if (chdir(Folder().c_str()) != 0) throw std::runtime_error("chdir into the fuzz folder failed");
  }
  ~InFolder() {
    if (!saved_.empty()) (void)!chdir(saved_.c_str());
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string saved_;
};

// The door in process over the folder (its current directory while it
// lives): a fake clock, the confined file system, a scripted caller line, a
// kit and the call's state. As fixtures::DoorHarness, but without a folder
// of its own per run.
struct FuzzDoor {
  explicit FuzzDoor(platform::LocalTime start = {1993, 11, 3, 14, 5, 0, 0}) : clock(start) {
    v.setup.start_dir = Folder();
  }

  InFolder in_folder;
  platform::FakeClock clock;
  platform::LinuxFileSystem disk{Folder(), clock};
  ConfinedFileSystem fs{disk, Folder()};
  fixtures::ScriptedLine line{clock};
  fixtures::RecordingConsole console;
  doorio::DoorKit kit{line, fs, &console};
  session::Veltor v{kit};

  // As start-up does: the drop file written as dorinfo1.def and read, the
  // port opened, node "1", the work, user and area directories the folder.
  void StartCaller(const fixtures::DropFile& drop = {}) {
    WriteFile("dorinfo1.def", fixtures::DropFileText(drop));
    kit.door_init();
    kit.state.node = "1";
    kit.state.log_node = "1";
    kit.door_read_drop_file("1", "");
    kit.door_open_port();
    kit.state.program_name = " Veltor v" + std::string(platform::kVeltorVersion) + " ";
    kit.door_set_colour(0, 7, 0);
    v.setup.config.work_dir = Folder() + "/";
    v.setup.config.user_dir = Folder() + "/";
    v.setup.config.area_dir = Folder() + "/";
  }

  // Runs body; true when it ended the program (an exit code or a run-time
  // failure, both accepted), false when it returned.
  bool Run(const std::function<void()>& body) {
    try {
      body();
    } catch (const platform::ProgramEnd&) {
      return true;
    }
    return false;
  }
};

}  // namespace fuzz
