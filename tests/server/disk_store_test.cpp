// The disk's store as a hub uses it, on a folder of the test's own: an
// append only where the room ends, reading and opening a room, the lines
// one hub's store appends heard by another that follows the room, a room
// kept only as long as its last append asked, across a restart, and a log
// damaged while the server was stopped (a line changed, a stretch of zeros)
// or written before checksums. The folder is made in TMPDIR and removed
// after each test.
#include "server/disk_store.h"

#include <gtest/gtest.h>

#include "server/checksum.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace rooms {
namespace {

using Lines = Store::Lines;
using Journal = Store::Journal;
using Heard = std::tuple<std::string, std::size_t, std::string>;

// A room read whole, nothing damaged.
std::optional<Journal> kept(Lines lines) {
    return Journal{std::move(lines)};
}

Lines journal_of(std::size_t room);
std::optional<Journal> kept_whole(std::size_t room) {
    return kept(journal_of(room));
}

const std::string kRoom = "abcdefghijkmnpqrstuv";
const std::string kOther = "bcdefghijkmnpqrstuvw";
constexpr std::int64_t kDay = 86400;

// A hub's thread: its io_context, run until the answer to one call is in.
struct Hub {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
        boost::asio::make_work_guard(io);
    std::unique_ptr<DiskStore> store;
    std::vector<Heard> heard;

    explicit Hub(const std::shared_ptr<DiskLog>& log)
        : store(std::make_unique<DiskStore>(log, io)) {
        store->on_heard([this](const std::string& code, std::size_t index, std::string line) {
            heard.emplace_back(code, index, std::move(line));
        });
    }

    template <class Result, class Call>
    Result await(Call call) {
        std::optional<Result> out;
        call([&out](Result r) { out = std::move(r); });
        while (!out)
            if (io.run_one_for(std::chrono::seconds(60)) == 0)
                throw std::runtime_error("no answer");
        return *out;
    }
    Stored append(const std::string& code, std::size_t at, Lines lines, std::int64_t keep = kDay) {
        return await<Stored>([&](auto done) { store->append(code, at, lines, keep, done); });
    }
    std::optional<Journal> read(const std::string& code, std::size_t from = 0) {
        return await<std::optional<Journal>>([&](auto done) { store->read(code, from, done); });
    }
    std::optional<Journal> open(const std::string& code) {
        return await<std::optional<Journal>>([&](auto done) { store->open(code, done); });
    }
};

class DiskStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string name = (std::filesystem::temp_directory_path() / "quill-disk-store-XXXXXX");
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::shared_ptr<DiskLog> log() { return std::make_shared<DiskLog>(dir_, 8 << 20, kDay); }

    // The folder's one segment, as bytes.
    std::filesystem::path segment() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().extension() == ".log") return entry.path();
        throw std::runtime_error("no segment");
    }
    std::string bytes() const {
        std::ifstream in(segment(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& bytes, const std::string& name = "rooms-00000001.log") const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    std::filesystem::path dir_;
};

TEST_F(DiskStoreTest, AppendsOnlyWhereTheRoomEnds) {
    Hub hub(log());
    EXPECT_EQ(hub.append(kRoom, 1, {"header"}), Stored::behind); // no such room yet
    EXPECT_EQ(hub.append(kRoom, 0, {"header", "join"}), Stored::kept);
    EXPECT_EQ(hub.append(kRoom, 0, {"header"}), Stored::behind); // the code is taken
    EXPECT_EQ(hub.append(kRoom, 1, {"key"}), Stored::behind);
    EXPECT_EQ(hub.append(kRoom, 2, {"key 0 50"}), Stored::kept);
    EXPECT_EQ(hub.append(kRoom, 2, {"key 0 51"}), Stored::behind);
    EXPECT_EQ(hub.read(kRoom), (kept({"header", "join", "key 0 50"})));
    EXPECT_EQ(hub.read(kRoom, 2), (kept({"key 0 50"})));
    EXPECT_EQ(hub.read(kOther), std::nullopt);
}

TEST_F(DiskStoreTest, ARoomIsReadBackAfterARestartAndARemovedOneIsGone) {
    {
        Hub hub(log());
        ASSERT_EQ(hub.append(kRoom, 0, {"header", "join"}), Stored::kept);
        ASSERT_EQ(hub.append(kRoom, 2, {"key 0 50"}), Stored::kept);
        ASSERT_EQ(hub.append(kOther, 0, {"header"}), Stored::kept);
        hub.store->remove(kOther);
        EXPECT_EQ(hub.read(kOther), std::nullopt);
    }
    Hub hub(log());
    EXPECT_EQ(hub.open(kRoom), (kept({"header", "join", "key 0 50"})));
    EXPECT_EQ(hub.append(kRoom, 3, {"key 1 32"}), Stored::kept);
    EXPECT_EQ(hub.open(kOther), std::nullopt);
}

TEST_F(DiskStoreTest, AStoreThatFollowsARoomHearsWhatAnotherAppends) {
    const auto shared = log();
    Hub maker(shared), opener(shared), bystander(shared);
    ASSERT_EQ(maker.append(kRoom, 0, {"header", "join"}), Stored::kept);
    EXPECT_EQ(opener.open(kRoom), (kept({"header", "join"})));
    ASSERT_EQ(maker.append(kRoom, 2, {"key 0 50"}), Stored::kept);
    // What the log sends a store comes in order: once a read is in, so is
    // every line heard before it.
    EXPECT_TRUE(opener.read(kRoom));
    EXPECT_TRUE(bystander.read(kRoom));
    EXPECT_EQ(opener.heard, (std::vector<Heard>{{kRoom, 2, "key 0 50"}}));
    EXPECT_TRUE(maker.heard.empty()); // its own
    EXPECT_TRUE(bystander.heard.empty());

    opener.store->forget(kRoom);
    ASSERT_EQ(maker.append(kRoom, 3, {"key 1 32"}), Stored::kept);
    EXPECT_TRUE(opener.read(kRoom));
    EXPECT_EQ(opener.heard.size(), 1u);
}

// Waits until the room is gone, at most a minute.
bool gone(Hub& hub, const std::string& code) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (hub.read(code)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST_F(DiskStoreTest, KeepsARoomAsLongAsItsLastAppendAsked) {
    {
        Hub hub(log());
        ASSERT_EQ(hub.append(kRoom, 0, {"header"}, kDay), Stored::kept);
        ASSERT_EQ(hub.append(kRoom, 1, {"end"}, 1), Stored::kept); // the last one counts
        ASSERT_EQ(hub.append(kOther, 0, {"header"}, kDay), Stored::kept);
        EXPECT_TRUE(gone(hub, kRoom));
        EXPECT_EQ(hub.read(kOther), (kept({"header"})));
    }
    Hub hub(log());
    EXPECT_EQ(hub.read(kRoom), std::nullopt);
    EXPECT_EQ(hub.read(kOther), (kept({"header"})));
}

TEST_F(DiskStoreTest, AKeepThatPassesWhileStoppedRemovesTheRoomAtTheStart) {
    {
        Hub hub(log());
        ASSERT_EQ(hub.append(kRoom, 0, {"header"}, 1), Stored::kept);
        ASSERT_EQ(hub.append(kOther, 0, {"header"}, kDay), Stored::kept);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // the keep passes
    Hub hub(log());
    EXPECT_TRUE(gone(hub, kRoom));
    EXPECT_EQ(hub.read(kOther), (kept({"header"})));
}

// Rooms of a few lines each, their lines interleaved in one segment.
const std::vector<std::string> kRooms = {
    "abcdefghijkmnpqrstuv", "bcdefghijkmnpqrstuvw", "cdefghijkmnpqrstuvwx", "defghijkmnpqrstuvwxy",
    "efghijkmnpqrstuvwxyz", "fghijkmnpqrstuvwxyz2", "ghijkmnpqrstuvwxyz23", "hijkmnpqrstuvwxyz234",
};
constexpr std::size_t kLinesEach = 60;

Lines journal_of(std::size_t room) {
    Lines lines = {"quillmarsh-room 1 " + std::to_string(1700000000 + room) + " 1700000000"};
    for (std::size_t i = 1; i < kLinesEach; ++i)
        lines.push_back("key " + std::to_string(i - 1) + " " + std::to_string(32 + i % 64));
    return lines;
}

// The first `apart` rooms one after another, then the others' lines
// interleaved.
void fill(Hub& hub, std::size_t apart = 0) {
    for (std::size_t r = 0; r < apart; ++r)
        ASSERT_EQ(hub.append(kRooms[r], 0, journal_of(r)), Stored::kept);
    for (std::size_t i = 0; i < kLinesEach; ++i)
        for (std::size_t r = apart; r < kRooms.size(); ++r)
            ASSERT_EQ(hub.append(kRooms[r], i, {journal_of(r)[i]}), Stored::kept);
}

TEST_F(DiskStoreTest, ALineChangedInTheLogLeavesItsRoomReadUpToTheLineBefore) {
    {
        Hub hub(log());
        fill(hub);
    }
    // "key 9 42" as the log holds it, in the first room: its code, then its wait changed
    for (const auto& [from, to] : {std::pair{"key 9 42", "key 9 43"}, {"key 9 42", "key 8 42"}}) {
        std::string text = bytes();
        const std::string line = kRooms[0] + " 10 ";
        const std::size_t at = text.find(from, text.find(line));
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(from), to);
        const std::string kept = bytes();
        write(text, segment().filename());
        {
            Hub hub(log());
            const Lines whole = journal_of(0);
            EXPECT_EQ(hub.open(kRooms[0]),
                      (Journal{Lines(whole.begin(), whole.begin() + 10), true}))
                << to;
            EXPECT_EQ(hub.append(kRooms[0], kLinesEach, {"key 59 32"}), Stored::behind);
            EXPECT_EQ(hub.open(kRooms[1]), kept_whole(1));
        }
        write(kept, segment().filename());
    }
}

TEST_F(DiskStoreTest, AStretchOfZerosDamagesOnlyTheRoomsWithLinesInIt) {
    {
        Hub hub(log());
        fill(hub, kRooms.size() / 2);
    }
    std::string text = bytes();
    const std::size_t from = text.size() * 2 / 3, zeros = 4096;
    ASSERT_GT(text.size(), from + zeros + 4096);
    // Which room's lines the stretch touches, and the first of each.
    std::map<std::string, std::size_t> first_touched;
    for (std::size_t start = text.find('\n') + 1, nl;
         (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (nl < from || start >= from + zeros) continue;
        std::istringstream words(text.substr(start, nl - start));
        std::string code;
        std::size_t index = 0;
        words >> code >> index;
        first_touched.try_emplace(code, index);
    }
    ASSERT_FALSE(first_touched.empty());
    ASSERT_LT(first_touched.size(), kRooms.size()); // some rooms are untouched
    text.replace(from, zeros, std::string(zeros, '\0'));
    write(text, segment().filename());
    Hub hub(log());
    for (std::size_t r = 0; r < kRooms.size(); ++r) {
        const auto touched = first_touched.find(kRooms[r]);
        const Lines whole = journal_of(r);
        if (touched == first_touched.end()) {
            EXPECT_EQ(hub.open(kRooms[r]), kept_whole(r)) << kRooms[r];
            EXPECT_EQ(hub.append(kRooms[r], kLinesEach, {"key 59 32"}), Stored::kept);
        } else {
            EXPECT_EQ(hub.open(kRooms[r]),
                      (Journal{Lines(whole.begin(), whole.begin() + touched->second), true}))
                << kRooms[r];
        }
    }
}

TEST_F(DiskStoreTest, ALogWrittenBeforeChecksumsIsRead) {
    // As a server before checksums wrote it: no first line, a line without
    // its keep, then lines with it. Written now: a keep long past would let
    // the log's writer remove the room at any moment.
    const std::string t = std::to_string(std::time(nullptr));
    write(kRoom + " 0 " + t + " quillmarsh-room 1 1700000000 1700000000\n" + kRoom + " 1 " + t +
          " join " + std::string(64, 'a') + " 1\n" + kRoom + " 2 " + t + "+86400 key 0 50\n");
    const Lines lines = {"quillmarsh-room 1 1700000000 1700000000",
                         "join " + std::string(64, 'a') + " 1", "key 0 50"};
    {
        Hub hub(log());
        EXPECT_EQ(hub.open(kRoom), kept(lines));
        EXPECT_EQ(hub.append(kRoom, 3, {"key 1 32"}), Stored::kept);
    }
    Hub hub(log());
    Lines more = lines;
    more.push_back("key 1 32");
    EXPECT_EQ(hub.open(kRoom), kept(more));
}

TEST_F(DiskStoreTest, OfTwoCopiesOfALineTheLaterCounts) {
    // A line a failed write left behind, and the one kept in its place later
    // (written now, as above).
    const std::string t = std::to_string(std::time(nullptr));
    const auto record = [&t](const std::string& text, int index) {
        return with_checksum(kRoom + " " + std::to_string(index) + " " + t + "+86400 " + text) +
               "\n";
    };
    write("quillmarsh-log 2\n" + record("quillmarsh-room 1 1 1", 0) + record("key 0 50", 1) +
          record("key 0 51", 1));
    Hub hub(log());
    EXPECT_EQ(hub.open(kRoom), kept({"quillmarsh-room 1 1 1", "key 0 51"}));
}

} // namespace
} // namespace rooms
