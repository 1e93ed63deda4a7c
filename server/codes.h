// Room codes and seat tokens: random bits from the operating system, written
// in a 32-letter alphabet without look-alike letters, so a code survives
// being read aloud or typed from a screenshot.
#pragma once

#include <string>
#include <string_view>

namespace rooms {

constexpr std::size_t kCodeLetters = 20;  // 100 bits
constexpr std::size_t kTokenLetters = 26; // 130 bits

std::string random_code();
std::string random_token();

// True for a string of exactly `letters` letters of the alphabet: what is
// checked before a code names a file or a key in the store.
bool well_formed(std::string_view text, std::size_t letters);

// SHA-256 of a token in hex: the only form of a token the server keeps.
std::string token_digest(std::string_view token);

} // namespace rooms
