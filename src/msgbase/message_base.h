// The abstract message area. The scans, the text copier and the reply poster
// work through these operations whatever the storage. The order of the virtual
// operations is fixed; implementations add their own after the last one.
//
// Calling order: construct, SetMsgPath, OpenBase (go on only on 0), ...,
// CloseBase, destroy. Writing: SetMailType, StartNewMessage, SetDest and
// SetOrig before any text, header setters, WriteLine/WriteText/WriteChar,
// WriteMsg; GetMsgNum then gives the new number.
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
  // Destroy: releases the implementation's state.
  virtual ~MessageBase();
  virtual void SetMsgPath(std::string_view location) = 0;
  virtual uint16_t OpenBase() = 0;
  virtual uint16_t CloseBase() = 0;
  virtual uint16_t CreateBase(uint16_t max_msgs, uint16_t max_days) = 0;
  virtual bool CheckBase();
  virtual bool LockBase();
  virtual bool UnlockBase();
  virtual void SetDest(const NetAddress& address) = 0;
  virtual void SetOrig(const NetAddress& address) = 0;
  virtual void SetFrom(std::string_view name) = 0;
  virtual void SetTo(std::string_view name) = 0;
  virtual void SetSubj(std::string_view subject) = 0;
  virtual void SetCost(uint16_t cost) = 0;
  virtual void SetReplyTo(int32_t number) = 0;
  virtual void SetNextReply(int32_t number) = 0;
  virtual void SetDate(std::string_view date) = 0;
  virtual void SetTime(std::string_view time) = 0;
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
  virtual void WriteText(std::string_view text) = 0;
  virtual void WriteChar(char c) = 0;
  virtual void WriteLine(std::string_view text) = 0;
  virtual uint16_t WriteMsg() = 0;
  virtual char GetChar() = 0;
  virtual bool EndOfText() = 0;
  virtual std::string GetString(int width) = 0;
  virtual bool LineWrapped();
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
  virtual bool IsDeleted() = 0;
  virtual bool IsExportPending() = 0;
  virtual int32_t GetMsgLoc() = 0;
  virtual void SetMsgLoc(int32_t location) = 0;
  virtual void ReadHeader() = 0;
  virtual void StartText() = 0;
  virtual void StartNewMessage() = 0;
  virtual void SeekFirst(int32_t number) = 0;
  virtual void SeekNext() = 0;
  virtual void SeekPrior() = 0;
  virtual bool SeekFound() = 0;
  virtual void SeekFirstTo(std::string_view name1, std::string_view name2) = 0;
  virtual void SeekNextTo() = 0;
  virtual bool SeekToFound() = 0;
  virtual int32_t GetHighMsgNum() = 0;
  virtual void SetMailType(int kind) = 0;  // 0 local, 1 echomail, 2 netmail
  virtual uint16_t GetBoard() = 0;
  virtual void RewriteHeader() = 0;
  virtual uint16_t DeleteMsg() = 0;
  virtual void SetExportPending(bool on);
  virtual int32_t CountMsgs() = 0;
  virtual int32_t GetLastRead(int32_t user_number) = 0;
  virtual void SetLastRead(int32_t user_number, int32_t number) = 0;
  virtual int32_t GetMsgDisplayNum();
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

 protected:
  // The word-wrap shared by both implementations, over GetChar, GetTextPos and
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
