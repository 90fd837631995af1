#pragma once
// The Latin initial of one pinyin reading of a CJK ideograph. Any thread.

// For U+4E00 to U+9FA5 the lower-case initial of the ideograph's pinyin reading
// (U+9FA6 gives 0); for any other UTF-16 unit, its low byte, so that ASCII letters
// and digits come back unchanged.
char KWLPinyinInitial(char16_t character);
