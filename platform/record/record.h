// A game's record: its seed, its player count, every key code it read,
// grouped by the key wait that read it, and a digest of the screen at its
// last key wait. From a record the game plays again exactly (fast-forward,
// resume, watch again, a shared link, an online room). Standard library and
// game/key_waits.h only, so the services, the page's program, the server and
// the tools all link the one parser.
//
// The text form, version 1, one item a line, each ended by a line feed:
//
//     quillmarsh record 1
//     seed 1734703200          (what time() answered; "seed none" before it did)
//     players 3                ("players none" while the title waits)
//     wait title 0 51          (kind, player, the codes it read, in decimal)
//     wait instructions 0 32
//     wait roll 1 0 72         (a two-code key is two codes)
//     wait move 1              (the wait the game stands at, no key read yet)
//     screen 9f86d0...         (SHA-256 of the screen at the last wait, hex)
//     end
//
// The link form is the same record packed in bytes and written in
// base64url, for an address (#replay=...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/key_waits.h"
#include "platform/record/sha256.h"

namespace pc {

constexpr int kRecordVersion = 1;

// The longest a record's text or link may be. The longest game any seed of
// the dice gives reads 136 key waits (replay/keys.h); its record, with a
// two-code key at every wait and 32 stray keys at the title, is a text of
// 2,618 bytes (golden long-record). The limit leaves room for hundreds of
// times that, and for every key a person could type at the title.
constexpr std::size_t kMaxRecordBytes = 1u << 20;

struct RecordedWait {
    quill::KeyWait kind = quill::KeyWait::title;
    int player = 0;                  // 0 at the title and the instructions
    std::vector<std::uint8_t> codes; // the codes the game read at this wait
    bool operator==(const RecordedWait&) const = default;
};

struct Record {
    std::optional<std::int64_t> seed; // none until the game seeded its dice
    int players = 0;                  // 0 until the title was answered
    std::vector<RecordedWait> waits;  // from the title; the last is where the game stands
    Sha256 screen{};                  // the screen when the last wait read its first code
    bool operator==(const Record&) const = default;

    std::size_t code_count() const;
};

// Why a record was refused.
enum class Refusal { none, bad, truncated, foreign, newer };

struct ParsedRecord {
    std::optional<Record> record; // set when it was read
    Refusal refusal = Refusal::none;
    std::string message; // says what was wrong, for the player
};

std::string record_text(const Record& record);
ParsedRecord parse_record(std::string_view text);

std::string record_link(const Record& record);
ParsedRecord parse_record_link(std::string_view link);

// A record as a person hands one over: its text (its lines also all ended
// by CR LF, as a text converted on its way has them), or a shared link in a
// text (the address, or its part after #replay=) with what copying brings
// around it: blanks and line ends, angle brackets, a full stop, words after.
ParsedRecord parse_shared_record(std::string_view text);

// "" when the record is one this game can have made, else what is wrong:
// the waits in the game's order, the title answered by 2, 3 or 4 and only
// then, every other wait answered by its first non-zero code, the players
// and the seed present exactly when the game had them (the players from
// the title's answer, the seed from the instructions' at the latest).
std::string record_fault(const Record& record);

} // namespace pc
