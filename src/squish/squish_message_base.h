// SquishMessageBase: a MessageBase over one Squish base (squish_files.h).
// SetMsgPath takes the base's path and name without an extension, a DOS or a
// Linux text ("C:\ZUP\SQ\GENERAL" is GENERAL.SQD, .SQI and .SQL there); the
// files are found in any case, and a file the object creates gets a
// lower-case name, never through a symbolic link planted at it.
//
// Numbers: a message's number is its UMSGID, which never changes; the count
// of messages is the base header's, not the size of the index (tools leave
// blank records at its end). Last-read entries hold UMSGIDs too.
//
// Reading: the index is read in blocks of 64 KiB (whole records), the data
// file through a block of 64 KiB while it is read in its order; nothing of a
// base is held whole, so the object's memory does not grow with the base. A
// message's text through GetChar and GetString is what a Fido *.MSG of it
// would hold: the control information first, one Ctrl-A line ended by CR per
// control line, then the text (a NUL closes either). Readers take no lock and
// never change a file. What another writer has not finished appending (an
// index record that names no frame, a frame past the end of the data or
// without its id or of another UMSGID) is no message: the seeks pass over it,
// so at the end of the index it is the end of the data.
//
// Writing: every change (WriteMsg, SetLastRead, RewriteHeader, DeleteMsg) is
// made under the base's lock, an open-file-description write lock on byte 0
// of NAME.SQD (other tools' classic record locks on it conflict), held only
// for the change itself: the base header is read again under it, the change
// written, the lock released. Tossers wait a few seconds for the lock and
// then put incoming mail aside, so it is never held across anything but the
// change: a new message is committed to the disk only once the lock is given
// back (a commit can take seconds on a busy disk), a rewritten header and a
// delete before; a last-read entry is not forced to the disk at all (as other
// Squish tools write theirs). A change is whole or not at all: when a step
// fails, what was written is taken back (old bytes written again, files cut
// back to their sizes), the lock released, and the failing step's code
// returned.
//
// A new message goes into a free frame large enough for it (taken off the
// free chain) or a new frame at the end of the data, linked after the last
// message frame; its index record comes at the end of the index; then the
// base header (count, next UMSGID, chains) is written, so a reader that sees
// the new count finds the whole message. Ctrl-A lines written through
// WriteLine/WriteText/WriteChar go into the control information (run
// together, no CR, closed by a NUL as the tools write it); every other line
// into the text, each ended by a CR (a LF right after a CR belongs to that
// line end and is not stored).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/file_routines.h"
#include "msgbase/message_base.h"
#include "platform/file_system.h"
#include "squish/squish_files.h"
#include "squish/squish_io.h"

namespace squish {

// Error codes of the base object beside the DOS codes of its file steps.
constexpr uint16_t kLockFailed = 5;           // the base's lock could not be had
constexpr uint16_t kBaseFull = 99;            // no room for another message or UMSGID
constexpr uint16_t kInconsistentBase = 5000;  // a header or chain other tools would refuse
// OpenBase: NAME.SQD or NAME.SQI does not exist (msgbase::kMissingFile).
constexpr uint16_t kMissingBase = msgbase::kMissingFile;

// Index records read at once: the whole records of 64 KiB.
constexpr size_t kIndexBlockRecords = 65536 / IndexRecord::kEncodedLength;
// The block of NAME.SQD held for reading.
constexpr size_t kDataBlock = 65536;
// Control information kept of one message (the rest is passed over).
constexpr size_t kControlLimit = 65536;
// Characters of a new message (control lines and text) taken; more are dropped.
constexpr size_t kWriteLimit = 65536;

class SquishMessageBase : public msgbase::MessageBase {
 public:
  explicit SquishMessageBase(platform::FileSystem& fs);
  ~SquishMessageBase() override;

  // The 85 operations, in their order. CheckBase, LockBase and UnlockBase are
  // the base versions: the base's lock is taken by each change itself.
  void SetMsgPath(std::string_view location) override;
  // Opens NAME.SQD and NAME.SQI for reading and reads the base header: 0, or
  // kMissingBase, kInconsistentBase (a header tools refuse) or a DOS code.
  // Nothing is created.
  uint16_t OpenBase() override;
  uint16_t CloseBase() override;
  // Creates an empty base (NAME.SQD holding its header, an empty NAME.SQI);
  // both numbers are ignored. 80 when either file exists (nothing is
  // changed); a creation that fails half way removes what it made.
  uint16_t CreateBase(uint16_t max_msgs, uint16_t max_days) override;
  // The destination and origin addresses of the new message. As for a Fido
  // message: a point writes a TOPT (FMPT) line, and the second of the two
  // writes an INTL line when the first one's zone is not 0; these lines go
  // into the control information.
  void SetDest(const msgbase::NetAddress& address) override;
  void SetOrig(const msgbase::NetAddress& address) override;
  // Names are cut to 35 characters, the subject to 71.
  void SetFrom(std::string_view name) override;
  void SetTo(std::string_view name) override;
  void SetSubj(std::string_view subject) override;
  // There is no cost field: kept in memory only.
  void SetCost(uint16_t cost) override;
  // The UMSGID of the message answered (reply-to), and of the first reply.
  void SetReplyTo(int32_t number) override;
  void SetNextReply(int32_t number) override;
  // Date MM-DD-YY (a year below 80 is 20xx) and time HH:MM[:SS] written.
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
  // Stores the new message (see above); afterwards it is the current message
  // and GetMsgNum gives its UMSGID. The date arrived is now. Codes: 0, 6 (not
  // open), kLockFailed, kInconsistentBase (the header, the index or the last
  // frame not as other tools would have them), kBaseFull, or the DOS code of
  // the failing step; on any failure the base is as it was.
  uint16_t WriteMsg() override;
  char GetChar() override;
  bool EndOfText() override;
  std::string GetString(int width) override;
  std::string GetFrom() override;
  std::string GetTo() override;
  std::string GetSubj() override;
  uint16_t GetCost() override;
  // The date written as MM-DD-YY and HH:MM; a message whose date words are 0
  // gives the date of its FTS date text when that can be read.
  std::string GetDate() override;
  std::string GetTime() override;
  int32_t GetReplyTo() override;
  int32_t GetNextReply() override;
  // The UMSGID of the current message; 0 for none.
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
  // True when the current message is no longer in the base (looked up again).
  bool IsDeleted() override;
  // A new message: what SetExportPending said. A stored one: local, and
  // neither sent nor scanned, which is what tossers export.
  bool IsExportPending() override;
  // The location is the UMSGID: SetMsgLoc makes the message of that UMSGID
  // current (none when there is no such message) and loads its header.
  int32_t GetMsgLoc() override;
  void SetMsgLoc(int32_t location) override;
  // Loads the current message's header; an empty header when it is gone.
  void ReadHeader() override;
  void StartText() override;
  void StartNewMessage() override;
  // The first message whose UMSGID is at least the number given (the base
  // header read again first); the next and the previous one in the index.
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override;
  // Messages addressed to either name (compared without regard to case),
  // not yet received: through SeekToAny. Empty names match nothing.
  void SeekFirstTo(std::string_view name1, std::string_view name2) override;
  void SeekNextTo() override;
  bool SeekToFound() override;
  // The UMSGID of the last message of the index; 0 for an empty base.
  int32_t GetHighMsgNum() override;
  // Squish keeps no kind of mail per message: the kind is only kept.
  void SetMailType(int kind) override;
  uint16_t GetBoard() override;
  // Writes the current message's header (the XMSG) back, and the received bit
  // of its index record; nothing is reported.
  void RewriteHeader() override;
  // Takes the current message off the message chain and the index (the
  // records after it move up, a blank record is left at the end) and puts
  // its frame on the free chain. Codes as WriteMsg's.
  uint16_t DeleteMsg() override;
  void SetExportPending(bool on) override;
  // The base header's count; 0 when NAME.SQD cannot be read.
  int32_t CountMsgs() override;
  // NAME.SQL entry n for user number n: a short or missing file gives 0.
  int32_t GetLastRead(int32_t user_number) override;
  // Writes the user's entry (the whole UMSGID) under the base's lock; a
  // missing NAME.SQL is created, a short one extended: bytes of a last entry
  // cut short become 0 (as they read), the entries of other users are never
  // written. Nothing is reported; a failed step leaves the file as it was.
  // The entry is not forced to the disk.
  void SetLastRead(int32_t user_number, int32_t number) override;
  int32_t GetTextPos() override;
  void SetTextPos(int32_t position) override;

  // The operations added after the 85.
  // The numbers of the base header as it is now: its count, the first
  // message's UMSGID and the last one's; code 3 when the base is not open,
  // or the code of a header that cannot be read or that tools would refuse.
  msgbase::AreaNumbers ScanNumbers() override;
  // Whether the current message's frame and header were read whole.
  bool HeaderLoaded() override;
  // The names and subject, and the date as a *.MSG of the message would show
  // it: the FTS date text the header holds, or one made of the date written
  // when that text is empty.
  msgbase::HeaderTexts GetHeaderTexts() override;
  // The area's zone, given to an address of a message whose zone is 0.
  void SetDefaultZone(uint16_t zone) override;
  // The fast search: the first message with a UMSGID of at least `from`
  // addressed to any of the names (empty names match nothing), received or
  // not. The index is read in blocks and its hashes compared first (the hash
  // of the lower-cased name, bit 31 left out); only the frames of matching
  // hashes are read, and their addressee compared as `match` says. The
  // message found is current with its header loaded; returns its UMSGID, or
  // 0 when there is none (no name given: at once, nothing moved).
  int32_t SeekToAny(int32_t from, const std::vector<std::string>& names,
                    msgbase::NameMatch match) override;

  // Its own operations.

  // The location as given, and the names the three files are opened by.
  const std::string& Location() const { return location_; }
  std::string FileName(std::string_view extension) const;
  // The base header as last read.
  const BaseHeader& Header() const { return header_; }
  // The header of the current (or new) message.
  const Xmsg& Message() const { return xmsg_; }

 private:
  // Where the walk stands in the index.
  struct Entry {
    size_t position = 0;  // in the index
    IndexRecord record;
  };

  // --- reading (squish_message_base.cpp)
  // Reads the base header again: 0, a DOS code, or kInconsistentBase when
  // tools would refuse it (the header held stays then). The index and data
  // blocks held are dropped when it changed.
  uint16_t RefreshHeader();
  // The same, unless the public call under way read the header itself a
  // moment ago and has read no index block since (a scan's numbers, say,
  // seek the first message and then its index block right after reading
  // the header): that header is as new as one read again.
  uint16_t RefreshHeaderOnce();
  // Marks a public call that reads the index; nested calls count as one.
  class Call {
   public:
    explicit Call(SquishMessageBase& base) : base_(base) { ++base_.callDepth_; }
    ~Call() {
      if (--base_.callDepth_ == 0) base_.headerFresh_ = false;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    SquishMessageBase& base_;
  };
  // The record at a position (a block read when it is not held); false
  // beyond the count or when it cannot be read. `ahead`: the walk goes down
  // the index, so a block read starts one record before (to check where the
  // walk stood); otherwise it ends at the position.
  bool RecordAt(size_t position, IndexRecord* record, bool ahead = true);
  // One record read alone (the binary search's probes).
  bool ProbeRecord(size_t position, IndexRecord* record);
  // The first position whose UMSGID is at least `umsgid` (the count when
  // there is none).
  size_t Locate(uint32_t umsgid);
  // Reads the frame and message header a record names into frame_/xmsg_;
  // false when it is no message of that UMSGID.
  bool LoadFrame(const IndexRecord& record);
  // From `position` on: the first message whose UMSGID is above `above`
  // (and, with hashes, whose name hash is one of them and whose addressee is
  // one of the names). Sets the current message; false when there is none.
  bool FindForward(size_t position, uint32_t above, const std::vector<uint32_t>* hashes,
                   const std::vector<std::string>* names,
                   msgbase::NameMatch match = msgbase::NameMatch::kIgnoreCase);
  // The first position from `position` on, within the index block held,
  // whose record's name hash is one of `hashes`; the end of the block (or of
  // the index) when there is none; `position` itself when it lies outside the
  // block held.
  size_t NextHashInBlock(size_t position, const std::vector<uint32_t>& hashes) const;
  void SetCurrent(const Entry& entry);
  void ClearCurrent();
  // Text reading: the byte at a position of the control lines and text.
  int TextByte(int64_t position);

  // --- writing (squish_writer.cpp)
  // Opens NAME.SQD read-write and takes the lock; the DOS code or kLockFailed.
  uint16_t LockForChange(msgbase::FileVar& data);
  // Releases the lock and closes the file (the lock goes with it when the
  // release is refused).
  void UnlockAfterChange(msgbase::FileVar& data);
  // After a change that went through: releases the lock, then commits and
  // closes `other` (when open) and the data file.
  void CommitAfterUnlock(msgbase::FileVar& data, msgbase::FileVar* other);
  // The base header read under the lock; kInconsistentBase when tools would
  // refuse it.
  uint16_t ReadHeaderLocked(msgbase::FileVar& data, BaseHeader* header);
  uint16_t AppendLocked(msgbase::FileVar& data, msgbase::FileVar& index, UndoLog& undo,
                        const std::string& frame_bytes, uint32_t control_length, uint32_t* umsgid,
                        size_t* position, uint32_t* offset);
  uint16_t DeleteLocked(msgbase::FileVar& data, msgbase::FileVar& index, UndoLog& undo);
  uint16_t RewriteLocked(msgbase::FileVar& data, msgbase::FileVar& index, UndoLog& undo);
  // Opens the index read-write.
  uint16_t OpenIndexForChange(msgbase::FileVar& index);
  // Writes a CR first when text has been written and does not end in one.
  void EndPartLine();
  void SetAttribute(uint32_t bit, bool on);

  platform::FileSystem& fs_;
  std::string location_;
  msgbase::FileVar data_;   // NAME.SQD, read-only
  msgbase::FileVar index_;  // NAME.SQI, read-only
  bool isOpen_ = false;
  BaseHeader header_;
  size_t indexCount_ = 0;     // min(NumMsg, whole records of NAME.SQI)
  bool indexSized_ = false;   // indexCount_ was taken from the index's size
  int callDepth_ = 0;         // public calls under way (see Call)
  bool headerFresh_ = false;  // the call under way read the header, no block since

  // The index block held: records [blockFirst_, blockFirst_ + blockCount_).
  ReadBuffer indexBlock_;
  size_t blockFirst_ = 0;
  size_t blockCount_ = 0;
  BlockReader dataReader_;

  // The current message.
  bool found_ = false;
  Entry current_;
  FrameHeader frame_;
  Xmsg xmsg_;
  bool loaded_ = false;  // frame_ and xmsg_ hold the current message's
  // The text being read: the control lines, then the text from bodyStart_
  // (in NAME.SQD) for bodyLength_ bytes.
  std::string control_;
  uint64_t bodyStart_ = 0;
  uint32_t bodyLength_ = 0;
  int64_t textPos_ = 0;
  bool atEnd_ = true;

  // The new message.
  bool newMessage_ = false;
  std::string written_;  // everything written, as written
  msgbase::NetAddress dest_;
  msgbase::NetAddress orig_;
  std::string dateText_;
  std::string timeText_;
  uint16_t cost_ = 0;
  int mailType_ = 0;
  bool exportPending_ = false;
  uint16_t defaultZone_ = 0;

  // SeekFirstTo's names.
  std::vector<std::string> searchNames_;
  bool searchFound_ = false;
};

// What a new message's written characters become: the Ctrl-A lines run
// together (each without its line end) and closed by a NUL, and the other
// lines each ended by a CR. A LF right after a CR belongs to that line end;
// a last line without one gets its CR. No control lines: an empty control
// part.
struct SplitMessage {
  std::string control;
  std::string text;
};
SplitMessage SplitWritten(std::string_view written);

// The address a MSGID line of control information (run together, as
// SplitWritten gives it) begins with: zone:net/node, maybe .point, then a
// blank or "@domain"; false when there is no such line or it names none.
bool MsgidAddress(std::string_view control, msgbase::NetAddress* out);

// The control information as read: one Ctrl-A line ended by CR per control
// line (a NUL ends it; CR and LF between lines are dropped).
std::string ControlLines(std::string_view control);

// The DOS date and time words of a date text MM-DD-YY and a time text
// HH:MM[:SS] (a year below 80 is 20xx); and the FTS-0001 date text of them,
// "DD Mon YY  HH:MM:SS".
Stamp StampOf(std::string_view date, std::string_view time);
std::string FtsDateOf(const Stamp& stamp);
// The stamp of an FTS-0001 date text ("26 Jul 89  19:36:05"); false when it is
// not one.
bool StampOfFtsDate(std::string_view text, Stamp* stamp);

// What zark and the door's log say of a Squish area whose NAME.SQD or
// NAME.SQI is not there (NAME.SQL is made by the first last-read update):
// "Squish base not found: PATH" and `drive` (an unmapped drive's text) when
// neither is, else the file it lacks; empty when both are there.
std::string MissingBaseNote(platform::FileSystem& fs, const std::string& path,
                            const std::string& drive);

}  // namespace squish
