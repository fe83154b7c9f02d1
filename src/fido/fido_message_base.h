// FidoMessageBase: a MessageBase over one directory of *.MSG files. It holds
// one message at a time in a work buffer that is the exact image of a message
// file: loading reads the whole file into it, storing writes it out as a new
// file.
//
// Seeking: the first SeekFirst after SetMsgPath or OpenBase lists "*.MSG" once
// and keeps the sorted numbers (with the names as on disk); SeekFirst, SeekNext,
// SeekPrior, GetHighMsgNum and CountMsgs answer from that list while it is
// kept, so a walk over an area never lists the directory per message. A seek
// that runs past the last kept number asks whether the directory changed since
// (one fstat) and lists it again if so, so mail that arrives during a walk is
// met in it. WriteMsg always lists afresh for the new number, and stores the
// message whole (see msg_store.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fido/msg_file.h"
#include "msgbase/base_context.h"
#include "msgbase/message_base.h"
#include "msgbase/toss_lock.h"
#include "platform/dos_error.h"
#include "platform/file_system.h"

namespace fido {

// WriteMsg's code when the area's highest number is 2147483647: no number can
// follow it (no directory entry can be made).
constexpr uint16_t kNoMessageNumberLeft = platform::kDosCannotMake;

class FidoMessageBase : public msgbase::MessageBase {
 public:
  explicit FidoMessageBase(platform::FileSystem& fs);
  // With the door's toss lock: WriteMsg and SetLastRead hold it (shared)
  // while they write, waiting through the context's waiter while a tosser
  // holds it.
  explicit FidoMessageBase(const msgbase::BaseContext& context);
  ~FidoMessageBase() override;

  // The 85 operations, in their order.
  void SetMsgPath(std::string_view location) override;
  uint16_t OpenBase() override;
  uint16_t CloseBase() override;
  uint16_t CreateBase(uint16_t max_msgs, uint16_t max_days) override;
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
  void SetMailType(int kind) override;
  uint16_t GetBoard() override;
  void RewriteHeader() override;
  uint16_t DeleteMsg() override;
  int32_t CountMsgs() override;
  int32_t GetLastRead(int32_t user_number) override;
  void SetLastRead(int32_t user_number, int32_t number) override;
  int32_t GetTextPos() override;
  void SetTextPos(int32_t position) override;
  std::string WriteFailureNote() override;

  // What a scan and a reader need beside the 85. The zone of an address
  // without INTL (1 until set). ScanNumbers lists the area, as the first
  // SeekFirst would, and gives the area header's numbers from that listing
  // (the code is 3 when the directory is not there). HeaderLoaded is
  // HeaderWhole. The header texts are each field's bytes up to its first NUL
  // (sender and addressee up to 36, subject up to 72, DateTime up to 20).
  void SetDefaultZone(uint16_t zone) override;
  msgbase::AreaNumbers ScanNumbers() override;
  bool HeaderLoaded() override;
  msgbase::HeaderTexts GetHeaderTexts() override;

  // Its own operations.
  virtual void SkipLineStartChar();
  virtual void ParseIntlKludge(std::string_view line);
  virtual void ParsePointKludges(std::string_view line);
  virtual void ParseKludgeLine(std::string_view line);
  virtual bool ParseDateField();
  virtual uint16_t ReadHeaderWord(size_t offset);
  virtual uint8_t ReadHeaderByte(size_t offset);
  virtual std::string ReadHeaderString(size_t offset, size_t max_length);

  // Lists the area for a scan, as the first SeekFirst would, and gives the
  // area header's numbers from the same listing; call it after OpenBase.
  MsgNumbers ListForScan();
  // The DOS code of the last listing: 0, 3 when the directory is not there
  // (or its drive not mapped), another when it cannot be read.
  uint16_t ListingCode() const { return listingCode_; }
  // Lists the area again if its directory changed since it was listed (a
  // message written by another node or the tosser, or by this caller); true
  // when it did.
  bool Relisted();
  // Drops the kept listing: the next seek or count lists the directory again.
  void ForgetListing();

  // Outcome of the last ReadHeader: 0, 200 for a missing file, or a file error.
  uint16_t LoadError() const { return loadError; }
  // The last ReadHeader read a whole header: a file shorter than one (or one
  // that could not be read) is no message.
  bool HeaderWhole() const { return headerWhole_; }
  // The directory, ending in "\" once set.
  const std::string& Directory() const { return directory; }
  // The work buffer (header, text, NUL), for tests.
  const uint8_t* Buffer() const { return buffer.data(); }

 private:
  void SetAttribute(MsgAttribute bit, bool on);
  bool TestAttribute(MsgAttribute bit);
  // Writes header_ into the first 190 bytes of the buffer after a change:
  // the buffer stays the image of the message file.
  void StoreHeader();
  // Writes a CR first when text has been written and does not end in one.
  void EndPartLine();
  void EnsureListed();
  // The listed file of a number; nullptr when not listed.
  const MsgFile* Listed(int32_t number) const;
  // Sets listedDir_ from directory, once per listing: an area without
  // messages never needs it.
  void ResolveListedDirectory();
  // Zero-fills the buffer from `from` up to what may hold data from before.
  void ClearFrom(size_t from);
  // Writes `end` bytes of the buffer and a NUL over number + ".Msg".
  uint16_t StoreBuffer(int32_t number, size_t end);

  // The header of the current (or new) message.
  MsgHeader header_;
  int32_t textPos = kMsgHeaderSize;
  uint16_t loadError = 0;
  bool headerWhole_ = false;
  std::string directory;
  std::vector<uint8_t> buffer;
  msgbase::NetAddress dest;
  msgbase::NetAddress orig;
  int32_t textStart = kMsgHeaderSize;
  int32_t textEnd = 0;
  uint16_t textSize = 0;
  uint16_t defaultZone = 1;
  std::string dateText;
  std::string timeText;
  bool atEnd = false;
  int32_t currentNumber = 0;
  std::string searchName1;
  std::string searchName2;
  // Why the last WriteMsg stored nothing, when its code does not say.
  std::string writeNote_;

  // The directory search: the sorted message files of the last listing.
  // Bytes of the buffer from here on are zero (the header always counts as
  // possibly written).
  size_t dirty_ = 0;
  bool listed_ = false;
  std::vector<MsgFile> files_;
  // The path of the listed file being opened (kept for its capacity).
  std::string openPath_;
  // ReadHeader loaded a header whose DateTime is not parsed yet.
  bool datePending_ = false;
  void EnsureDate();
  // Tells when the directory changed since files_ was listed.
  std::unique_ptr<platform::DirectoryWatch> watch_;
  // Where the listed files are opened: the directory as it is spelled on disk
  // (the DOS text when it cannot be resolved), ending in a separator.
  std::string listedDir_;
  bool listedDirResolved_ = false;
  uint16_t listingCode_ = 0;
  // The LastRead file as the last listing met it (empty: none there), while
  // that listing is the latest word on it.
  bool lastReadListed_ = false;
  std::string lastReadOnDisk_;
  platform::FileSystem& fs_;
  msgbase::TossLockOption tossLock_;
  msgbase::LockWaiter* waiter_ = nullptr;
};

}  // namespace fido
