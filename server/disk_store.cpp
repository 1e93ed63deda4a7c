#include "server/disk_store.h"

namespace rooms {

DiskStore::DiskStore(std::shared_ptr<DiskLog> log, boost::asio::io_context& io)
    : log_(std::move(log)) {
    inbox_->io = &io;
    inbox_->heard = [this](const std::string& code, std::size_t index, std::string line) {
        if (heard_ && following_.count(code)) heard_(code, index, std::move(line));
    };
}

// Nothing more is posted to the hub's thread, which may be gone.
DiskStore::~DiskStore() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->io = nullptr;
    }
    for (const std::string& code : following_)
        log_->forget(inbox_, code);
}

void DiskStore::append(const std::string& code, std::size_t at, Lines lines,
                       std::int64_t keep_seconds, std::function<void(Stored)> done) {
    log_->append(inbox_, code, at, std::move(lines), keep_seconds, std::move(done));
}

void DiskStore::read(const std::string& code, std::size_t from,
                     std::function<void(std::optional<Journal>)> done) {
    log_->read(inbox_, code, from, std::move(done));
}

// Followed first: a line appended meanwhile is both read and heard, and the
// hub skips what it has.
void DiskStore::open(const std::string& code, std::function<void(std::optional<Journal>)> done) {
    follow(code);
    read(code, 0, std::move(done));
}

void DiskStore::follow(const std::string& code) {
    if (following_.insert(code).second) log_->follow(inbox_, code);
}

void DiskStore::forget(const std::string& code) {
    if (following_.erase(code)) log_->forget(inbox_, code);
}

void DiskStore::remove(const std::string& code) {
    forget(code);
    log_->remove(code);
}

} // namespace rooms
