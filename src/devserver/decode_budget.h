// How many Lua values a received payload would decode into, counted before decoding it.
//
// A payload's bytes do not bound what it decodes into: a list of empty structures costs two
// bytes for up to 32767 tables, and lists of such lists multiply. So the server counts first:
// every table (the message's own, each list, each structure) and every leaf value is one value,
// walked over the payload by the same layout and widths the decoder uses (net/protocol_reader.h),
// and the count stops as soon as it passes the budget. Where the payload ends early, a list count
// is negative or structures nest too deeply, counting stops with what it has; the decoder then
// reports the fault itself.
//
// Thread-safety: stateless; the layouts must not change meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/protocol.h"

namespace kingdoms {

class ProtocolMgr;

// Values one payload may decode into: kValuesPerPayloadByte per payload byte, at least
// kMinDecodeBudget (small messages with a few empty structures).
inline constexpr std::size_t kValuesPerPayloadByte = 8;
inline constexpr std::size_t kMinDecodeBudget = 256;
std::size_t DecodeBudgetFor(std::size_t payloadSize);

// True when the fields of `layout`, read from `payload` at `offset` (after the identifier),
// decode into at most `budget` values, the message table included.
bool DecodesWithinBudget(const ProtocolMgr& mgr, const Protocol& layout, std::span<const std::uint8_t> payload,
                         std::size_t offset, std::size_t budget);

}  // namespace kingdoms
