// The blocks of the bulletin screen, in the order ComposeBulletins writes them, and what they
// share. Every line is built twice: a plain form for ALL.BBS and a colour form for ALL.CLR with the
// same visible characters; columns are always counted on the plain form.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "bulletin/bulletin.h"
#include "intake/host_data.h"
#include "platform/short_text.h"

namespace karvo {

// Index 1-12; index 0 is unused. Each entry holds exactly its text (not a padded ShortText), so
// the table is small enough for a 16-bit data segment.
inline constexpr std::string_view MonthNames[13] = {
    "",      "January ", "February ",  "March ",   "April ",    "May ",      "June ",
    "July ", "August ",  "September ", "October ", "November ", "December ",
};
// The month's name with its trailing blank; empty outside 1-12.
inline ShortText MonthName(int month) {
  return month >= 1 && month <= 12 ? ShortText(MonthNames[month]) : ShortText();
}

// The pieces' bytes in order as one text that keeps its first 255 bytes, which is what a chain
// of + gives, built in place: each + of a chain makes a 256-byte temporary of its own, and a line
// of a dozen pieces took kilobytes of a 16-bit program's small stack.
ShortText JoinedBytes(std::initializer_list<std::string_view> pieces);
inline std::string_view PieceBytes(const char* piece) {
  return piece;
}
inline std::string_view PieceBytes(std::string_view piece) {
  return piece;
}
inline std::string_view PieceBytes(const ShortText& piece) {
  return piece.View();
}
template <typename... Pieces>
ShortText Joined(const Pieces&... pieces) {
  return JoinedBytes({PieceBytes(pieces)...});
}

// The blanks CenterText puts in front of a text of this length in 79 columns.
inline int LeadPad(int length) {
  return length < 78 ? (79 - length) / 2 : 0;
}

void WriteBannerBlock(const Bulletins& files);  // control line and banner
// The sysop, start-date and access lines.
void WriteHeadlineBlock(const HostData& host, const Bulletins& files);
// The dotted title line with today's date and time.
void WriteTitleBlock(const HostData& host, const Bulletins& files);
void WriteTableBlock(const HostData& host, const Bulletins& files);  // the five rows of counts
void WriteFooterBlock(const Bulletins& files);                       // rule and credit line

}  // namespace karvo
