// The telnet server side of the caller's line.
#include "doorio/telnet_line.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace doorio {

namespace {

// A subnegotiation longer than this is noise; it ends there.
constexpr size_t kSubMax = 4096;

// Only the server side may echo: ECHO is offered but not accepted from the client, while SGA is
// agreed to in both directions.
bool WeOffer(unsigned char option) {
  return option == TelnetLine::kOptionEcho || option == TelnetLine::kOptionSga;
}
bool WeAccept(unsigned char option) { return option == TelnetLine::kOptionSga; }

}  // namespace

bool TelnetLine::Open() {
  if (!inner_.Open()) return false;
  // The server echoes and does without go-ahead: the client's character mode.
  for (unsigned char option : {kOptionEcho, kOptionSga}) {
    // Marked before the reply can be read, so that Negotiate takes the client's DO as the answer
    // to this offer and does not send a second WILL.
    us_[option].asked = true;
    SendCommand(kWill, option);
  }
  return true;
}

// Goes to the inner line directly, since Write would double the IAC and turn the command into
// data.
void TelnetLine::SendCommand(unsigned char command, unsigned char option) {
  const char bytes[3] = {static_cast<char>(kIac), static_cast<char>(command),
                         static_cast<char>(option)};
  inner_.Write(bytes, sizeof bytes);
}

// DO and DONT concern our options (us_), WILL and WONT the client's (him_). For a supported option
// a reply goes out only when the state changes and we had not asked; answering repeats as well
// could keep both ends acknowledging each other forever.
void TelnetLine::Negotiate(unsigned char command, unsigned char option) {
  switch (command) {
    case kDo: {
      OptionState& o = us_[option];
      if (!WeOffer(option)) {
        SendCommand(kWont, option);
      } else if (!o.on) {
        if (!o.asked) SendCommand(kWill, option);  // else this answers our offer
        o.on = true;
      }
      o.asked = false;
      return;
    }
    case kDont: {
      OptionState& o = us_[option];
      if (o.on || o.asked) {
        if (!o.asked) SendCommand(kWont, option);
        o.on = false;
      }
      o.asked = false;
      return;
    }
    case kWill: {
      OptionState& o = him_[option];
      if (!WeAccept(option)) {
        SendCommand(kDont, option);
      } else if (!o.on) {
        if (!o.asked) SendCommand(kDo, option);
        o.on = true;
      }
      o.asked = false;
      return;
    }
    case kWont: {
      OptionState& o = him_[option];
      if (o.on || o.asked) {
        if (!o.asked) SendCommand(kDont, option);
        o.on = false;
      }
      o.asked = false;
      return;
    }
    default:
      return;
  }
}

// Strips telnet commands from the input. parse_ and the other members keep the position between
// calls, so a command cut short by a timeout resumes at the next byte. A finished command returns
// kTimeout, possibly well before timeout_ms has passed: callers must read that as "no byte yet",
// not as elapsed time.
LineEvent TelnetLine::ReadByte(int timeout_ms, unsigned char* byte) {
  if (pending_iac_) {
    pending_iac_ = false;
    *byte = kIac;
    return LineEvent::kByte;
  }
  for (;;) {
    unsigned char b = 0;
    LineEvent event = inner_.ReadByte(timeout_ms, &b);
    if (event != LineEvent::kByte) return event;
    switch (parse_) {
      case Parse::kData:
        if (b == kIac) {
          parse_ = Parse::kIac;
          continue;
        }
        *byte = b;
        return LineEvent::kByte;
      case Parse::kIac:
        parse_ = Parse::kData;
        if (b == kIac) {
          // A data byte 255: the kit reads it as the pair it stands for.
          pending_iac_ = true;
          *byte = kIac;
          return LineEvent::kByte;
        }
        // Relies on WILL, WONT, DO and DONT being consecutive codes, 251 to 254; each is followed
        // by one option byte.
        if (b >= kWill && b <= kDont) {
          command_ = b;
          parse_ = Parse::kOption;
          continue;
        }
        if (b == kSb) {
          sub_length_ = 0;
          parse_ = Parse::kSub;
          continue;
        }
        return LineEvent::kTimeout;  // NOP, GA, AYT and the like: nothing for the kit
      case Parse::kOption:
        parse_ = Parse::kData;
        Negotiate(command_, b);
        return LineEvent::kTimeout;
      case Parse::kSub:
        if (b == kIac) {
          // The contents are counted but not kept. The IAC must be held back until the next byte
          // shows whether SE ends the block; otherwise skipping goes on, as for a doubled 255.
          parse_ = Parse::kSubIac;
        } else if (++sub_length_ > kSubMax) {
          parse_ = Parse::kData;
          return LineEvent::kTimeout;
        }
        continue;
      case Parse::kSubIac:
        if (b == kSe) {
          parse_ = Parse::kData;
          return LineEvent::kTimeout;
        }
        parse_ = Parse::kSub;
        continue;
    }
  }
}

// Escapes data for the wire: 255 goes out twice and CR LF unchanged. A CR that ends the data
// counts as alone, so CR and LF must come in the same call to go out as a pair.
bool TelnetLine::Write(const char* data, size_t size) {
  std::string out;
  out.reserve(size + 8);
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    out += static_cast<char>(c);
    if (c == kIac) {
      out += static_cast<char>(kIac);
    } else if (c == '\r' && (i + 1 >= size || data[i + 1] != '\n')) {
      out += '\0';  // a carriage return alone is CR NUL on a telnet line
    }
  }
  return inner_.Write(out.data(), out.size());
}

// True only for a TCP-style stream over IPv4 or IPv6. Terminals, pipes, Unix-domain sockets,
// datagram sockets and any failed query give false.
bool StandardInputIsNetworkSocket() {
  struct stat st;
  if (fstat(0, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  struct sockaddr_storage address;
  socklen_t length = sizeof address;
  if (getsockname(0, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  int type = 0;
  socklen_t type_length = sizeof type;
  return getsockopt(0, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM;
}

}  // namespace doorio
