// A raw telnet connection as the caller's line (RFC 854, 857, 858, 2066): the
// door as the server. Open offers WILL ECHO and WILL SGA, so that the client
// turns to character mode without local echo, and WILL CHARSET, to ask the
// client whether it takes UTF-8; options the client asks for are answered as
// a server should (ECHO, SGA and CHARSET on our side, SGA and CHARSET on the
// client's, everything else refused), commands never reach the kit as keys,
// and every byte 255 sent is doubled. A peer that closes is a lost carrier,
// as on any line.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "doorio/line.h"
#include "platform/clock.h"

namespace doorio {

class TelnetLine : public Line {
 public:
  // With a clock, Open waits a moment for the client's answer on the
  // character set, so that the first screen goes out in it; without one the
  // answer takes effect whenever it comes.
  explicit TelnetLine(Line& inner, platform::Clock* clock = nullptr)
      : inner_(inner), clock_(clock) {}

  // Whether Open asks the client for UTF-8 (on unless set off before Open:
  // a door that sends UTF-8 anyway has nothing to ask).
  void set_ask_charset(bool ask) { ask_charset_ = ask; }

  bool Open() override;
  void Close() override { inner_.Close(); }
  // A consumed command ends the wait early as a timeout, so that a client's
  // keep-alives never hold a wait open past its time.
  LineEvent ReadByte(int timeout_ms, unsigned char* byte) override;
  bool Write(const char* data, size_t size) override;
  LineEvent PendingSignal() override { return inner_.PendingSignal(); }
  void SetLocalMode(bool local) override { inner_.SetLocalMode(local); }
  void SetStallCheck(StallCheck check) override { inner_.SetStallCheck(std::move(check)); }
  // The client agreed to UTF-8: it accepted our request, or asked for it.
  bool CharsetIsUtf8() const override { return utf8_; }

  // Option numbers and commands.
  static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                                 kSb = 250, kSe = 240;
  static constexpr unsigned char kOptionEcho = 1, kOptionSga = 3, kOptionCharset = 42;
  // CHARSET subnegotiation commands (RFC 2066).
  static constexpr unsigned char kCharsetRequest = 1, kCharsetAccepted = 2, kCharsetRejected = 3,
                                 kCharsetTtableIs = 4, kCharsetTtableRejected = 5;
  // How long Open waits for the client's answer on the character set.
  static constexpr int kCharsetWaitMs = 1500;

  // Whether an option is on, on our side or the client's.
  bool ours(unsigned char option) const { return us_[option].on; }
  bool theirs(unsigned char option) const { return him_[option].on; }
  // The character set question is answered (or was never asked).
  bool charset_settled() const { return charset_settled_; }

 private:
  struct OptionState {
    bool on = false;
    bool asked = false;  // we sent WILL / DO and wait for the answer
  };
  bool WeOffer(unsigned char option) const;
  bool WeAccept(unsigned char option) const;
  void Negotiate(unsigned char command, unsigned char option);
  void SendCommand(unsigned char command, unsigned char option);
  void SendSub(unsigned char option, const std::string& body);
  // A whole subnegotiation (option byte first, IAC IAC undone).
  void Subnegotiation(const std::string& sub);
  void CharsetSub(const std::string& body);
  // One step of the reader: a data byte, or a command consumed (a timeout).
  LineEvent Step(int timeout_ms, unsigned char* byte);

  Line& inner_;
  platform::Clock* clock_;
  enum class Parse { kData, kIac, kOption, kSub, kSubIac };
  Parse parse_ = Parse::kData;
  unsigned char command_ = 0;
  std::string sub_;                  // the subnegotiation being read
  bool sub_overlong_ = false;        // longer than any we read: skipped to its end
  bool pending_iac_ = false;         // a data byte 255 goes to the kit as IAC IAC
  std::deque<unsigned char> early_;  // data that came while Open waited
  std::array<OptionState, 256> us_{};
  std::array<OptionState, 256> him_{};
  bool ask_charset_ = true;
  bool request_sent_ = false;  // our CHARSET REQUEST waits for its answer
  bool charset_settled_ = true;
  bool utf8_ = false;
};

// True when standard input is a TCP socket (inetd, a systemd socket unit,
// socat handing over its connection): the door is then on a raw telnet line.
bool StandardInputIsNetworkSocket();

}  // namespace doorio
