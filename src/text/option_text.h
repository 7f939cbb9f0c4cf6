// The words of command lines as text: nothing here knows what a program
// does with them.
#pragma once

#include <cstdint>
#include <string_view>

namespace mendle {

// Same length, same characters once ASCII letters are folded to upper case.
bool same_option(std::string_view word, std::string_view argument);

// -x followed by its value (letter x in either case): nothing or a
// character other than a letter after it; "-tap" is no -t.
bool takes_value(std::string_view argument, char letter);

// The number after -b: white space, an optional '-', hex digits in either
// case up to the first other character, modulo 0x10000. Without a digit
// base_address keeps its value; true when there was one.
bool read_base_address(std::string_view text, uint16_t& base_address);

// The same number with nothing after its digits: the -b that the newer
// programs take.
bool read_whole_base_address(std::string_view text, uint16_t& base_address);

// The digits after -l (mendle-diff, mendle-pok): decimal only, 1 to 255.
bool read_record_length(std::string_view digits, unsigned& length);

// A name as an image stores it, padded with spaces: without them.
std::string_view without_trailing_spaces(std::string_view stored);

// The rule of -file: for tapes and disks alike: a stored name, trailing
// spaces dropped, is name, letter case ignored.
bool same_name(std::string_view stored, std::string_view name);

// Decimal digits, at most limit; false for none or more.
bool read_decimal(std::string_view digits, unsigned long limit, unsigned long& value);

}  // namespace mendle
