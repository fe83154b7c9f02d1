// A raw telnet connection as the caller's line (RFC 854, 857, 858): the door
// as the server. Open offers WILL ECHO and WILL SGA, so that the client turns
// to character mode without local echo; options the client asks for are
// answered as a server should (ECHO and SGA on our side, SGA on the client's,
// everything else refused), commands never reach the kit as keys, and every
// byte 255 sent is doubled. A peer that closes is a lost carrier, as on any
// line.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "doorio/line.h"

namespace doorio {

class TelnetLine : public Line {
 public:
  explicit TelnetLine(Line& inner) : inner_(inner) {}

  bool Open() override;
  void Close() override { inner_.Close(); }
  // A consumed command ends the wait early as a timeout, so that a client's
  // keep-alives never hold a wait open past its time.
  LineEvent ReadByte(int timeout_ms, unsigned char* byte) override;
  bool Write(const char* data, size_t size) override;
  LineEvent PendingSignal() override { return inner_.PendingSignal(); }
  void SetLocalMode(bool local) override { inner_.SetLocalMode(local); }
  void SetStallCheck(StallCheck check) override { inner_.SetStallCheck(std::move(check)); }

  // Option numbers and commands.
  static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                                 kSb = 250, kSe = 240;
  static constexpr unsigned char kOptionEcho = 1, kOptionSga = 3;

  // Whether an option is on, on our side or the client's.
  bool ours(unsigned char option) const { return us_[option].on; }
  bool theirs(unsigned char option) const { return him_[option].on; }

 private:
  struct OptionState {
    bool on = false;
    bool asked = false;  // we sent WILL / DO and wait for the answer
  };
  void Negotiate(unsigned char command, unsigned char option);
  void SendCommand(unsigned char command, unsigned char option);

  Line& inner_;
  enum class Parse { kData, kIac, kOption, kSub, kSubIac };
  Parse parse_ = Parse::kData;
  unsigned char command_ = 0;
  size_t sub_length_ = 0;
  bool pending_iac_ = false;  // a data byte 255 goes to the kit as IAC IAC
  std::array<OptionState, 256> us_{};
  std::array<OptionState, 256> him_{};
};

// True when standard input is a TCP socket (inetd, a systemd socket unit,
// socat handing over its connection): the door is then on a raw telnet line.
bool StandardInputIsNetworkSocket();

}  // namespace doorio
