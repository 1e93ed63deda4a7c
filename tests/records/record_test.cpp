// The record's text and link forms: what they read back, and every way a
// record is refused (damaged, cut short, foreign, newer), each with the
// message that says which.
#include "platform/record/record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <utility>
#include <vector>

#include "replay/golden.h"

namespace pc {
namespace {

using quill::KeyWait;
using replay::read_file;
using ::testing::Eq;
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

// A title still waiting for its answer: no seed, no players yet.
Record title_alone(std::vector<std::uint8_t> codes) {
    Record r;
    r.waits = {{KeyWait::title, 0, std::move(codes)}};
    return r;
}

// A 300-key game: each turn a roll and a move of one code each.
Record long_game() {
    Record r = sample();
    r.waits.back().codes = {32};
    for (int k = 0; k < 294; ++k)
        r.waits.push_back({k % 2 ? KeyWait::roll : KeyWait::move, k % 2 + 1, {32}});
    return r;
}

TEST(RecordText, ATitleStillWaitingHasNoPlayersAndNoSeed) {
    EXPECT_THAT(record_text(title_alone({'x', 0, 59})),
                HasSubstr("seed none\nplayers none\nwait title 0 120 0 59\n"));
}

// The two forms of a record: the text kept in journals and files, and the
// link a shared game's address carries.
struct Form {
    const char* name;
    std::string (*write)(const Record&);
    ParsedRecord (*parse)(std::string_view);
};

const Form kForms[] = {{"text", record_text, parse_record},
                       {"link", record_link, parse_record_link}};

TEST(RecordForms, ReadBackWhatTheyWrote) {
    const std::pair<const char*, Record> records[] = {
        {"a game at a move", sample()},
        {"a title still waiting", title_alone({'x', 0, 59})},
        {"a 300-key game", long_game()}};
    for (const Form& form : kForms) {
        for (const auto& [what, record] : records) {
            const ParsedRecord p = form.parse(form.write(record));
            ASSERT_TRUE(p.record) << form.name << ", " << what << ": " << p.message;
            EXPECT_EQ(*p.record, record) << form.name << ", " << what;
            EXPECT_EQ(p.refusal, Refusal::none) << form.name << ", " << what;
        }
    }
}

// Every prefix of a record is refused as cut short: never read as another game.
TEST(RecordForms, EveryPrefixIsCutShort) {
    for (const Form& form : kForms) {
        const std::string whole = form.write(sample());
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const ParsedRecord p = form.parse(whole.substr(0, n));
            ASSERT_FALSE(p.record) << form.name << " " << n;
            EXPECT_EQ(p.refusal, Refusal::truncated) << form.name << " " << n << ": " << p.message;
            EXPECT_THAT(p.message, HasSubstr("cut short")) << form.name << " " << n;
        }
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

// A link is in the characters an address keeps as they are, and a turn of
// one key is two bytes: a 300-key game fits a link of under 900 characters.
TEST(RecordLink, IsInUrlSafeCharactersAndCompact) {
    for (const Record& r : {sample(), long_game()}) {
        EXPECT_EQ(record_link(r).find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    ASSERT_EQ(record_fault(long_game()), "");
    EXPECT_LT(record_link(long_game()).size(), 900u);
}

// The fuzzer's seed link was packed by hand from the layout record_link
// documents.
TEST(RecordLink, ReadsALinkPackedByTheDocumentedLayout) {
    const ParsedRecord p =
        parse_record_link(read_file(QUILL_SOURCE_DIR "/tests/fuzz/corpus/record/game_link"));
    ASSERT_TRUE(p.record) << p.message;
    EXPECT_EQ(*p.record, sample());
}

struct Refused {
    const char* what;
    ParsedRecord (*parse)(std::string_view);
    std::string input;
    Refusal refusal;
    ::testing::Matcher<const std::string&> message;
};

TEST(RecordForms, TellAForeignFileANewerRecordAndADamagedLink) {
    const std::string golden = read_file(QUILL_SOURCE_DIR "/tests/game/golden/w0_p2.txt");
    ASSERT_FALSE(golden.empty());
    const std::string link = record_link(sample());
    // A title alone: "qm", 1, no seed, no players, one wait, whose kind is
    // the top bits of byte 6, character 8; "_" makes it kind 15.
    std::string other_kind = record_link(title_alone({'a'}));
    ASSERT_TRUE(parse_record_link(other_kind).record);
    other_kind[8] = '_';
    const auto foreign = Eq("This is not a Quillmarsh Race record.");
    const auto newer =
        HasSubstr("newer Quillmarsh Race (record version 2); this one reads version 1");
    const Refused cases[] = {
        {"a golden game's fixture", parse_record, golden, Refusal::foreign, foreign},
        {"a PNG", parse_record, "\x89PNG\r\n", Refusal::foreign, foreign},
        {"another word's case", parse_record, "Quillmarsh record 1\n", Refusal::foreign, foreign},
        {"a newer text", parse_record,
         replaced(kSampleText, "record 1", "record 2") + "anything new\n", Refusal::newer, newer},
        {"a link to \"hello world\"", parse_record_link, "aGVsbG8gd29ybGQ", Refusal::foreign,
         foreign},
        {"a newer link (\"qm\" 2)", parse_record_link, "cW0C", Refusal::newer, newer},
        {"bytes after a link's end", parse_record_link, link + "AA", Refusal::bad,
         HasSubstr("damaged")},
        {"a character no link has", parse_record_link, link.substr(0, 10) + "*" + link.substr(11),
         Refusal::bad, HasSubstr("damaged")},
        {"a link's unknown kind", parse_record_link, other_kind, Refusal::bad,
         HasSubstr("damaged")},
    };
    for (const Refused& c : cases) {
        const ParsedRecord p = c.parse(c.input);
        EXPECT_FALSE(p.record) << c.what;
        EXPECT_EQ(p.refusal, c.refusal) << c.what << ": " << p.message;
        EXPECT_THAT(p.message, c.message) << c.what;
    }
}

// A record handed over after a conversion on its way (CR LF line ends)
// reads as it was written; one with both kinds of line end does not, nor
// does a journal, which is only ever written with line feeds alone.
TEST(SharedRecord, ReadsATextWithCrLfLineEnds) {
    std::string crlf;
    for (const char c : kSampleText)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const ParsedRecord p = parse_shared_record(crlf);
    ASSERT_TRUE(p.record) << p.message;
    EXPECT_EQ(*p.record, sample());
    const ParsedRecord mixed =
        parse_shared_record(replaced(crlf, "wait roll 1 32\r\n", "wait roll 1 32\n"));
    EXPECT_EQ(mixed.refusal, Refusal::bad);
    EXPECT_THAT(mixed.message, HasSubstr("line 6 ends in a line feed alone"));
    EXPECT_EQ(parse_shared_record(crlf.substr(0, crlf.size() - 1)).refusal, Refusal::truncated);
    EXPECT_THAT(parse_record(crlf).message, HasSubstr("line 1 names no version"));
}

// A shared link as a person passes one on, with what copying an address
// from a mail, a chat or a page brings around it.
TEST(SharedRecord, ReadsALinkWithWhatCopyingBringsAroundIt) {
    const std::string link = record_link(sample());
    const std::string address = "https://quillmarsh.example/play/#replay=" + link;
    const std::pair<const char*, std::string> cases[] = {
        {"the link alone", link},
        {"a line feed", link + "\n"},
        {"CR LF", link + "\r\n"},
        {"a trailing tab", link + "\t"},
        {"blanks around", "  " + link + " \n"},
        {"a full stop", link + "."},
        {"the address", address},
        {"the address, CR LF", address + "\r\n"},
        {"angle brackets", "<" + address + ">\n"},
        {"angle brackets around the link", "<" + link + ">"},
        {"a full stop after the address", address + ".\n"},
        {"text after it", address + " - my best game!\n"},
        {"text before and after it", "Watch this: " + address + "&ref=mail and tell me\n"},
        {"another fragment after it", address + "#foo"},
    };
    for (const auto& [what, text] : cases) {
        const ParsedRecord p = parse_shared_record(text);
        ASSERT_TRUE(p.record) << what << ": " << p.message;
        EXPECT_EQ(*p.record, sample()) << what;
    }
    const std::pair<const char*, std::string> refused[] = {
        {"blanks", " \r\n"},
        {"text", "hello, world\n"},
        {"an address with no record", "https://quillmarsh.example/play/\n"},
    };
    for (const auto& [what, text] : refused) {
        const ParsedRecord p = parse_shared_record(text);
        EXPECT_EQ(p.refusal, Refusal::foreign) << what << ": " << p.message;
    }
    // A link damaged inside stays damaged, whatever is around it.
    const ParsedRecord cut = parse_shared_record(address.substr(0, address.size() - 5) + ".\n");
    EXPECT_EQ(cut.refusal, Refusal::truncated) << cut.message;
}

// A record is never longer than the longest game's by far: a text or a link
// past the limit is refused before it is read, however well formed.
TEST(RecordForms, RefuseWhatIsLongerThanAnyGamesRecord) {
    Record huge = title_alone({});
    huge.waits[0].codes.assign(kMaxRecordBytes * 3 / 4 + 3,
                               'x'); // a link of 4 characters for 3 codes
    for (const Form& form : kForms) {
        const std::string written = form.write(huge);
        ASSERT_GT(written.size(), kMaxRecordBytes) << form.name;
        const ParsedRecord p = form.parse(written);
        EXPECT_EQ(p.refusal, Refusal::bad) << form.name;
        EXPECT_THAT(p.message, HasSubstr("longer than any game's record")) << form.name;
    }
    EXPECT_THAT(parse_shared_record(std::string(kMaxRecordBytes + 1, ' ')).message,
                HasSubstr("longer than any game's record"));
}

// The journal keeps a game between two key waits too: the title answered
// before the instructions are read (the players counted), the instructions
// answered before the first roll (the dice seeded or not yet).
TEST(RecordRules, AcceptTheGameBetweenTwoKeyWaits) {
    Record title = title_alone({'x', '3'});
    title.players = 3;
    Record instructions = title;
    instructions.waits.push_back({KeyWait::instructions, 0, {' '}});
    Record seeded = instructions;
    seeded.seed = 1734703200;
    for (const Record& r : {title, instructions, seeded})
        EXPECT_EQ(record_fault(r), "") << record_text(r);
    Record uncounted = title;
    uncounted.players = 0;
    EXPECT_THAT(record_fault(uncounted), HasSubstr("not the title's answer"));
    Record early = seeded;
    early.waits.back().codes = {};
    EXPECT_THAT(record_fault(early), HasSubstr("a seed before the board"));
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
} // namespace pc
