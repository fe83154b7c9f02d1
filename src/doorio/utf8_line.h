// The caller's line for a caller whose terminal takes UTF-8: what the door
// sends, code page 437 (box-drawing and block characters, accented letters),
// goes out as UTF-8, and the UTF-8 he types comes in as code page 437, one
// byte a character ("?" for a character the code page lacks, or a broken
// sequence). The kit, its screen model and every count of columns stay in
// code page 437 bytes; only the line sees UTF-8.
//
// It is on when the sysop asks for it (--utf8), when the line below says the
// caller's side takes UTF-8 (a telnet client's answer on the character set),
// or in a local logon on a UTF-8 terminal; otherwise bytes pass unchanged.
// Above a telnet line: its commands and doubled 255s are never translated.
#pragma once

#include <cstddef>
#include <utility>

#include "doorio/line.h"

namespace doorio {

class Utf8Line : public Line {
 public:
  explicit Utf8Line(Line& inner) : inner_(inner) {}

  // --utf8: always on.
  void set_forced(bool forced) { forced_ = forced; }
  // Whether the local terminal (standard output, standard input) is a UTF-8
  // one: a local logon then shows and reads UTF-8.
  void set_local_terminal(bool output_utf8, bool input_utf8) {
    local_output_utf8_ = output_utf8;
    local_input_utf8_ = input_utf8;
  }
  bool output_utf8() const;
  bool input_utf8() const;

  bool Open() override { return inner_.Open(); }
  void Close() override { inner_.Close(); }
  LineEvent ReadByte(int timeout_ms, unsigned char* byte) override;
  bool Write(const char* data, size_t size) override;
  LineEvent PendingSignal() override { return inner_.PendingSignal(); }
  void SetLocalMode(bool local) override {
    local_ = local;
    inner_.SetLocalMode(local);
  }
  void SetStallCheck(StallCheck check) override { inner_.SetStallCheck(std::move(check)); }
  bool CharsetIsUtf8() const override { return inner_.CharsetIsUtf8(); }

  // How long the rest of a character's bytes may take to arrive.
  static constexpr int kSequenceGraceMs = 100;

 private:
  Line& inner_;
  bool forced_ = false;
  bool local_ = false;
  bool local_output_utf8_ = false;
  bool local_input_utf8_ = false;
  int pending_ = -1;  // a byte read after a broken sequence, the next key
};

}  // namespace doorio
