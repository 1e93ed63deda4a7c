// The test readings, from the services' own state.
#include "platform/testing.h"

#include "platform/services/internal.h"

namespace pc::testing {

std::size_t type_ahead_capacity() {
    return services::kTypeAheadCapacity;
}
int keys_waiting() {
    return services::keys_waiting();
}
std::uint32_t speaker_divisor() {
    return services::speaker_divisor();
}
std::string status_line_text() {
    return services::status_line_text();
}

} // namespace pc::testing
