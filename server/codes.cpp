#include "server/codes.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace rooms {
namespace {

constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";

// One letter per 5 random bits (each byte's low 5 bits: 256 is a multiple of
// 32, so every letter is equally likely).
std::string random_letters(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = getrandom(bytes.data() + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("getrandom failed");
        got += static_cast<std::size_t>(n);
    }
    for (char& c : bytes)
        c = kAlphabet[static_cast<unsigned char>(c) & 31];
    return bytes;
}

} // namespace

std::string random_code() {
    return random_letters(kCodeLetters);
}

std::string random_token() {
    return random_letters(kTokenLetters);
}

bool well_formed(std::string_view text, std::size_t letters) {
    if (text.size() != letters) return false;
    for (char c : text)
        if (kAlphabet.find(c) == std::string_view::npos) return false;
    return true;
}

std::string token_digest(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
    unsigned int size = 0;
    EVP_Digest(token.data(), token.size(), sum.data(), &size, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[sum[i] >> 4];
        hex += kHex[sum[i] & 15];
    }
    return hex;
}

} // namespace rooms
