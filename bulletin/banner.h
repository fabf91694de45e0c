// The banner: a frame of block characters around the name KARVO in box-drawing letters, with two
// bars laid across the name. It is drawn once, as the plain lines below. Where a letter's
// vertical stroke meets the top edge (┬) or crosses a bar (│), the stroke is laid on from the
// letters themselves, and each colour line is derived from its plain line and the line's colour
// scheme. All of it is computed at compile time; a drawing that breaks the rules does not compile.
#pragma once

#include <string_view>

#include "platform/short_text.h"
#include "textfmt/cp437.h"

namespace karvo {

inline constexpr int kBannerLineCount = 8;
inline constexpr int kNameFirstColumn = 24;  // the letters stand in columns 24 to 43
inline constexpr int kNameLastColumn = 43;

// Whether a box-drawing cell's stroke reaches the top edge of the cell.
constexpr bool UpArm(unsigned char cell) {
  switch (cell) {
    case 0xB3:  // │
    case 0xC3:  // ├
    case 0xB4:  // ┤
    case 0xC5:  // ┼
    case 0xC1:  // ┴
    case 0xC0:  // └
    case 0xD9:  // ┘
      return true;
    default:
      return false;
  }
}

// Whether a box-drawing cell's stroke reaches the bottom edge of the cell.
constexpr bool DownArm(unsigned char cell) {
  switch (cell) {
    case 0xB3:  // │
    case 0xC3:  // ├
    case 0xB4:  // ┤
    case 0xC5:  // ┼
    case 0xC2:  // ┬
    case 0xDA:  // ┌
    case 0xBF:  // ┐
      return true;
    default:
      return false;
  }
}

namespace banner_detail {

// The drawing, columns from 1. Lines 1, 3 and 5 (the top edge and the two bars) are drawn plain;
// their strokes are laid on by LayStrokes.
inline constexpr ShortText kDrawing[kBannerLineCount] = {
    "           ██▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██"_cp,
    "           ██          │ │ ┌─┐ ┌─┐ │  │ ┌─┐                     ██"_cp,
    "           ██    ▐██████████████████████████████████████████████████████████▌"_cp,
    "           ██          ├┬┘ │ │ ├┬┘ └┐┌┘ │ │                     ██"_cp,
    "  ▐███████████████████████████████████████████████████▌         ██"_cp,
    "           ██          ││  ┴ ┴ │└─  └┘  └─┘                      ▐"_cp,
    "           █▌          │└─                                       ."_cp,
    "           ▌"_cp,
};

// A run of cells on one line that share a colour.
struct Zone {
  int first = 0;  // columns, from 1
  int last = 0;
  // Written before the zone's first non-blank cell; empty when the cell shows in the attributes
  // carried from before.
  const char* sgr = "";
  // A top edge or a bar: its block cells are drawn as ▀ over a background of the same hue, and
  // each run of strokes is written after stroke_sgr and followed by body_sgr.
  bool edge = false;
  const char* stroke_sgr = "";
  const char* body_sgr = "";
};

constexpr Zone Cells(int first, int last, const char* sgr) {
  return {first, last, sgr};
}
constexpr Zone Edge(int first, int last, const char* sgr, const char* stroke_sgr,
                    const char* body_sgr) {
  return {first, last, sgr, true, stroke_sgr, body_sgr};
}

struct Scheme {
  Zone zones[8];
  const char* tail = "";  // written after the last cell
  int split_before = 0;   // the column that opens the line's second piece; 0: one piece
};

// The colours of each line. A non-blank cell outside every zone does not compile.
inline constexpr Scheme kSchemes[kBannerLineCount] = {
    {{Cells(12, 12, "\x1b[1;32m"), Edge(13, 65, "\x1b[42m", "\x1b[0;35;42m", "\x1b[1;32m"),
      Cells(66, 66, "\x1b[40m")}},
    {{Cells(12, 12, ""), Cells(13, 13, "\x1b[0;32m"), Cells(24, 43, "\x1b[35m"),
      Cells(65, 65, "\x1b[32m"), Cells(66, 66, "\x1b[1m")}},
    {{Cells(12, 12, ""), Cells(13, 13, "\x1b[0;32m"), Cells(18, 18, "\x1b[1;33m"),
      Edge(19, 76, "\x1b[37;47m", "\x1b[35m", "\x1b[37m"), Cells(77, 77, "\x1b[30;40m")},
     "",
     19},
    {{Cells(12, 12, "\x1b[32m"), Cells(13, 13, "\x1b[0;32m"), Cells(24, 43, "\x1b[1;35m"),
      Cells(65, 65, "\x1b[0;32m"), Cells(66, 66, "\x1b[1m")}},
    {{Cells(3, 3, "\x1b[33m"), Edge(4, 54, "\x1b[34;44m", "\x1b[35m", "\x1b[34m"),
      Cells(55, 55, "\x1b[30;40m"), Cells(65, 65, "\x1b[0;32m"), Cells(66, 66, "\x1b[1m")},
     "",
     4},
    {{Cells(12, 12, ""), Cells(13, 13, "\x1b[0;32m"), Cells(24, 43, "\x1b[1;31m"),
      Cells(66, 66, "\x1b[32;42m")},
     "\x1b[40m"},
    {{Cells(12, 12, ""), Cells(13, 13, "\x1b[0;32m"), Cells(24, 43, "\x1b[1;31m"),
      Cells(66, 66, "\x1b[0;32m")}},
    {{Cells(12, 12, "\x1b[1;42m")}, "\x1b[40m"},
};

inline constexpr unsigned char kFullBlock = 0xDB;  // █
inline constexpr unsigned char kUpperHalf = 0xDF;  // ▀
inline constexpr char kTopJoint = '\xC2';          // ┬
inline constexpr char kStroke = '\xB3';            // │

// `edge` with `stroke` in each name column where `arm` holds for the cell of `letters`.
consteval ShortText LayStrokes(const ShortText& edge, const ShortText& letters,
                               bool (*arm)(unsigned char), char stroke) {
  ShortText laid;
  for (int i = 0; i < edge.Length(); ++i) {
    int column = i + 1;
    bool crossed = column >= kNameFirstColumn && column <= kNameLastColumn &&
                   i < letters.Length() && arm(letters[i]);
    laid.Append(crossed ? stroke : static_cast<char>(edge[i]));
  }
  return laid;
}

constexpr void AppendCount(ShortText& text, int count) {
  char digits[4] = {};
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count > 0);
  while (n > 0) text.Append(digits[--n]);
}

// A run of blanks: nine or more as one cursor-forward, fewer as themselves.
constexpr void AppendBlanks(ShortText& text, int count) {
  if (count >= 9) {
    text.Append(std::string_view("\x1b["));
    AppendCount(text, count);
    text.Append('C');
  } else {
    for (int i = 0; i < count; ++i) text.Append(' ');
  }
}

// Not constexpr: a banner whose derivation reaches one of these does not compile.
inline void BannerCellOutsideEveryZone() {}
inline void BannerLineEndsWithBlanks() {}

consteval const Zone* ZoneOf(const Scheme& scheme, int column) {
  for (const Zone& zone : scheme.zones)
    if (zone.first != 0 && column >= zone.first && column <= zone.last) return &zone;
  BannerCellOutsideEveryZone();
  return nullptr;
}

constexpr bool IsStroke(const ShortText& line, const Zone& zone, int column) {
  if (column < zone.first || column > zone.last) return false;
  unsigned char cell = line[column - 1];
  return cell != ' ' && cell != kFullBlock && cell != kUpperHalf;
}

}  // namespace banner_detail

struct BannerLine {
  ShortText plain;
  // The colour form in one piece or two (the first without line end).
  ShortText colour[2];
  int pieces = 1;
};

// The colour form of `plain` by `scheme`: runs of blanks as in AppendBlanks, each zone's colour
// before its first non-blank cell, edge cells drawn as ▀ with their strokes between colours.
consteval BannerLine DeriveBannerLine(const ShortText& plain, const banner_detail::Scheme& scheme) {
  using namespace banner_detail;
  BannerLine line;
  line.plain = plain;
  ShortText* piece = &line.colour[0];
  const Zone* current = nullptr;
  int blanks = 0;
  for (int column = 1; column <= plain.Length(); ++column) {
    if (column == scheme.split_before) {
      AppendBlanks(*piece, blanks);
      blanks = 0;
      piece = &line.colour[1];
      line.pieces = 2;
    }
    unsigned char cell = plain[column - 1];
    if (cell == ' ') {
      ++blanks;
      continue;
    }
    AppendBlanks(*piece, blanks);
    blanks = 0;
    const Zone* zone = ZoneOf(scheme, column);
    if (zone != current) piece->Append(std::string_view(zone->sgr));
    current = zone;
    if (!zone->edge) {
      piece->Append(static_cast<char>(cell));
    } else if (!IsStroke(plain, *zone, column)) {
      piece->Append(static_cast<char>(kUpperHalf));
    } else {
      if (!IsStroke(plain, *zone, column - 1)) piece->Append(std::string_view(zone->stroke_sgr));
      piece->Append(static_cast<char>(cell));
      if (!IsStroke(plain, *zone, column + 1)) piece->Append(std::string_view(zone->body_sgr));
    }
  }
  if (blanks > 0) BannerLineEndsWithBlanks();
  piece->Append(std::string_view(scheme.tail));
  return line;
}

struct Banner {
  BannerLine lines[kBannerLineCount];
};

consteval Banner DrawBanner() {
  using namespace banner_detail;
  ShortText plain[kBannerLineCount];
  for (int i = 0; i < kBannerLineCount; ++i) plain[i] = kDrawing[i];
  plain[0] = LayStrokes(kDrawing[0], kDrawing[1], UpArm, kTopJoint);
  plain[2] = LayStrokes(kDrawing[2], kDrawing[1], DownArm, kStroke);
  plain[4] = LayStrokes(kDrawing[4], kDrawing[3], DownArm, kStroke);
  Banner banner;
  for (int i = 0; i < kBannerLineCount; ++i)
    banner.lines[i] = DeriveBannerLine(plain[i], kSchemes[i]);
  return banner;
}

// Line i (from 0) of the banner.
inline constexpr Banner kBanner = DrawBanner();

}  // namespace karvo
