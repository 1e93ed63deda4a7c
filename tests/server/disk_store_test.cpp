// The disk's store as a hub uses it, on a folder of the test's own: an
// append only where the room ends, reading and opening a room, the lines
// one hub's store appends heard by another that follows the room, and a
// room kept only as long as its last append asked, across a restart. The
// folder is made in TMPDIR and removed after each test.
#include "server/disk_store.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

} // namespace
} // namespace rooms
