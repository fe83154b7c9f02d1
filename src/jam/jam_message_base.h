// JamMessageBase: a MessageBase over one JAM message base. SetMsgPath takes
// the base's path and name without extension, as a DOS or a Linux text
// ("C:\ZUP\JAM\GENERAL" names GENERAL.JHR, .JDT, .JDX and .JLR); the files
// are found in any case, and files this object creates get lower-case names
// (never through a symbolic link planted at the name).
//
// Numbers: the message at record i of the .jdx is numbered BaseMsgNum + i.
// GetMsgLoc and SetMsgLoc speak of that number too. Deleted messages are
// passed over by every seek and never offered: the header's deleted
// attribute, an index record without a header (HdrOffset 0xFFFFFFFF), or one
// whose receiver CRC alone is 0xFFFFFFFF. ReadHeader of a deleted message
// gives an empty header and text, with IsDeleted true.
//
// Reading: the header fields come from the subfields (sender, receiver and
// subject of at most 100 characters, the addresses; the date and time written
// as "MM-DD-YY" and "HH:MM"). The text that GetChar and GetString give is
// what a *.MSG of the same message holds: the control subfields first as
// Ctrl-A lines (MSGID, REPLY, PID, FLAGS, TZUTC and the other kludges, in
// their stored order), then the .jdt text, then the SEEN-BY lines and the
// Ctrl-A PATH lines, each line ended by CR. NUL bytes of a text are never
// given out. The .jdx is read in blocks of 64 KiB, headers through a window
// of the .jhr and texts through one of the .jdt, so a walk reads each file
// once, in blocks, and the object's memory stays small whatever the base's
// size.
//
// Readers take no lock and never change a file. What another writer has not
// finished (an index record whose header lies past the end of the .jhr, a
// header without its signature or whose subfields run past the end, a text
// past the end of the .jdt) is no message (or an empty text), never garbage:
// at the end of the index that is the end of the data.
//
// Writing: every write (a message, a last-read record, a deletion) is made
// under the JAM lock, a write lock on byte 0 of the .jhr, length 1 (an open
// file description lock, which conflicts with the classic record locks the
// mail tools take), retried as the other bases' locks are and held only for
// the write. WriteMsg reads the base header again under the lock, appends the
// text to the .jdt, the header to the .jhr and the index record to the .jdx
// (in this order, so a reader meets a record only once its header and text
// are there), raises ActiveMsgs and ModCounter, writes the whole 1,024-byte
// base header back (its reserved bytes as they were: tools keep marks there),
// commits and unlocks. A failing step cuts every file back, puts the base
// header back and lets the lock go: the base is as it was, and the failing
// step's code is returned.
//
// A new message's control lines come through WriteLine as Ctrl-A lines, as
// for a *.MSG: they become subfields (MSGID 4 with MSGIDcrc, REPLY 5 with
// REPLYcrc, PID 7, FLAGS 2003, TZUTC 2004, PATH 2002, any other 2000), except
// INTL, FMPT and TOPT, whose facts are the address subfields that SetOrig and
// SetDest give; only the other lines are stored in the .jdt, each ended by
// CR. The header gets the sender, receiver and subject subfields, the
// attributes of the setters and of SetMailType (type local, the default,
// echomail or netmail), DateWritten from SetDate/SetTime and DateProcessed
// the moment of writing. A text is taken up to kMaxWrittenText bytes. (The
// CRC of an empty receiver is 0xFFFFFFFF, the editors' deleted mark: a
// message to no name reads as deleted, here and in other tools.)
//
// Last read: the .jlr record whose UserCRC is the CRC of the caller's full
// name (SetUserName, before GetLastRead and SetLastRead) holds his pointer.
// GetLastRead gives its LastReadMsg (0 when there is none); SetLastRead writes
// LastReadMsg, raises HighReadMsg to at least it and stores UserID, the user
// number; a missing record is appended, a missing .jlr created. A failing
// step puts the record back (or cuts the appended one off, or removes the
// .jlr it made). As for the other bases, the pointer is not committed. Without
// a user name nothing matches: GetLastRead is 0 and SetLastRead stores nothing.
//
// JAM has no bits for an audit request or a return receipt (SetReqAud,
// SetRetRct): they are kept for the new message in memory only. Nor has it an
// export list: tossers export local messages not yet sent, so
// SetExportPending is kept in memory only, and a stored message waits for
// export when it is local, echomail or netmail, and not sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jam/jam_files.h"
#include "msgbase/file_routines.h"
#include "msgbase/message_base.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace jam {

// Error codes of the base object beside the DOS codes of its file steps.
constexpr uint16_t kLockFailed = 5;      // the JAM lock was not had
constexpr uint16_t kBaseFull = 99;       // no number, or no 32-bit offset, for another message
constexpr uint16_t kNotAJamBase = 5000;  // the .jhr holds no base header
constexpr uint16_t kBaseChanged = 5001;  // changed by another writer since it was read

// Bytes read at once from each file, and the largest message header taken
// whole (subfields beyond it are not read).
constexpr size_t kBlockBytes = 64 * 1024;
// Text bytes a new message takes; the rest is dropped.
constexpr size_t kMaxWrittenText = 64 * 1024;
// Text bytes of a stored message read; a longer text is read up to here.
constexpr int64_t kMaxReadText = 64 * 1024 * 1024;

class JamMessageBase : public msgbase::MessageBase {
 public:
  explicit JamMessageBase(platform::FileSystem& fs);
  ~JamMessageBase() override;

  // The 85 operations, in their order.
  void SetMsgPath(std::string_view location) override;
  // Opens the .jhr, .jdx and .jdt for reading and reads the base header: a
  // missing file gives its DOS code, a .jhr without a base header
  // kNotAJamBase. Creates nothing.
  uint16_t OpenBase() override;
  uint16_t CloseBase() override;
  // A new empty base: the base header (ModCounter 0, BaseMsgNum 1,
  // PasswordCRC 0xFFFFFFFF, created now) and empty .jdt, .jdx and .jlr, each
  // made only where no file is (80 when one is there: a base is never
  // emptied). A failure removes what it made. Both numbers are ignored.
  uint16_t CreateBase(uint16_t max_msgs, uint16_t max_days) override;
  // Takes the JAM lock and keeps it until UnlockBase; writes made meanwhile
  // use it. Never hold it across a caller's think time: tossers wait for it
  // only a few seconds.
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
  // "MM-DD-YY" (a year below 80 is 20xx) and "HH:MM[:SS]".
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
  // From the current message on; past the last message it looks once whether
  // the index grew meanwhile.
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override;
  // Received (read) messages are passed over; names compare without regard
  // to case, through the index CRCs (as SeekToAny's).
  void SeekFirstTo(std::string_view name1, std::string_view name2) override;
  void SeekNextTo() override;
  bool SeekToFound() override;
  // BaseMsgNum + the index records - 1, records another writer has not
  // finished at the end left out; 0 for an empty base numbered from 1.
  int32_t GetHighMsgNum() override;
  // 0 local (what a new object starts with), 1 echomail, 2 netmail.
  void SetMailType(int kind) override;
  uint16_t GetBoard() override;
  // Writes the current message's fixed header fields (attributes, reply
  // links, times read, dates, cost) back under the lock and raises
  // ModCounter; the subfields stay as stored. What was read before the lock
  // is written only while ModCounter is what it was when the base header was
  // last read (OpenBase, SeekFirst, this object's own writes): after another
  // writer's change nothing is written.
  void RewriteHeader() override;
  // Marks the current message deleted (its attribute) under the lock;
  // ActiveMsgs falls by one unless it was deleted already.
  uint16_t DeleteMsg() override;
  void SetExportPending(bool on) override;
  // ActiveMsgs of the base header; 0 when it cannot be read.
  int32_t CountMsgs() override;
  int32_t GetLastRead(int32_t user_number) override;
  void SetLastRead(int32_t user_number, int32_t number) override;
  int32_t GetTextPos() override;
  void SetTextPos(int32_t position) override;

  // Its own operations, after the 85.
  // The caller's full name, whose CRC keys his last-read record.
  void SetUserName(std::string_view full_name) override;
  // The first message numbered `from` or above whose receiver is one of the
  // names: the index CRCs are compared first, and only the headers whose CRC
  // matches are read (then the name itself, as CRCs collide). Empty names
  // match nothing. Its number, the message then current with its header
  // loaded; 0 when there is none. Received messages are offered too, deleted
  // ones never.
  int32_t SeekToAny(int32_t from, const std::vector<std::string>& names,
                    msgbase::NameMatch match) override;
  // The last ReadHeader found the message's header whole (not deleted, not
  // gone, not half written by another writer).
  bool HeaderLoaded() override;
  // One look for a scan: ActiveMsgs of the base header, the first message's
  // number and the highest (0 and 0 when no message is there).
  msgbase::AreaNumbers ScanNumbers() override;
  // The header as a reader shows it; the date as a *.MSG of the same message
  // holds it ("26 Jul 89  19:36:05"), so a JAM area reads like a Fido area.
  msgbase::HeaderTexts GetHeaderTexts() override;
  // The zone of an address subfield that names none; 1 after construction.
  void SetDefaultZone(uint16_t zone) override;

  // The base's path and name, as SetMsgPath took it.
  const std::string& Location() const { return location_; }
  // The base header as last read (OpenBase, SeekFirst, a write).
  const BaseHeader& Base() const { return base_; }
  // The fixed header of the current (or new) message.
  const MsgHeader& Header() const { return header_; }

 private:
  // Where each file stood before a write, to put it back.
  struct Undo {
    bool armed = false;
    int64_t text = 0, headers = 0, index = 0;
    bool base_written = false;
    uint8_t base[BaseHeader::kEncodedLength] = {};
  };
  // A header loaded from the .jhr window.
  struct LoadedHeader {
    MsgHeader fixed;
    const uint8_t* subfields = nullptr;  // inside the window
    size_t subfield_size = 0;
  };
  // What a walk looks for beyond a message that is not deleted.
  struct Wanted {
    std::vector<std::string> names;  // empty: any message
    std::vector<uint32_t> crcs;
    msgbase::NameMatch match = msgbase::NameMatch::kIgnoreCase;
    bool skip_received = false;
  };

  std::string FileName(std::string_view extension) const;
  void ResetState();
  // Reads the base header from the open .jhr: 0, the read's DOS code, or
  // kNotAJamBase (the header kept as it was then).
  uint16_t RefreshBase();
  // Index record `position`, from the block that holds it (read when not
  // held, or when it may have grown); false beyond the end of the .jdx.
  bool IndexAt(int64_t position, IndexRecord* record);
  int64_t IndexRecords();
  // The header at a .jhr offset, whole (or the window's worth of it); false
  // when there is none there yet: past the end, no signature, subfields
  // running past the end. `read_size` bytes are read when the window does
  // not hold it.
  bool LoadHeader(uint32_t offset, size_t read_size, LoadedHeader* out);
  bool InWindow(int64_t offset, int64_t length) const;
  void FillWindow(int64_t offset, size_t size);
  // The number of index record `position`; 0 when it has none.
  int32_t NumberAt(int64_t position) const;
  // The first message from `position` on (forward) or back (backward) that
  // is not deleted and is wanted; it becomes current. False when none.
  bool Walk(int64_t position, int step, const Wanted& wanted, size_t read_size);
  bool IsWanted(const Wanted& wanted, const LoadedHeader& h) const;
  // Moves *position on to the first record from it whose UserCRC is one of
  // `crcs`; false (at the end of the index) when there is none.
  bool SkipToCrc(int64_t* position, const std::vector<uint32_t>& crcs);
  // The work area from a loaded header.
  void TakeHeader(const LoadedHeader& h);
  void ClearWorkArea();
  void SetAttribute(uint32_t bit, bool on);
  // The text byte at a body position; false when it cannot be read.
  bool BodyByte(int64_t at, uint8_t* out);

  // The writing side.
  uint16_t TakeLock();
  void ReleaseLock();
  uint16_t AppendMessage(const std::vector<uint8_t>& header_bytes, const std::string& text,
                         uint32_t receiver_crc, Undo* undo, msgbase::FileVar* text_file,
                         msgbase::FileVar* index_file);
  void RollBack(const Undo& undo, msgbase::FileVar* text_file, msgbase::FileVar* index_file);
  // Reads the base header through the locked .jhr into `bytes`.
  uint16_t ReadLockedBase(uint8_t* bytes);
  // Changes the current message's fixed header under the lock: `change`
  // is given the header as stored and gives the change of ActiveMsgs;
  // ModCounter is raised and the base header written back. With
  // `unchanged_only`, a base whose ModCounter moved since base_ was read is
  // left alone (kBaseChanged).
  template <typename Change>
  uint16_t ChangeHeader(bool unchanged_only, Change change);
  uint16_t StoreLastRead(uint32_t user_id, uint32_t number);

  platform::FileSystem& fs_;
  std::string location_;
  msgbase::FileVar hdrFile_;  // the .jhr, read-only, between OpenBase and CloseBase
  msgbase::FileVar idxFile_;
  msgbase::FileVar txtFile_;
  msgbase::FileVar lockFile_;  // the .jhr, read-write, while the lock is held
  bool isOpen_ = false;
  bool isLocked_ = false;
  BaseHeader base_;
  bool baseJustRead_ = false;  // by OpenBase, and no walk since

  // The buffers are not cleared: only what a read filled is ever looked at.
  std::unique_ptr<uint8_t[]> indexBlock_;  // up to kBlockBytes of the .jdx
  int64_t blockFirst_ = 0;                 // its first record
  size_t blockCount_ = 0;                  // whole records held
  bool blockValid_ = false;
  std::unique_ptr<uint8_t[]> window_;  // up to kBlockBytes of the .jhr
  int64_t windowStart_ = 0;
  size_t windowLength_ = 0;

  // The walk: where it stands in the index, and the current message.
  int64_t position_ = -1;
  int32_t currentNumber_ = 0;
  IndexRecord currentEntry_;
  bool searchFound_ = false;
  std::vector<std::string> searchNames_;
  // What SeekToAny last looked for, with the names it was given.
  std::vector<std::string> anyNames_;
  Wanted anyWanted_;

  // The work area: the current message's header, or the new one's.
  MsgHeader header_;
  std::string from_, to_, subject_;
  msgbase::NetAddress orig_, dest_;
  bool origSet_ = false, destSet_ = false;
  bool deleted_ = false;
  bool exportPending_ = false;
  bool auditRequest_ = false, returnReceipt_ = false;
  // The control lines around the current message's text, each ended by CR.
  std::string before_, after_;

  // Reading the text: the lines before it, the body (TxtLen bytes of the
  // .jdt at TxtOffset, through a window), a CR when the body does not end
  // a line and lines follow, the lines after it.
  int64_t bodyLength_ = 0;
  std::string tail_;
  std::unique_ptr<uint8_t[]> textWindow_;  // kBlockBytes of the .jdt
  int64_t textWindowStart_ = 0;
  size_t textWindowLength_ = 0;
  int64_t textPos_ = 0;
  bool atEnd_ = false;

  // Writing: the text written since StartNewMessage, its date and kind.
  bool writing_ = false;
  std::string written_;
  platform::LocalTime writtenAt_;
  int mailType_ = 0;

  std::string userName_;
  uint16_t defaultZone_ = 1;
};

// What keeps the door from a JAM base at `path` (its path and name without
// extension), as zark names it: empty when its .JHR, .JDT and .JDX are there
// (a .JLR is made when first needed); "JAM base not found: " with the path
// and `drive` (an unmapped drive's text) when none is; else the files it
// lacks.
std::string MissingBaseNote(platform::FileSystem& fs, const std::string& path,
                            const std::string& drive);

}  // namespace jam
