/*
 * Turns exit codes, run-time failure numbers and failure addresses into text, keeping no state
 * between calls. A code or number without a text of its own comes out as decimal digits, so the
 * result is not empty. RunErrorText joins two separate choices: a prefix by number range, and a
 * description from either the DOS texts or the local table.
 */
#include "door/exit_texts.h"

#include "platform/dos_error.h"

namespace door {

std::string ExitReasonText(int code, bool use_door_sys) {
  switch (code) {
    case 0:
      return "Normal Termination";
    case 1:
      return "Carrier Lost";
    case 2:
      return "Time Limit Exceeded";
    case 3:
      return "User Inactivity Timeout";
    case 4:
      return use_door_sys ? "Cannot Find Door.Sys" : "Cannot Find Dorinfo1.Def";
    case 5:
      return "Cannot Find ExitInfo.Bbs";
    case 6:
      return "Directory Change/Read Error";
    case 7:
      return "CTS Timeout";
    case 8:
      return "Forced Exit via RAXIT Semaphore";
    case 9:
      return "File Lock Timeout";
    case 10:
      return "User Logged Off";
    case 255:
      return "Sysop Hit Ctrl-Break!";
    default:
      return std::to_string(code);
  }
}

namespace {

// Gives null for a number it has no text for, which the caller must test. The texts are literals,
// so the pointers stay valid for the whole run.
const char* Description(int number) {
  switch (number) {
    case 100:
      return "Disk read error, read past eof on Typed File";
    case 101:
      return "Disk write error";
    case 102:
      return "File not assigned";
    case 103:
      return "File not open";
    case 104:
      return "File not open for input";
    case 105:
      return "File not open for output";
    case 106:
      return "Bad numeric format";
    case 150:
      return "Disk is write-protected";
    case 151:
      return "Unknown diskette unit";
    case 152:
      return "Drive not ready";
    case 153:
      return "Unknown command";
    case 154:
      return "CRC error in data";
    case 155:
      return "Bad drive request structure length";
    case 156:
      return "Disk seek error";
    case 157:
      return "Unknown diskette type";
    case 158:
      return "Sector not found";
    case 159:
      return "Printer out of paper";
    case 160:
      return "Device write fault";
    case 161:
      return "Device read fault";
    case 162:
      return "Hardware failure";
    case 200:
      return "Division by zero";
    case 201:
      return "Range check";
    case 202:
      return "Stack overflow";
    case 203:
      return "Heap overflow (Not enough memory to run)";
    case 204:
      return "Bad pointer operation";
    case 205:
      return "Floating point overflow";
    case 206:
      return "Floating point underflow";
    case 207:
      return "Bad floating point operation";
    default:
      return nullptr;
  }
}

}  // namespace

// The range sets the prefix even when no description exists: 106 gives "I/O ERROR : Bad numeric
// format", 120 gives "I/O ERROR : 120". Numbers 2 to 17 take the DOS description; 1 and 18 to 99
// keep the DOS prefix but show just the number. Zero, negative numbers and 250 upwards count as
// unknown.
std::string RunErrorText(int number) {
  std::string prefix;
  if (number >= 1 && number <= 99)
    prefix = "DOS ERROR : ";
  else if (number >= 100 && number <= 149)
    prefix = "I/O ERROR : ";
  else if (number >= 150 && number <= 199)
    prefix = "CRITICAL ERROR : ";
  else if (number >= 200 && number <= 249)
    prefix = "FATAL ERROR : ";
  else
    prefix = "UNKNOWN ERROR : ";
  // The DOS codes among them speak in the DOS texts.
  const char* text = number >= 2 && number <= 17
                         ? platform::DosErrorDescription(static_cast<uint16_t>(number))
                         : Description(number);
  // Building a std::string from a null pointer is undefined, hence the test.
  return prefix + (text != nullptr ? std::string(text) : std::to_string(number));
}

// Each half has four digits with leading zeros, since the shifts 12, 8, 4 and 0 run whatever the
// value: 0x1A2B and 0xF0 give "1A2B:00F0".
std::string FailureAddressText(uint16_t segment, uint16_t offset) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint16_t value : {segment, offset}) {
    // Empty only before the segment, so the colon falls between the halves.
    if (!text.empty()) text += ':';
    for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(value >> shift) & 0xF];
  }
  return text;
}

}  // namespace door
