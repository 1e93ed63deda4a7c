// How many connections the server holds, from each address and in all. A
// connection past either limit is refused as it is accepted, so that no one
// address, nor a crowd of them, takes the descriptors that the rooms already
// playing need. The network threads share one count.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace rooms {

struct ConnectionLimits {
    std::size_t total = 0; // 0 until main sets it from the open-files limit
    std::size_t per_address = 256;
};

class Admission {
  public:
    // One connection held: its place is given back when the ticket goes.
    class Ticket {
      public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();
        explicit operator bool() const { return admission_ != nullptr; }

      private:
        friend class Admission;
        Ticket(Admission* admission, std::string key);
        void give_back();
        Admission* admission_ = nullptr;
        std::string key_;
    };

    enum class Refusal { none, address, total };

    explicit Admission(ConnectionLimits limits) : limits_(limits) {}
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    // A ticket for a connection from `from`, or an empty one and why not.
    Ticket admit(const boost::asio::ip::address& from, Refusal& why);
    std::size_t held() const;
    const ConnectionLimits& limits() const { return limits_; }

  private:
    void release(const std::string& key);

    const ConnectionLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> by_address_;
    std::size_t total_ = 0;
};

// The key an address is counted under: an IPv4 address (also when written as
// IPv6) alone, an IPv6 address by its /64, the block one home or host is given.
std::string address_key(const boost::asio::ip::address& address);

} // namespace rooms
