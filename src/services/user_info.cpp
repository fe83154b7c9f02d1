// The "Y" command: the caller's user record, message counts and ratios.
#include "services/user_info.h"

#include <algorithm>
#include <string>

#include "doorio/bbs_title.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "platform/version.h"

namespace services {

namespace {

using doorio::door_int_to_text;
using doorio::door_long_to_text;
using doorio::door_real_to_text;
using doorio::kHeadingColour;
using doorio::kLabelColour;
using doorio::kValueColour;
using doorio::print_line;
using doorio::print_text;

// Prints no newline, so that several fields can share a row; the caller moves on with Column or
// ends the row.
void Field(doorio::DoorKit& kit, const std::string& label, const std::string& value) {
  print_text(kit, kLabelColour, label);
  print_text(kit, kValueColour, value);
}

// Keeps the current row and changes only the column, so it has to come before the newline that
// ends the row.
void Column(doorio::DoorKit& kit, int column) { kit.door_goto(kit.screen().row(), column); }

// A ratio with 2 decimals; 0 (and anything not above 0) shows as "1.00".
std::string RatioText(double ratio) { return ratio > 0 ? door_real_to_text(ratio, 2) : "1.00"; }

// The parameter type takes a count modulo 65536: a stored -1 would show as 65535.
std::string Unsigned(uint16_t value) { return door_long_to_text(value); }

}  // namespace

// Draws from top to bottom at the cursor, so the order of the calls is the layout. The record is
// read through a const reference and stays as it was.
void show_user_information(doorio::DoorKit& kit, const session::Caller& caller) {
  const data::UserRecord& u = caller.user;

  kit.door_clear_screen();
  doorio::print_centred_line(kit, kHeadingColour,
                             doorio::bbs_title(kit.state) + " VELTOR v" +
                                 std::string(platform::kVeltorVersion) + " Door Information.");
  kit.door_newline();

  // The handle is left out when it differs from the full name at most in case, as with "JOHN DOE"
  // and "John Doe"; the real name then starts the row.
  if (doorio::door_upper_case(u.Handle) != doorio::door_upper_case(u.FullName)) {
    Field(kit, "Handle    : ", u.Handle);
    Column(kit, 41);
  }
  Field(kit, "Real Name : ", u.FullName);
  kit.door_newline();
  if (!caller.other_name.empty()) {
    Field(kit, "Other name: ", caller.other_name);
    kit.door_newline();
  }
  // The middle part comes from the door's state for this call, the outer two from the user record.
  Field(kit, "From      : ", u.FromText1 + ", " + kit.state.caller_location + ", " + u.FromText2);
  kit.door_newline();

  Field(kit, "User #    : ", door_int_to_text(u.UserNumber));
  // Stops at 21, 41 and 61 divide the row into four columns of 20.
  Column(kit, 21);
  Field(kit, "User SL   : ", door_long_to_text(kit.state.security_level));
  Column(kit, 41);
  Field(kit, "# of Calls: ", door_int_to_text(u.Calls));
  Column(kit, 61);
  Field(kit, "Calls Today : ", door_long_to_text(u.CallsToday));
  kit.door_newline();

  print_text(kit, kLabelColour, "AR Flags  : ");
  bool any = false;
  // Starts at "A", so a record that holds just the "@" flag prints no letter and ends up as
  // "None".
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!u.HasFlag(letter)) continue;
    print_text(kit, kValueColour, std::string(1, letter));
    any = true;
  }
  if (!any) print_text(kit, kValueColour, "None");
  kit.door_newline();
  kit.door_newline();

  doorio::print_centred_line(kit, kHeadingColour, "Message Posting Statistics");
  kit.door_newline();
  // The sum is cut to 16 bits like the counts themselves, so it wraps at 65536.
  const uint16_t total = static_cast<uint16_t>(u.PublicPosts + u.PrivatePosts + u.FeedbackPosts);
  Field(kit, "Public  : ", Unsigned(u.PublicPosts));
  Column(kit, 21);
  Field(kit, "Private : ", Unsigned(u.PrivatePosts));
  Column(kit, 41);
  Field(kit, "Feedback: ", Unsigned(u.FeedbackPosts));
  Column(kit, 61);
  Field(kit, "Total   : ", Unsigned(total));
  kit.door_newline();

  // A caller with no calls on record would divide by zero: the posts then
  // count as written in one call, as the other ratios raise their divisors.
  const uint16_t calls = static_cast<uint16_t>(u.Calls);
  // The cast comes before the division and keeps the fraction: 3 posts over 2 calls give 1.50, not
  // 1. No posts give 0, which RatioText turns into "1.00".
  const double post_ratio = static_cast<double>(total) / std::max<uint16_t>(calls, 1);
  kit.door_newline();
  Field(kit, "Call/Post Ratio : ", RatioText(post_ratio));
  print_line(kit, kLabelColour, " message(s) written every call.");

  kit.door_newline();
  doorio::print_centred_line(kit, kHeadingColour, "File Area Statistics");
  kit.door_newline();
  Field(kit, "Uploads: ", door_int_to_text(u.Uploads));
  Column(kit, 21);
  Field(kit, "UL K: ", door_real_to_text(u.UploadK, 0));
  Column(kit, 41);
  Field(kit, "Downloads: ", door_int_to_text(u.Downloads));
  Column(kit, 61);
  Field(kit, "DL K: ", door_real_to_text(u.DownloadK, 0));
  kit.door_newline();
  kit.door_newline();

  const uint16_t uploads = static_cast<uint16_t>(u.Uploads);
  const uint16_t downloads = static_cast<uint16_t>(u.Downloads);
  // A caller without uploads is counted as having one, so 12 downloads show as 12.00. The field
  // above still prints his real count of 0.
  const double file_ratio = static_cast<double>(downloads) / std::max<uint16_t>(uploads, 1);
  Field(kit, "DL/UL Ratio     : ", RatioText(file_ratio));
  print_text(kit, kLabelColour, " file(s) downloaded per ");
  print_text(kit, kValueColour, "1");
  print_line(kit, kLabelColour, " file uploaded");

  // Any total below 1 is raised, not just 0: 2 KByte down and 0.5 up give 2.00 rather than 4.00.
  const double k_ratio = u.DownloadK / std::max(u.UploadK, 1.0);
  Field(kit, "DL K/UL K Ratio : ", RatioText(k_ratio));
  print_text(kit, kLabelColour, " KByte(s) downloaded per ");
  print_text(kit, kValueColour, "1");
  print_line(kit, kLabelColour, " KByte uploaded.");

  // Holds the screen until the caller has read it; control then goes back to whoever called.
  doorio::press_any_key(kit);
}

}  // namespace services
