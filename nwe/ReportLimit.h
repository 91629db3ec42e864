// The engine's reports of refused datagrams, held to one line a second of
// each kind: a flood of junk datagrams would otherwise print a line each.
// The application's own line about a sender it turns away goes the same way
// (`kRefused`).
// The lines held back are counted; the next line of the kind that goes says
// how many, and a count nobody said within a second is said on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class NWEReportLimit {
public:
    enum EKind {
        kCrc,         // a sequenced datagram's CRC check failed
        kUnsafeCrc,   // an unsequenced one's
        kLostInVoid,  // a message of a type nobody registered
        kIgnored,     // any other refused datagram
        kNonhomed,    // a datagram of a stranger on a socket that takes none
        kFrameDrop,   // a framed message after its frame, or past its count
        kLossHint,    // a packet resent for a peer's loss hint
        kRawDropped,  // a message to a sender without a link that had no room to wait
        kRefused,     // a sender the application turned away (its own line)
        kKinds
    };
    // Whether a line of the kind goes at `now` (seconds on any steady
    // clock); `text` names the kind when its count is said on its own.
    // held: the lines of the kind held back since the last one went.
    bool Take(EKind kind, double now, const char* text, uint32_t* held);
    // The counts of lines held back more than a second ago, each handed to
    // `say` with the kind's text, and forgotten.
    void SayHeld(double now, const std::function<void(const char* text, uint32_t held)>& say);

private:
    struct SKind {
        double last = -1.0e300;  // when its last line went
        uint32_t held = 0;
        const char* text = "";
    };
    std::mutex m_lock;
    SKind m_kinds[kKinds];
};
