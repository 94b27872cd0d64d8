#pragma once
// The English (ENG.FNT) and special-symbol (ISPC.FNT) font images.

#include "tools/fontgen/pcf_font.h"
#include "tools/fontgen/unifont_hex.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kEnglishFontBytes = 4096;
constexpr size_t kSpecialFontBytes = 4096;
constexpr int kSpecialGlyphs = 128;

// 256 glyphs of 8 x 16 in code page 437 order from Unifont's narrow glyphs; a
// character Unifont only has wide is squeezed to half width; byte 0 is blank.
std::vector<uint8_t> buildEnglishFont(const UnifontHex& unifont);

// The code points of a symbol table: every line starting with "U+" and hex
// digits, in order; other lines are comments. Sets error and returns what was
// read when a "U+" line doesn't parse.
std::vector<uint32_t> parseSymbolTable(const std::string& text, std::string* error);

// Where a special glyph was taken from.
enum class SymbolSource { Baekmuk, UnifontWide, UnifontNarrow, Missing };

// 128 glyphs of 16 x 16: each symbol from the 16-pixel Korean bitmap font when
// KS X 1001 has it and the font draws it, else Unifont's wide glyph, else
// Unifont's narrow glyph centred; table entries past 128 are ignored, missing
// ones stay blank. sources (if given) gets one entry per glyph.
std::vector<uint8_t> buildSpecialFont(const std::vector<uint32_t>& codePoints, const PcfFont& korean,
                                      const UnifontHex& unifont, std::vector<SymbolSource>* sources);

// The two EUC-KR (KS X 1001) bytes of a character as lead * 256 + trail, or 0
// when the character set lacks it.
uint16_t ksCodeOf(uint32_t codePoint);
