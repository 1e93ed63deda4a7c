#include "server/admission.h"

#include <utility>

namespace rooms {

std::string address_key(const boost::asio::ip::address& address) {
    if (address.is_v6()) {
        const auto v6 = address.to_v6();
        if (!v6.is_v4_mapped()) {
            const auto bytes = v6.to_bytes();
            return "6:" + std::string(reinterpret_cast<const char*>(bytes.data()), 8);
        }
        const auto v4 = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6);
        return "4:" + v4.to_string();
    }
    return "4:" + address.to_v4().to_string();
}

Admission::Ticket::Ticket(Admission* admission, std::string key)
    : admission_(admission), key_(std::move(key)) {}

Admission::Ticket::Ticket(Ticket&& other) noexcept
    : admission_(std::exchange(other.admission_, nullptr)), key_(std::move(other.key_)) {}

Admission::Ticket& Admission::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        give_back();
        admission_ = std::exchange(other.admission_, nullptr);
        key_ = std::move(other.key_);
    }
    return *this;
}

Admission::Ticket::~Ticket() {
    give_back();
}

void Admission::Ticket::give_back() {
    if (admission_) admission_->release(key_);
    admission_ = nullptr;
}

Admission::Ticket Admission::admit(const boost::asio::ip::address& from, Refusal& why) {
    std::string key = address_key(from);
    const std::lock_guard lock(mutex_);
    if (total_ >= limits_.total) {
        why = Refusal::total;
        return {};
    }
    std::size_t& mine = by_address_[key];
    if (mine >= limits_.per_address) {
        why = Refusal::address;
        return {};
    }
    ++mine;
    ++total_;
    why = Refusal::none;
    return Ticket(this, std::move(key));
}

void Admission::release(const std::string& key) {
    const std::lock_guard lock(mutex_);
    --total_;
    const auto it = by_address_.find(key);
    if (--it->second == 0) by_address_.erase(it);
}

std::size_t Admission::held() const {
    const std::lock_guard lock(mutex_);
    return total_;
}

} // namespace rooms
