// A message base that records the operations called on it and the text written,
// for the posting tests.
#pragma once

#include <string>
#include <vector>

#include "fixtures/null_message_base.h"
#include "msgbase/text_routines.h"

namespace reply {

// Tests set the result fields beforehand, let the posting code run, then compare `calls` for the
// order of operations and `text` for the body. WriteText and WriteChar add to `text` alone; every
// other override here leaves its name in `calls`, with the argument where the order tests can use
// it.
class RecordingBase : public fixtures::NullMessageBase {
 public:
  std::vector<std::string> calls;
  std::string text;
  // Returned by OpenBase, which is recorded even when this is set to a failure; 0 means success.
  uint16_t open_result = 0;
  uint16_t write_result = 0;
  // Stays 0 until WriteMsg succeeds, so GetMsgNum shows whether the number was asked for after the
  // write.
  int32_t number = 0;
  // Optional and not owned. The flag lives outside the object, so a test can read it after the
  // base is gone; it must outlive the base.
  bool* destroyed = nullptr;

  ~RecordingBase() override {
    if (destroyed) *destroyed = true;
  }

  void SetMsgPath(std::string_view l) override { calls.push_back("SetMsgPath " + std::string(l)); }
  uint16_t OpenBase() override { calls.push_back("OpenBase"); return open_result; }
  uint16_t CloseBase() override { calls.push_back("CloseBase"); return 0; }
  void SetDest(const msgbase::NetAddress& a) override {
    calls.push_back("SetDest " + msgbase::AddrToText(a));
  }
  void SetOrig(const msgbase::NetAddress& a) override {
    calls.push_back("SetOrig " + msgbase::AddrToText(a));
  }
  void SetFrom(std::string_view s) override { calls.push_back("SetFrom " + std::string(s)); }
  void SetTo(std::string_view s) override { calls.push_back("SetTo " + std::string(s)); }
  void SetSubj(std::string_view s) override { calls.push_back("SetSubj " + std::string(s)); }
  void SetCost(uint16_t) override { calls.push_back("SetCost"); }
  void SetReplyTo(int32_t n) override { calls.push_back("SetReplyTo " + std::to_string(n)); }
  void SetNextReply(int32_t) override { calls.push_back("SetNextReply"); }
  void SetDate(std::string_view s) override { calls.push_back("SetDate " + std::string(s)); }
  void SetTime(std::string_view s) override { calls.push_back("SetTime " + std::string(s)); }
  void SetLocal(bool b) override { calls.push_back(std::string("SetLocal ") + (b ? "1" : "0")); }
  void SetRcvd(bool) override { calls.push_back("SetRcvd"); }
  void SetPriv(bool b) override { calls.push_back(std::string("SetPriv ") + (b ? "1" : "0")); }
  void SetCrash(bool) override { calls.push_back("SetCrash"); }
  void SetKillSent(bool) override { calls.push_back("SetKillSent"); }
  void SetSent(bool) override { calls.push_back("SetSent"); }
  void SetFAttach(bool) override { calls.push_back("SetFAttach"); }
  void SetReqRct(bool) override { calls.push_back("SetReqRct"); }
  void SetReqAud(bool) override { calls.push_back("SetReqAud"); }
  void SetRetRct(bool) override { calls.push_back("SetRetRct"); }
  void SetFileReq(bool) override { calls.push_back("SetFileReq"); }
  void WriteText(std::string_view s) override { text += s; }
  void WriteChar(char c) override { text += c; }
  void WriteLine(std::string_view s) override {
    // A run of lines counts as one entry, so the expected order does not depend on the length of
    // the message. Another recorded call in between starts a new entry.
    if (calls.empty() || calls.back() != "WriteLine") calls.push_back("WriteLine");
    text += s;
    text += '\r';
  }
  uint16_t WriteMsg() override {
    calls.push_back("WriteMsg");
    // Seven is an arbitrary message number; a failed write leaves the old one in place.
    if (write_result == 0) number = 7;
    return write_result;
  }
  int32_t GetMsgNum() override { calls.push_back("GetMsgNum"); return number; }
  void StartNewMessage() override { calls.push_back("StartNewMessage"); }
  void SetMailType(int kind) override { calls.push_back("SetMailType " + std::to_string(kind)); }
  void SetExportPending(bool b) override {
    calls.push_back(std::string("SetExportPending ") + (b ? "1" : "0"));
  }
};

}  // namespace reply
