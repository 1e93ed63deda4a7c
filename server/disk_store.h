// One hub's store on the disk: its rooms in the folder's log
// (server/disk_log.h), which every hub of the process shares, and its
// completions on the hub's thread. A room belongs to one hub, so no other
// store appends to the rooms this one follows; were one to, this one would
// hear its lines, as a server hears another's through Redis.
#pragma once

#include <boost/asio/io_context.hpp>

#include <memory>

#include "server/disk_log.h"
#include "server/store.h"

namespace rooms {

class DiskStore : public Store {
  public:
    DiskStore(std::shared_ptr<DiskLog> log, boost::asio::io_context& io);
    ~DiskStore() override;

    void append(const std::string& code, std::size_t at, Lines lines, std::int64_t keep_seconds,
                std::function<void(Stored)> done) override;
    void read(const std::string& code, std::size_t from,
              std::function<void(std::optional<Journal>)> done) override;
    void open(const std::string& code, std::function<void(std::optional<Journal>)> done) override;
    void follow(const std::string& code) override;
    void forget(const std::string& code) override;
    void remove(const std::string& code) override;

  private:
    std::shared_ptr<DiskLog> log_;
    DiskLog::Inbox inbox_ = std::make_shared<DiskInbox>();
    std::set<std::string> following_;
};

} // namespace rooms
