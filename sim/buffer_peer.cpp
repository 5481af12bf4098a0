// SPDX-License-Identifier: Apache-2.0
// BufferPeer: a serial peer whose bytes the test queues and reads by hand.
#include "sim/device_peers.h"

namespace quorvane::sim {

uint32_t BufferPeer::Receive(const uint8_t* data, uint32_t length) {
    if (!drains) return 0;
    fromHost.insert(fromHost.end(), data, data + length);
    return length;
}

uint32_t BufferPeer::Send(uint8_t* out, uint32_t length) {
    uint32_t n = 0;
    for (; n < length && !toHost.empty(); ++n) {
        out[n] = toHost.front();
        toHost.pop_front();
    }
    return n;
}

void BufferPeer::Purge() {
    toHost.clear();
    ++purges;
}

}  // namespace quorvane::sim
