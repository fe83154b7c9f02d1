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

#include "msgbase/net_address.h"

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
  // After the 85: why the last WriteMsg stored nothing, with what the sysop
  // can do about it, where its code alone does not tell (empty otherwise).
  virtual std::string WriteFailureNote() { return {}; }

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
