// The telnet server side of the caller's line.
#include "doorio/telnet_line.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>

namespace doorio {

namespace {

// A subnegotiation longer than this is noise; it is skipped to its end.
constexpr size_t kSubMax = 4096;

// A character set name as a client gives it, in capitals.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool IsUtf8Name(const std::string& name) {
  const std::string n = Upper(name);
  return n == "UTF-8" || n == "UTF8";
}

// The door's own bytes, sent as they are.
bool IsCp437Name(const std::string& name) {
  const std::string n = Upper(name);
  return n == "IBM437" || n == "CP437" || n == "IBM-437" || n == "437" || n == "CSPC8CODEPAGE437";
}

}  // namespace

bool TelnetLine::WeOffer(unsigned char option) const {
  return option == kOptionEcho || option == kOptionSga ||
         (option == kOptionCharset && ask_charset_);
}

bool TelnetLine::WeAccept(unsigned char option) const {
  return option == kOptionSga || option == kOptionCharset;
}

bool TelnetLine::Open() {
  if (!inner_.Open()) return false;
  // The server echoes and does without go-ahead: the client's character mode.
  for (unsigned char option : {kOptionEcho, kOptionSga}) {
    us_[option].asked = true;
    SendCommand(kWill, option);
  }
  if (!ask_charset_) return true;
  us_[kOptionCharset].asked = true;
  charset_settled_ = false;
  SendCommand(kWill, kOptionCharset);
  if (clock_ == nullptr) return true;
  // Clients answer at once; the first screen waits that long for the answer.
  // What the caller types meanwhile is kept for the kit.
  const int64_t end = clock_->MonotonicMs() + kCharsetWaitMs;
  while (!charset_settled_) {
    const int64_t left = end - clock_->MonotonicMs();
    if (left <= 0) break;
    unsigned char byte = 0;
    const LineEvent event = Step(static_cast<int>(left), &byte);
    if (event == LineEvent::kByte) {
      early_.push_back(byte);
    } else if (event != LineEvent::kTimeout) {
      break;  // a hang-up or a signal: the kit's first wait finds it
    }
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

void TelnetLine::SendSub(unsigned char option, const std::string& body) {
  std::string bytes = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
  for (char c : body) {
    bytes += c;
    if (static_cast<unsigned char>(c) == kIac) bytes += c;
  }
  bytes += static_cast<char>(kIac);
  bytes += static_cast<char>(kSe);
  inner_.Write(bytes.data(), bytes.size());
}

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
      break;
    }
    case kDont: {
      OptionState& o = us_[option];
      if (o.on || o.asked) {
        if (!o.asked) SendCommand(kWont, option);
        o.on = false;
      }
      o.asked = false;
      break;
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
      break;
    }
    case kWont: {
      OptionState& o = him_[option];
      if (o.on || o.asked) {
        if (!o.asked) SendCommand(kDont, option);
        o.on = false;
      }
      o.asked = false;
      break;
    }
    default:
      return;
  }
  if (option != kOptionCharset || !ask_charset_ || charset_settled_) return;
  if (us_[kOptionCharset].on && !request_sent_) {
    // The client lets us ask: UTF-8 is the one character set we ask for; a
    // client that takes none of those it knows answers REJECTED, and the
    // door's own code page 437 goes out as it is.
    request_sent_ = true;
    SendSub(kOptionCharset, std::string(1, static_cast<char>(kCharsetRequest)) + ";UTF-8");
  } else if (!us_[kOptionCharset].on && !us_[kOptionCharset].asked) {
    charset_settled_ = true;  // the client does not do CHARSET
  }
}

void TelnetLine::CharsetSub(const std::string& body) {
  if (body.empty()) return;
  const unsigned char command = static_cast<unsigned char>(body[0]);
  std::string rest = body.substr(1);
  switch (command) {
    case kCharsetAccepted:
      if (request_sent_) {
        request_sent_ = false;
        utf8_ = IsUtf8Name(rest);
        charset_settled_ = true;
      }
      return;
    case kCharsetRejected:
      request_sent_ = false;
      charset_settled_ = true;
      return;
    case kCharsetTtableIs:
      // Translation tables are not taken: the door's bytes are code page 437.
      SendSub(kOptionCharset, std::string(1, static_cast<char>(kCharsetTtableRejected)));
      return;
    case kCharsetRequest:
      break;
    default:
      return;
  }
  // The client asks: while our own request waits, the server's stands and
  // the client's is refused.
  if (request_sent_) {
    SendSub(kOptionCharset, std::string(1, static_cast<char>(kCharsetRejected)));
    return;
  }
  if (rest.rfind("[TTABLE]", 0) == 0) rest = rest.size() > 9 ? rest.substr(9) : "";
  std::string chosen;
  if (!rest.empty()) {
    // A separator, then the names it separates, in the client's order.
    const char separator = rest[0];
    size_t start = 1;
    while (start <= rest.size() && chosen.empty()) {
      size_t end = rest.find(separator, start);
      if (end == std::string::npos) end = rest.size();
      const std::string name = rest.substr(start, end - start);
      // A door that sends UTF-8 whatever the client says takes nothing else.
      if (IsUtf8Name(name) || (ask_charset_ && IsCp437Name(name))) chosen = name;
      start = end + 1;
    }
  }
  if (chosen.empty()) {
    SendSub(kOptionCharset, std::string(1, static_cast<char>(kCharsetRejected)));
  } else {
    SendSub(kOptionCharset, std::string(1, static_cast<char>(kCharsetAccepted)) + chosen);
    utf8_ = IsUtf8Name(chosen);
  }
  charset_settled_ = true;
}

void TelnetLine::Subnegotiation(const std::string& sub) {
  if (!sub.empty() && static_cast<unsigned char>(sub[0]) == kOptionCharset) {
    CharsetSub(sub.substr(1));
  }
}

LineEvent TelnetLine::ReadByte(int timeout_ms, unsigned char* byte) {
  if (!early_.empty()) {
    *byte = early_.front();
    early_.pop_front();
    return LineEvent::kByte;
  }
  return Step(timeout_ms, byte);
}

LineEvent TelnetLine::Step(int timeout_ms, unsigned char* byte) {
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
        if (b >= kWill && b <= kDont) {
          command_ = b;
          parse_ = Parse::kOption;
          continue;
        }
        if (b == kSb) {
          sub_.clear();
          sub_overlong_ = false;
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
          parse_ = Parse::kSubIac;
        } else if (sub_.size() < kSubMax) {
          sub_ += static_cast<char>(b);
        } else {
          sub_overlong_ = true;
        }
        continue;
      case Parse::kSubIac:
        if (b == kSe) {
          parse_ = Parse::kData;
          if (!sub_overlong_) Subnegotiation(sub_);
          sub_.clear();
          return LineEvent::kTimeout;
        }
        parse_ = Parse::kSub;
        if (b == kIac && sub_.size() < kSubMax) sub_ += static_cast<char>(b);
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
