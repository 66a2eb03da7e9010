// Where a line may break, for Latin and for Chinese, Japanese and Korean text.
//
// A line may break after a blank (the blank stays at the end of the line), and before or after
// any CJK character (ideographs, kana, hangul, CJK and full-width punctuation), except that a
// line never starts with closing punctuation (，。、！？）」… and their Latin forms) and never
// ends with opening punctuation (（「《… and Latin opening brackets). Inside a Latin word it
// never breaks; a word longer than the line is cut where it overflows (the layout's job).
#pragma once

namespace kingdoms {

bool IsBlank(char32_t c);
bool IsCjk(char32_t c);
// Whether a line may end after `before` and start with `after` (the glyph characters on either
// side, markup skipped).
bool CanBreakBetween(char32_t before, char32_t after);

}  // namespace kingdoms
