// MessageBase: one message area, whatever holds it. The scans, the readers,
// the text copier and the reply poster work with an area only through these
// operations; each kind of base (a directory of *.MSG files, a board of a
// Hudson base, a JAM or a Squish base) implements all of them. The order of
// the virtual operations is fixed: a kind adds operations of its own only
// after the last one.
//
// Use. One object stands for one area during one use (a scan of that area,
// one copy of a message into MSGTMP, one posting) by one caller; the
// program runs no threads. Construct it, SetMsgPath, OpenBase (go on only
// when it returns 0), use it, CloseBase, destroy it. Between OpenBase and
// CloseBase the object keeps a current message (set by the seeks,
// SetMsgLoc and WriteMsg), a position in that message's text, and a work
// area holding the header of the current message or of a new one.
//
// Reading: SeekFirst(n), then while SeekFound: ReadHeader, the getters, and
// for the text StartText and GetString (or GetChar) until EndOfText; then
// SeekNext. Writing: SetMailType, StartNewMessage, SetDest and SetOrig before
// any text (they may write address lines into it), the other setters in any
// order, the text through WriteLine, WriteText and WriteChar, then WriteMsg.
// GetLastRead and SetLastRead work from SetMsgPath on.
//
// Results. An operation that can fail returns a 16-bit code: 0 for success,
// else the DOS code of the file step that failed (platform/dos_error.h) or a
// code of the kind (the kinds use 5 for a lock not had, 99 for a base with no
// room left, 5000 for an inconsistent base). A failure leaves the object
// usable. Operations without a code report nothing: they leave empty or zero
// values where they could not read, and their effect stops at the step that
// failed.
//
// Sharing. Other nodes, the BBS and the mail tools use the same files at the
// same time. Readers take no lock and never change a file: a record another
// writer is half way through appending is, for them, the end of the data
// (never garbage, never an error). Every change is made under the kind's own
// lock, held only for that change (a *.MSG area has none: a new message is a
// file created only where none is), and is whole or not at all: a change
// that fails half way is taken back before the lock goes.
//
// Texts are code page 437, at most 255 characters (msgbase::kMaxText) where
// one text is asked for. Message numbers, text positions and counts are
// signed 32-bit numbers; a message number of 0 means "no message".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/net_address.h"
#include "msgbase/scan_support.h"

namespace msgbase {

class MessageBase {
 public:
  // Destroy: closes what is still open (CloseBase) and releases the
  // implementation's state.
  virtual ~MessageBase();
  // Where the area lies, as the rest of its BaseId gives it: the directory of
  // a *.MSG area, three digits of the board then the directory of a Hudson
  // base, the path and name (without extension) of a JAM or Squish base.
  // Opens nothing and cannot fail; what is wrong with the location shows in
  // OpenBase. Call it first, before any other operation.
  virtual void SetMsgPath(std::string_view location) = 0;
  // Makes the area ready: 0, or the code of what stands in the way (a base
  // that is not there, or whose files do not agree). Only 0 allows the
  // other operations but SetMsgPath, GetLastRead, SetLastRead and CountMsgs.
  // No message is current until a seek. Takes no lock and changes no file
  // of a base that is there; a kind may create an empty base where none of
  // its files is (Hudson does).
  virtual uint16_t OpenBase() = 0;
  // Releases what OpenBase took (files, a lock still held): 0 or the first
  // failing step's code. Does nothing on an object that is not open.
  virtual uint16_t CloseBase() = 0;
  // Creates an empty area where none is: 0, or the code of the failing step
  // (80 where a file of the base is already there: a base is never emptied).
  // A creation that fails half way removes what it made. Both numbers are
  // ignored; a kind whose area is a bare directory creates nothing, and
  // answers 0.
  virtual uint16_t CreateBase(uint16_t max_msgs, uint16_t max_days) = 0;
  // A check of the area; the base version does nothing and answers true. No
  // caller relies on it.
  virtual bool CheckBase();
  // Takes the area's writers' lock and keeps it until UnlockBase, so several
  // writes go under one lock; true when held (the base version: nothing to
  // lock, true). A write takes the lock itself when the caller holds none.
  // Never keep it across a wait for the caller: the other writers and the
  // tossers wait for it only a few seconds.
  virtual bool LockBase();
  // Gives back the lock of LockBase (first storing what the kind keeps in
  // memory under it, such as counters); true when every step succeeded, and
  // true when no lock is held. The base version does nothing.
  virtual bool UnlockBase();
  // The destination and the origin address of the new message. Call them
  // after StartNewMessage and before any text, destination first: a kind
  // whose header lacks a field writes a control line for it into the text
  // (a point as a Ctrl-A TOPT or FMPT line, the zones as a Ctrl-A INTL line
  // once both addresses are set).
  virtual void SetDest(const NetAddress& address) = 0;
  virtual void SetOrig(const NetAddress& address) = 0;
  // The header fields of the new message (or of the current one, for
  // RewriteHeader). Texts are cut to what the kind's fields hold; numbers
  // that the kind stores in 16 bits keep their low 16 bits. Reply numbers
  // are message numbers of the same area (0: none).
  virtual void SetFrom(std::string_view name) = 0;
  virtual void SetTo(std::string_view name) = 0;
  virtual void SetSubj(std::string_view subject) = 0;
  virtual void SetCost(uint16_t cost) = 0;
  virtual void SetReplyTo(int32_t number) = 0;
  virtual void SetNextReply(int32_t number) = 0;
  // The date and time written: "MM-DD-YY" (a year below 80 is 20xx) and
  // "HH:MM", further characters (":SS") allowed.
  virtual void SetDate(std::string_view date) = 0;
  virtual void SetTime(std::string_view time) = 0;
  // The attributes of the new (or current) message, each set or cleared.
  virtual void SetLocal(bool on) = 0;
  virtual void SetRcvd(bool on) = 0;
  virtual void SetPriv(bool on) = 0;
  virtual void SetCrash(bool on) = 0;
  virtual void SetKillSent(bool on) = 0;
  virtual void SetSent(bool on) = 0;
  virtual void SetFAttach(bool on) = 0;
  virtual void SetReqRct(bool on) = 0;
  virtual void SetReqAud(bool on) = 0;
  virtual void SetRetRct(bool on) = 0;
  virtual void SetFileReq(bool on) = 0;
  // Appends to the new message's text: a text, one character, a text and a
  // CR (the line end of a stored text). Lines beginning with Ctrl-A are
  // control lines; a kind that keeps them apart from the text (or turns them
  // into fields) does so. Beyond the kind's room for a text (32 KiB at the
  // least) characters are dropped; nothing is reported.
  virtual void WriteText(std::string_view text) = 0;
  virtual void WriteChar(char c) = 0;
  virtual void WriteLine(std::string_view text) = 0;
  // Stores the new message as the area's next: 0, or the failing step's
  // code, the area then as it was. On success the message is the current
  // one and GetMsgNum gives its number; after a failure GetMsgNum means
  // nothing. The work area keeps the message (StartNewMessage before the
  // next one).
  virtual uint16_t WriteMsg() = 0;
  // The next character of the current message's text (after StartText). At
  // the end of the text it returns NUL and EndOfText turns true, until the
  // next StartText. A NUL of a stored text is never given out: it ends the
  // text, or is passed over, as the kind stores texts.
  virtual char GetChar() = 0;
  virtual bool EndOfText() = 0;
  // The next line of the text, word-wrapped at `width` characters (at least
  // 1, at most 255): a CR ends a line, and so does a lone LF but in a Hudson
  // text (the LF of CR LF is part of its line end); a soft CR (0x8D) is
  // skipped. A line that does not fit is broken after its last blank, or at
  // the width when it has none; the rest starts the next line, with one
  // leading blank dropped. LineWrapped then tells whether the line was
  // broken (true) or ended at a line end (false). Implementations give
  // WrapString's result.
  virtual std::string GetString(int width) = 0;
  virtual bool LineWrapped();
  // The header of the current message as ReadHeader (or a seek that loads
  // it) left it: sender, addressee, subject, cost, date "MM-DD-YY" and time
  // "HH:MM" written, the message answered and the next reply (0: none), its
  // number, and the addresses (a kind that keeps zones and points in control
  // lines takes them from there). After a failed ReadHeader they describe an
  // empty header or the one loaded before, as the kind says. GetMsgNum
  // follows the header in some kinds: after a seek, call ReadHeader before
  // relying on it.
  virtual std::string GetFrom() = 0;
  virtual std::string GetTo() = 0;
  virtual std::string GetSubj() = 0;
  virtual uint16_t GetCost() = 0;
  virtual std::string GetDate() = 0;
  virtual std::string GetTime() = 0;
  virtual int32_t GetReplyTo() = 0;
  virtual int32_t GetNextReply() = 0;
  virtual int32_t GetMsgNum() = 0;
  virtual NetAddress GetOrig() = 0;
  virtual NetAddress GetDest() = 0;
  // The attributes of the current message.
  virtual bool IsLocal() = 0;
  virtual bool IsCrash() = 0;
  virtual bool IsKillSent() = 0;
  virtual bool IsSent() = 0;
  virtual bool IsFAttach() = 0;
  virtual bool IsReqRct() = 0;
  virtual bool IsReqAud() = 0;
  virtual bool IsRetRct() = 0;
  virtual bool IsFileReq() = 0;
  virtual bool IsRcvd() = 0;
  virtual bool IsPriv() = 0;
  // The current message is deleted, or no longer in the area.
  virtual bool IsDeleted() = 0;
  // The message waits to be exported to the network: for a new one what
  // SetExportPending said, for a stored one what the kind records (an area
  // without export marks may answer true).
  virtual bool IsExportPending() = 0;
  // Where the current message lies in the storage (its number, its record,
  // its UMSGID: the kind's); SetMsgLoc with a value GetMsgLoc gave makes that
  // message current again, ReadHeader then loads it (a kind may load it at
  // once). A place that holds no message is read as a message that is gone.
  virtual int32_t GetMsgLoc() = 0;
  virtual void SetMsgLoc(int32_t location) = 0;
  // Loads the current message's header into the work area; the getters then
  // describe it. Nothing is reported: a message that is gone, cut short or
  // unreadable leaves an empty header or the previous one (see the getters).
  virtual void ReadHeader() = 0;
  // Reading starts at the beginning of the current message's text (call it
  // after ReadHeader): EndOfText false, no line continued.
  virtual void StartText() = 0;
  // Empties the work area for a new message: header fields, text, addresses
  // and the export mark (the mail type stays as set).
  virtual void StartNewMessage() = 0;
  // The current message becomes the first existing message numbered
  // `number` or above (below 1: the first of all), the next one after the
  // current, or the one before it; when there is none, SeekFound turns
  // false. Deleted messages are passed over; a message that went or is half
  // written since the area was looked at may still be met (where every file
  // is a message): after ReadHeader it shows as deleted or empty, and callers
  // pass it over. ReadHeader loads the header (a kind may have loaded it
  // already).
  virtual void SeekFirst(int32_t number) = 0;
  virtual void SeekNext() = 0;
  virtual void SeekPrior() = 0;
  // The last seek found a message.
  virtual bool SeekFound() = 0;
  // The search by addressee: the first message, from the start of the area,
  // addressed to either name (compared without regard to case; an empty
  // name matches nothing) and not yet received; its header is loaded.
  // SeekNextTo goes on after the current message; SeekToFound tells whether
  // the last step found one.
  virtual void SeekFirstTo(std::string_view name1, std::string_view name2) = 0;
  virtual void SeekNextTo() = 0;
  virtual bool SeekToFound() = 0;
  // The highest message number of the area as the object last read it (an
  // empty area gives the number before the first it would give: 0, or 1 for
  // a *.MSG area).
  virtual int32_t GetHighMsgNum() = 0;
  // The kind of mail of the new message (msgbase::MailType: 0 local,
  // 1 echomail, 2 netmail), for the kinds that mark it; before or after
  // StartNewMessage.
  virtual void SetMailType(int kind) = 0;
  // The board of the current message; 0 where the storage has no boards.
  virtual uint16_t GetBoard() = 0;
  // Writes the current message's changed header back (its text stays as
  // stored). Nothing is reported.
  virtual void RewriteHeader() = 0;
  // Deletes the current message: 0 or the failing step's code, the area then
  // as it was. Deleting a deleted message changes no count.
  virtual uint16_t DeleteMsg() = 0;
  // Marks the new message as waiting for export (after StartNewMessage,
  // which clears the mark). The base version does nothing.
  virtual void SetExportPending(bool on);
  // The number of messages in the area; 0 when it cannot be read.
  virtual int32_t CountMsgs() = 0;
  // The last-read pointer in this area of the user with that number (his
  // record number in USER.LST; a kind that keys pointers otherwise, as JAM
  // by the caller's name, is told the key by an operation of its own): 0
  // when he has none or it cannot be read.
  virtual int32_t GetLastRead(int32_t user_number) = 0;
  // Stores his pointer (a kind with 16-bit pointers keeps the low 16 bits),
  // creating the pointer file where it is missing. Only his pointer is
  // written, never another user's; a failure is not reported.
  virtual void SetLastRead(int32_t user_number, int32_t number) = 0;
  // The number shown to the caller; the base version gives GetMsgNum.
  virtual int32_t GetMsgDisplayNum();
  // The reading (or writing) position in the text, in the kind's own terms;
  // SetTextPos with a value GetTextPos gave goes back there. WrapString
  // steps back through them.
  virtual int32_t GetTextPos() = 0;
  virtual void SetTextPos(int32_t position) = 0;

  // --- What the scans and readers need beside the 85. Each has a base
  // version built on the operations above, so a kind overrides one only where
  // its storage does it better.

  // The caller's full name, for a kind that keys its last-read records by
  // name (JAM, by the name's CRC). The scans give it before GetLastRead and
  // SetLastRead. Base: nothing (the user number is the key).
  virtual void SetUserName(std::string_view full_name);

  // The zone of an address that a message does not name (GetOrig, GetDest),
  // given before ReadHeader: the area's own zone. Base: nothing (the kind has
  // the zone in every message, or has no addresses).
  virtual void SetDefaultZone(uint16_t zone);

  // One look at the area for a scan, after OpenBase: the numbers of its
  // header, and whether its storage is there at all (AreaNumbers::code; an
  // area that is not there holds nothing and needs no GetLastRead). A walk
  // from front to back may follow; it starts with its own seek, wherever this
  // left the current message. Base: CountMsgs, the first message from
  // SeekFirst(1), GetHighMsgNum; code 0.
  virtual AreaNumbers ScanNumbers();

  // The last ReadHeader loaded the current message's whole header. False when
  // the message is gone, cannot be read, or is not all there yet (another
  // writer still storing it): a scan passes such a message over and a reader
  // does not show it; the getters then describe what was read, or nothing.
  // Base: true.
  virtual bool HeaderLoaded();

  // The current message's sender, addressee, subject and date as a reader
  // shows them, after ReadHeader. Base: GetFrom, GetTo, GetSubj, and GetDate
  // and GetTime with a blank between them.
  virtual HeaderTexts GetHeaderTexts();

  // The first message numbered `from` or above whose addressee (GetTo) is one
  // of the names, compared as `match` says; an empty name matches nothing.
  // The message found is current, with its header loaded (HeaderLoaded true),
  // and its number is returned; 0 when there is none, the current message then
  // being none (SeekFound false), or at once, moving nothing, when no name is
  // given. Received and deleted messages are looked at
  // like any other. Base: SeekFirst(from), then ReadHeader, GetTo and SeekNext
  // until one matches; a kind with an index of addressees (their CRCs or
  // hashes) compares those first and reads only the headers that match.
  virtual int32_t SeekToAny(int32_t from, const std::vector<std::string>& names, NameMatch match);

  // Why the last WriteMsg stored nothing, with what the sysop can do about
  // it, where its code alone does not tell. Base: empty.
  virtual std::string WriteFailureNote() { return {}; }

 protected:
  // The word-wrap shared by the implementations, over GetChar, GetTextPos and
  // SetTextPos. Implementations' GetString calls it. CR ends a line; the soft
  // line end 0x8D is skipped. LF alone ends a line too where `lone_lf_ends_line`
  // (*.MSG texts, which some Linux tools write with LF line ends), the LF of a
  // CR LF pair being part of that line end; otherwise (Hudson texts) every LF
  // is skipped.
  std::string WrapString(int width, bool lone_lf_ends_line = true);
  // The text starts again: no line is continued and no CR waits for its LF.
  void RestartLines();

  bool lineWrapped = false;
  // The last GetString ended at a CR: a LF right after it belongs to that line
  // end. Implementations lower it where the text starts again.
  bool afterCr = false;
};

}  // namespace msgbase
