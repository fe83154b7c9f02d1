// HudsonMessageBase: a MessageBase over one board of a Hudson message base.
// SetMsgPath takes the board as three digits followed by the base directory;
// reading, seeking and last-read pointers concern that board, while writing
// appends to the files all boards share.
//
// Writers serialise on a region lock of MSGINFO.BBS covering bytes 406 and
// 407: this program's own writers and the other programs that share Hudson
// bases (which lock byte 407) then exclude each other. The counters are read
// afresh under the lock. A message is appended whole or not at all: when any
// step of WriteMsg fails, the records it appended are cut off again, the
// counters stay as they were, the lock is released and the failing step's code
// is returned.
//
// Readers take no lock and change no file (OpenBase included): a partial
// last record, or a header and addressee without their index record (another
// node half way through an append), is the end of the data for them, and
// text blocks beyond the end of MSGTXT.BBS read as empty. The next writer,
// under the lock, cuts off what a writer killed half way left, and counts a
// whole message the counters do not know yet. A base with a file missing is
// refused at once. NUL bytes in a text (other programs close texts with one)
// are never given out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hudson/hudson_files.h"
#include "msgbase/file_routines.h"
#include "msgbase/message_base.h"
#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/run_error.h"

namespace hudson {

// Error codes of the base object beside the DOS codes of its file steps.
constexpr uint16_t kCountersUnreadable = 1;  // OpenBase could not read MSGINFO.BBS
constexpr uint16_t kLockFailed = 5;          // locking or unlocking the base failed
constexpr uint16_t kBaseFull = 99;           // no room for a message's blocks or number
constexpr uint16_t kInconsistentBase = 5000;
// A record the base needs is not there (the counters cut short, a message's
// records gone): the code of a read past the end of a file.
constexpr uint16_t kRecordMissing = platform::kReadPastEnd;

// Text blocks of a message held at once: 130 blocks, 33,150 characters.
constexpr size_t kTextBufferBlocks = 130;
// MSGTXT.BBS holding more blocks than this takes no further message.
constexpr uint32_t kTextBlockLimit = 65280;
// Records read at once by the seeks.
constexpr size_t kIndexChunk = 250;
constexpr size_t kToIndexChunk = 100;

class HudsonMessageBase : public msgbase::MessageBase {
 public:
  explicit HudsonMessageBase(platform::FileSystem& fs);
  ~HudsonMessageBase() override;

  // The 85 operations, in their order.
  void SetMsgPath(std::string_view location) override;
  uint16_t OpenBase() override;
  uint16_t CloseBase() override;
  uint16_t CreateBase(uint16_t max_msgs, uint16_t max_days) override;
  bool LockBase() override;
  bool UnlockBase() override;
  void SetDest(const msgbase::NetAddress& address) override;
  void SetOrig(const msgbase::NetAddress& address) override;
  void SetFrom(std::string_view name) override;
  void SetTo(std::string_view name) override;
  void SetSubj(std::string_view subject) override;
  void SetCost(uint16_t cost) override;
  void SetReplyTo(int32_t number) override;
  void SetNextReply(int32_t number) override;
  void SetDate(std::string_view date) override;
  void SetTime(std::string_view time) override;
  void SetLocal(bool on) override;
  void SetRcvd(bool on) override;
  void SetPriv(bool on) override;
  void SetCrash(bool on) override;
  void SetKillSent(bool on) override;
  void SetSent(bool on) override;
  void SetFAttach(bool on) override;
  void SetReqRct(bool on) override;
  void SetReqAud(bool on) override;
  void SetRetRct(bool on) override;
  void SetFileReq(bool on) override;
  void WriteText(std::string_view text) override;
  void WriteChar(char c) override;
  void WriteLine(std::string_view text) override;
  uint16_t WriteMsg() override;
  char GetChar() override;
  bool EndOfText() override;
  std::string GetString(int width) override;
  std::string GetFrom() override;
  std::string GetTo() override;
  std::string GetSubj() override;
  uint16_t GetCost() override;
  std::string GetDate() override;
  std::string GetTime() override;
  int32_t GetReplyTo() override;
  int32_t GetNextReply() override;
  int32_t GetMsgNum() override;
  msgbase::NetAddress GetOrig() override;
  msgbase::NetAddress GetDest() override;
  bool IsLocal() override;
  bool IsCrash() override;
  bool IsKillSent() override;
  bool IsSent() override;
  bool IsFAttach() override;
  bool IsReqRct() override;
  bool IsReqAud() override;
  bool IsRetRct() override;
  bool IsFileReq() override;
  bool IsRcvd() override;
  bool IsPriv() override;
  bool IsDeleted() override;
  bool IsExportPending() override;
  int32_t GetMsgLoc() override;
  void SetMsgLoc(int32_t location) override;
  void ReadHeader() override;
  void StartText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override;
  void SeekFirstTo(std::string_view name1, std::string_view name2) override;
  void SeekNextTo() override;
  bool SeekToFound() override;
  int32_t GetHighMsgNum() override;
  // 0 local, 1 echomail (what a new object starts with), 2 netmail. A
  // message waits for export only after SetExportPending(true).
  void SetMailType(int kind) override;
  uint16_t GetBoard() override;
  void RewriteHeader() override;
  uint16_t DeleteMsg() override;
  void SetExportPending(bool on) override;
  int32_t CountMsgs() override;
  int32_t GetLastRead(int32_t user_number) override;
  void SetLastRead(int32_t user_number, int32_t number) override;
  int32_t GetTextPos() override;
  void SetTextPos(int32_t position) override;
  // The last ReadHeader read the whole record at GetMsgLoc (a failing one
  // leaves the header before it).
  bool HeaderLoaded() override;

  // Its own operations, after the 85.
  // Opens the five files for reading the base as it is, for a reader that
  // takes no lock and changes nothing: no agreement of their record counts is
  // asked (a partial last record, another node's write under way, is no
  // record to the reads), and nothing is made. The counters are read as they
  // are (zero when they cannot be). 0, or the first failing open's code (2
  // for a file that is not there).
  virtual uint16_t OpenForReading();
  // Positions the index, addressee, text and header files after their last
  // whole record; the first failure's code.
  virtual uint16_t SeekAllToEnd();
  // Positions the index, addressee and header files at a record.
  virtual uint16_t SeekAllToRecord(uint16_t record);
  // 0: all five base files exist with matching sizes; 1: none exists;
  // 2: some do, or their sizes do not match (an inconsistent base).
  virtual int CheckBaseFiles();
  // Whole records of MSGIDX.BBS; 0 while no directory is set.
  virtual uint16_t IndexRecordCount();
  virtual uint16_t GetActiveCount();
  virtual uint16_t GetLowMsgNum();
  // The user's whole LastRead.Bbs record; all zero where the file holds none.
  virtual void ReadLastReadRecord(int32_t user_number, LastReadRecord* record);
  // The highest message number of each board (index b - 1 for board b), from
  // MSGIDX.BBS; 0 for a board without messages.
  virtual void GetBoardHighNums(std::array<uint16_t, kBoardCount>* highs);

  // The base directory, ending in "\" once set, and the board.
  const std::string& Directory() const { return directory; }
  uint16_t Board() const { return board; }
  // The header of the current (or new) message and the counters in memory.
  const MsgHeader& Header() const { return header; }

 private:
  // Opening, reading and the lock (hudson_message_base.cpp).
  std::string FileName(std::string_view name) const;
  // The files another node's CreateBase has made so far, the rest missing.
  bool CreationUnderWay();
  // All five files there, their counts different only as a message being
  // appended leaves them.
  bool AppendUnderWay();
  static bool AppendShape(int64_t headers, int64_t to_index, int64_t index);
  // CheckBaseFiles, past another node's creation under way; a base with a
  // message being appended counts as whole (0). Takes no lock, writes
  // nothing.
  int SettledStatus();
  uint16_t ReadCounters();
  // Writes the counters to MSGINFO.BBS and commits it.
  uint16_t StoreCounters();
  // Gives the lock region back; when the unlock is refused, the lock goes
  // with the file, which is closed and opened again.
  uint16_t ReleaseLock();
  void ReadIndexChunk(size_t count);
  // The record SeekFirst's walk starts at for a message numbered above
  // `above`: no record before it holds one.
  size_t WalkStart(uint16_t above);
  bool Qualifies(size_t position) const;
  void MoveOn();
  bool Inside() const;
  void CloseAll();
  uint8_t* Block(size_t block);
  // Whole records of an open file; -1 when its size cannot be had.
  static int64_t WholeRecords(msgbase::FileVar& f, size_t record_size);
  static bool ValidBoard(uint16_t board);  // 1..200
  // Offset of a user's LastRead.Bbs record; false when it lies beyond what a
  // file offset holds.
  static bool LastReadOffset(int32_t user_number, int32_t* offset);

  // The writing side (hudson_writing.cpp).
  // Where each file stood before a message was appended, to cut it back.
  struct AppendUndo;
  // Under the lock, before an append: the records a writer ended half way
  // (its process killed) left that do not make a whole message are cut off;
  // whole messages numbered above the counters are counted into `info`;
  // export entries naming header records beyond the whole messages go.
  void MendUnfinishedAppend();
  void SetAttribute(uint8_t bit, bool on);
  void SetNetAttribute(uint8_t bit, bool on);
  // Under the lock: numbers the message, appends its text, header, addressee
  // and index records and its export entry, and commits them; `undo` learns
  // where each file stood.
  uint16_t AppendRecords(AppendUndo* undo);
  uint16_t AppendExportEntry(std::string_view name, uint16_t header_record, AppendUndo* undo);
  // Cuts every file back to where it stood; false when a cut failed.
  bool RollBack(const AppendUndo& undo);

  platform::FileSystem& fs_;
  std::string directory;
  msgbase::FileVar infoFile;
  msgbase::FileVar textFile;
  msgbase::FileVar headerFile;
  msgbase::FileVar toIndexFile;
  msgbase::FileVar indexFile;
  bool isOpen = false;
  bool isLocked = false;
  MsgHeader header = MsgHeader::Fresh();
  bool headerLoaded = false;
  MsgInfo info;
  uint16_t msgLoc = 0;
  // The index chunk: records read, position (from 1), first record number.
  size_t indexCount = 0;
  int64_t indexPos = 0;
  size_t indexBase = 0;
  bool seekFailed = true;
  uint16_t currentNumber = 0;
  uint16_t textBlock = 1;
  uint16_t textPos = 0;
  bool atEnd = false;
  uint16_t origPoint = 0;
  uint16_t destPoint = 0;
  bool exportPending = false;
  bool lastWasCR = true;
  uint16_t board = 0;
  int mailType = 1;

  std::vector<uint8_t> textBuffer;   // kTextBufferBlocks blocks as in MSGTXT.BBS
  std::vector<uint8_t> indexBuffer;  // up to kIndexChunk MSGIDX.BBS records
  struct ToSearch {
    size_t count = 0;
    size_t base = 0;
    size_t position = 0;
    bool found = false;
    std::string name1, name2;
    std::vector<uint8_t> records;  // up to kToIndexChunk MSGTOIDX.BBS records
  } toSearch;
};

}  // namespace hudson
