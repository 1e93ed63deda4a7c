// The record's text and link forms: what they read back, and every way a
// record is refused (damaged, cut short, foreign, newer), each with the
// message that says which.
#include "replay/record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "replay/golden.h"

namespace replay {
namespace {

using quill::KeyWait;
using ::testing::HasSubstr;

// A game of two that read a junk key at the title, a two-code key on a
// roll, and stands at player 2's move.
Record sample() {
    Record r;
    r.seed = 1734703200;
    r.players = 2;
    r.waits = {{KeyWait::title, 0, {'a', '2'}}, {KeyWait::instructions, 0, {0, 72}},
               {KeyWait::roll, 1, {32}},        {KeyWait::move, 1, {0, 13}},
               {KeyWait::roll, 2, {0, 0, 'x'}}, {KeyWait::move, 2, {}}};
    for (std::size_t i = 0; i < r.screen.size(); ++i)
        r.screen[i] = static_cast<std::uint8_t>(i * 7);
    return r;
}

const std::string kSampleText =
    "quillmarsh record 1\n"
    "seed 1734703200\n"
    "players 2\n"
    "wait title 0 97 50\n"
    "wait instructions 0 0 72\n"
    "wait roll 1 32\n"
    "wait move 1 0 13\n"
    "wait roll 2 0 0 120\n"
    "wait move 2\n"
    "screen 00070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9\n"
    "end\n";

TEST(RecordText, WritesEachItemOnItsLine) {
    EXPECT_EQ(record_text(sample()), kSampleText);
}

TEST(RecordText, ReadsBackWhatItWrote) {
    const ParsedRecord p = parse_record(kSampleText);
    ASSERT_TRUE(p.record) << p.message;
    EXPECT_EQ(*p.record, sample());
    EXPECT_EQ(p.refusal, Refusal::none);
}

TEST(RecordText, ATitleStillWaitingHasNoPlayersAndNoSeed) {
    Record r;
    r.waits = {{KeyWait::title, 0, {'x', 0, 59}}};
    const std::string text = record_text(r);
    EXPECT_THAT(text, HasSubstr("seed none\nplayers none\nwait title 0 120 0 59\n"));
    const ParsedRecord p = parse_record(text);
    ASSERT_TRUE(p.record) << p.message;
    EXPECT_EQ(*p.record, r);
}

// Every prefix of a record is refused as cut short: never read as another game.
TEST(RecordText, EveryPrefixIsCutShort) {
    for (std::size_t n = 0; n < kSampleText.size(); ++n) {
        const ParsedRecord p = parse_record(kSampleText.substr(0, n));
        ASSERT_FALSE(p.record) << n;
        EXPECT_EQ(p.refusal, Refusal::truncated) << n << ": " << p.message;
        EXPECT_THAT(p.message, HasSubstr("cut short"));
    }
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

struct Damage {
    const char* what;
    std::string text;
    const char* message;
};

TEST(RecordText, RefusesWhatTheGameCannotHaveWritten) {
    const std::string t = kSampleText;
    const Damage cases[] = {
        {"a seed with a sign", replaced(t, "seed 1734703200", "seed +1734703200"),
         "line 2 is not the seed"},
        {"a leading zero", replaced(t, "wait roll 1 32", "wait roll 1 032"),
         "line 6 is not a key wait"},
        {"a code over 255", replaced(t, "wait roll 1 32", "wait roll 1 256"),
         "line 6 is not a key wait"},
        {"two spaces", replaced(t, "wait roll 1 32", "wait roll 1  32"),
         "line 6 is not a key wait"},
        {"a carriage return", replaced(t, "wait roll 1 32\n", "wait roll 1 32\r\n"), "line 6"},
        {"an unknown kind", replaced(t, "wait roll 1", "wait jump 1"), "line 6 is not a key wait"},
        {"a short digest", replaced(t, "screen 00", "screen "),
         "neither a key wait nor the screen"},
        {"upper-case hex", replaced(t, "0e15", "0E15"), "neither a key wait nor the screen"},
        {"lines after the end", t + "wait roll 1 32\n", "line 12 follows the end"},
        {"no version", replaced(t, "record 1", "record x"), "names no version"},
        {"version 0", replaced(t, "record 1", "record 0"), "names no version"},
        {"players 5", replaced(t, "players 2", "players 5"), "not 2, 3 or 4"},
        {"the wrong player count", replaced(t, "players 2", "players 3"), "not the title's answer"},
        {"a title answered twice", replaced(t, "97 50", "50 50"), "after the title was answered"},
        {"a key after the answer", replaced(t, "wait roll 1 32", "wait roll 1 32 32"),
         "wait 2: a key read after"},
        {"a wait left unanswered", replaced(t, "wait roll 1 32", "wait roll 1 0"),
         "wait 2: a wait left without"},
        {"a player not playing", replaced(t, "wait roll 2", "wait roll 3"),
         "wait 4 is not a wait of the board"},
        {"the title on the board", replaced(t, "wait roll 2", "wait title 2"),
         "wait 4 is not a wait of the board"},
        {"no instructions", replaced(t, "wait instructions 0", "wait roll 1"),
         "instructions do not follow"},
        {"no seed on the board", replaced(t, "seed 1734703200", "seed none"),
         "no seed for the board"},
    };
    for (const Damage& d : cases) {
        const ParsedRecord p = parse_record(d.text);
        EXPECT_FALSE(p.record) << d.what;
        EXPECT_EQ(p.refusal, Refusal::bad) << d.what << ": " << p.message;
        EXPECT_THAT(p.message, HasSubstr(d.message)) << d.what;
        EXPECT_THAT(p.message, HasSubstr("damaged")) << d.what;
    }
}

TEST(RecordText, TellsAForeignFileAndANewerRecord) {
    const std::string golden = read_file(QUILL_SOURCE_DIR "/tests/game/golden/w0_p2.txt");
    ASSERT_FALSE(golden.empty());
    for (const std::string& text :
         {golden, std::string("\x89PNG\r\n"), std::string("Quillmarsh record 1\n")}) {
        const ParsedRecord p = parse_record(text);
        EXPECT_EQ(p.refusal, Refusal::foreign) << text.substr(0, 20);
        EXPECT_EQ(p.message, "This is not a Quillmarsh Race record.");
    }
    const ParsedRecord p =
        parse_record(replaced(kSampleText, "record 1", "record 2") + "anything new\n");
    EXPECT_EQ(p.refusal, Refusal::newer);
    EXPECT_THAT(p.message,
                HasSubstr("newer Quillmarsh Race (record version 2); this one reads version 1"));
}

TEST(RecordLink, ReadsBackWhatItWroteInUrlSafeCharacters) {
    const std::string link = record_link(sample());
    EXPECT_EQ(
        link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    const ParsedRecord p = parse_record_link(link);
    ASSERT_TRUE(p.record) << p.message;
    EXPECT_EQ(*p.record, sample());
}

// A turn of one key is two bytes: a 300-key game fits a link of under 900
// characters.
// The fuzzer's seed link was packed by hand from the layout record_link
// documents.
TEST(RecordLink, ReadsALinkPackedByTheDocumentedLayout) {
    const ParsedRecord p =
        parse_record_link(read_file(QUILL_SOURCE_DIR "/tests/fuzz/corpus/record/game_link"));
    ASSERT_TRUE(p.record) << p.message;
    EXPECT_EQ(*p.record, sample());
}

TEST(RecordLink, IsCompact) {
    Record r = sample();
    r.waits.back().codes = {32};
    for (int k = 0; k < 294; ++k)
        r.waits.push_back({k % 2 ? KeyWait::roll : KeyWait::move, k % 2 + 1, {32}});
    ASSERT_EQ(record_fault(r), "");
    EXPECT_LT(record_link(r).size(), 900u);
    EXPECT_EQ(*parse_record_link(record_link(r)).record, r);
}

TEST(RecordLink, EveryPrefixIsCutShort) {
    const std::string link = record_link(sample());
    for (std::size_t n = 0; n < link.size(); ++n) {
        const ParsedRecord p = parse_record_link(link.substr(0, n));
        ASSERT_FALSE(p.record) << n;
        EXPECT_EQ(p.refusal, Refusal::truncated) << n << ": " << p.message;
    }
}

TEST(RecordLink, RefusesForeignNewerAndDamagedLinks) {
    const std::string link = record_link(sample());
    EXPECT_EQ(parse_record_link("aGVsbG8gd29ybGQ").refusal, Refusal::foreign); // "hello world"
    EXPECT_EQ(parse_record_link("cW0C").refusal, Refusal::newer);              // "qm" 2
    EXPECT_EQ(parse_record_link(link + "AA").refusal, Refusal::bad); // bytes after the end
    EXPECT_EQ(parse_record_link(link.substr(0, 10) + "*" + link.substr(11)).refusal, Refusal::bad);
    // A title alone: "qm", 1, no seed, no players, one wait, whose kind is
    // the top bits of byte 6, character 8; "_" makes it kind 15.
    Record title;
    title.waits = {{KeyWait::title, 0, {'a'}}};
    std::string other_kind = record_link(title);
    ASSERT_TRUE(parse_record_link(other_kind).record);
    other_kind[8] = '_';
    EXPECT_EQ(parse_record_link(other_kind).refusal, Refusal::bad);
}

// The digest is SHA-256 itself: the same as OpenSSL's for every length
// around the block and padding boundaries, and for a screen.
TEST(Sha256, MatchesOpenSsl) {
    std::vector<std::uint8_t> bytes(640 * 480);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    for (std::size_t n : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 640 * 480}) {
        unsigned char want[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(bytes.data(), n, want, &size, EVP_sha256(), nullptr);
        const Sha256 got = sha256(bytes.data(), n);
        ASSERT_EQ(size, 32u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want)) << n;
    }
    EXPECT_EQ(hex(sha256(nullptr, 0)),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
} // namespace replay
