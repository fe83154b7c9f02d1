// Two file helpers of the Squish base object: a reader that serves small
// reads of one file from a block of memory, and the record of a writer's
// changes that takes a failed change back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "msgbase/file_routines.h"

namespace squish {

// Memory for what is read of a file: grown on need and never cleared (each
// byte used was read from the file first), so an object that reads a few
// records or frames pays neither for a whole block nor for clearing one.
// Growing drops what was held.
class ReadBuffer {
 public:
  uint8_t* Reserve(size_t n) {
    if (n > size_) {
      data_ = std::make_unique_for_overwrite<uint8_t[]>(n);
      size_ = n;
    }
    return data_.get();
  }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

// Reads an open file through one block of memory. A read that continues
// where the last one ended (a walk through the file in its order) loads a
// whole block; the first read, and one far from the last, load only a
// little, so reading a few scattered frames never costs a block each.
class BlockReader {
 public:
  static constexpr size_t kSmallRead = 1024;

  explicit BlockReader(size_t block_size) : block_(block_size) {}

  // Drops what is held: the file may have changed.
  void Forget() {
    start_ = 0;
    held_ = 0;
  }
  // Copies n bytes at offset; false when the file holds fewer or the read fails.
  bool Read(msgbase::FileVar& file, uint64_t offset, void* out, size_t n);
  // The byte at offset; -1 past the end of the file or when the read fails.
  int ByteAt(msgbase::FileVar& file, uint64_t offset) {
    if (offset >= start_ && offset - start_ < held_) return buffer_[offset - start_];
    return Miss(file, offset);
  }

 private:
  int Miss(msgbase::FileVar& file, uint64_t offset);
  // Loads `want` bytes at offset (fewer at the end of the file).
  bool Load(msgbase::FileVar& file, uint64_t offset, size_t want);
  // What to load for a read of n bytes at offset that missed.
  size_t LoadSize(uint64_t offset, size_t n) const;

  size_t block_;
  ReadBuffer buffer_;
  uint64_t start_ = 0;
  size_t held_ = 0;
};

// The old bytes and sizes behind every change of a writer, so that a change
// that fails half way is taken back whole: Undo writes the old bytes back,
// last change first, and cuts each file back to the size it had.
class UndoLog {
 public:
  // Writes n bytes at offset (through the file's retrying steps), after
  // keeping what they replace; the DOS code of the first failing step. A
  // failed write is recorded too: Undo takes back what of it reached the file.
  uint16_t Write(msgbase::FileVar& file, int64_t offset, const void* data, size_t n);
  // True when every change went back.
  bool Undo();
  void Clear() { changes_.clear(); }
  bool empty() const { return changes_.empty(); }

 private:
  struct Change {
    msgbase::FileVar* file;
    int64_t offset;
    int64_t old_size;
    std::vector<uint8_t> old;
  };
  std::vector<Change> changes_;
};

// Reads n bytes at offset; the DOS code (100 when the file holds fewer).
uint16_t ReadAt(msgbase::FileVar& file, int64_t offset, void* out, size_t n);

}  // namespace squish
