/*
 * Turns a received datagram into its header and message parts, and reports the ones refused.
 * NWE_ReadDatagram checks the packet header first, then parses the messages that follow it. Each
 * message id is looked up in the system registry if it is below NWE_SYSTEM_TYPES, otherwise in the
 * application registry. Short-header system messages must then have their fixed payload size and,
 * for frame info, a frame number in range. NWE_ReportRefused counts every refused datagram and
 * hands most of them to the engine's once-a-second report limiter.
 */
#include "nwe/Datagram.h"

#include <string>

#include "nwe/Engine.h"
#include "nwe/MessageTypes.h"

namespace {

// The two registries the parser reaches through its void context pointer.
struct SRegistries {
    NWEMessageTypes* system;
    NWEMessageTypes* application;
};

// Kind callback for NWE_ParseMessages: with no application registry, every id at or above
// NWE_SYSTEM_TYPES gets -1.
int KindOf(uint16_t id, void* context) {
    SRegistries* r = static_cast<SRegistries*>(context);
    if (id < NWE_SYSTEM_TYPES) return r->system->Kind(id);
    return r->application ? r->application->Kind(id) : -1;
}

// Payload sizes of the system messages: a keep-alive carries nothing, the
// others one 32-bit value (or two 16-bit ones).
uint32_t SystemPayloadSize(uint16_t id) {
    return id == NS_NOTIFYTYPE_KEEP_ALIVE ? 0 : 4;
}

// Header errors map one to one; a value no case names falls through to TooShort.
EDatagramError FromHeader(EHeaderError e) {
    switch (e) {
        case EHeaderError::None:
            return EDatagramError::None;
        case EHeaderError::TooShort:
            return EDatagramError::TooShort;
        case EHeaderError::NoCrc:
            return EDatagramError::NoCrc;
        case EHeaderError::BadCrc:
            return EDatagramError::BadCrc;
        case EHeaderError::TooManyMessages:
            return EDatagramError::TooManyMessages;
    }
    return EDatagramError::TooShort;
}

// Parse errors map the same way; an unnamed value ends as Truncated.
EDatagramError FromParse(EParseError e) {
    switch (e) {
        case EParseError::None:
            return EDatagramError::None;
        case EParseError::Truncated:
            return EDatagramError::Truncated;
        case EParseError::UnknownId:
            return EDatagramError::UnknownId;
        case EParseError::BadFrame:
            return EDatagramError::BadFrame;
        case EParseError::BadSize:
            return EDatagramError::BadSize;
        case EParseError::LeftOver:
            return EDatagramError::LeftOver;
        case EParseError::TooManyMessages:
            return EDatagramError::TooManyMessages;
    }
    return EDatagramError::Truncated;
}

const char* ErrorText(EDatagramError e) {
    switch (e) {
        case EDatagramError::TooShort:
            return "shorter than its header";
        case EDatagramError::NoCrc:
            return "no CRC";
        case EDatagramError::BadCrc:
            return "CRC check failed";
        case EDatagramError::TooManyMessages:
            return "too many messages";
        case EDatagramError::Truncated:
            return "message runs past the datagram";
        case EDatagramError::UnknownId:
            return "unknown message id";
        case EDatagramError::BadFrame:
            return "frame number out of range";
        case EDatagramError::BadSize:
            return "part does not fit its message";
        case EDatagramError::LeftOver:
            return "bytes left over";
        case EDatagramError::SystemSize:
            return "system message of the wrong size";
        case EDatagramError::None:
            break;
    }
    // None has no text; ErrorText is only read by the default report line.
    return "";
}

}  // namespace

EDatagramError NWE_ReadDatagram(const uint8_t* data, size_t size, uint32_t seed, bool crcRequired,
                                NWEMessageTypes* system, NWEMessageTypes* application, SDatagram* out) {
    // Cleared first, so on an error the parts are only what this datagram's parse left, which
    // NWE_ReportRefused reads.
    out->parts.clear();
    EDatagramError e = FromHeader(NWE_ReadPacketHeader(data, size, seed, crcRequired, &out->header));
    if (e != EDatagramError::None) return e;
    const SPacketHeader& h = out->header;
    SRegistries r{system, application};
    // Messages start h.size bytes in, and the parser is held to the header's message count.
    e = FromParse(NWE_ParseMessages(data + h.size, size - h.size, h.count, KindOf, &r, &out->parts));
    if (e != EDatagramError::None) return e;
    for (const SWirePart& p : out->parts) {
        // Only short-header system parts are checked here; application parts pass as the parser
        // left them.
        if (!p.shortHeader || p.id >= NWE_SYSTEM_TYPES) continue;
        if (p.length != SystemPayloadSize(p.id)) return EDatagramError::SystemSize;
        if (p.id == NS_NOTIFYTYPE_FRAME_INFO) {
            uint16_t frame = NWE_Get16(p.data);
            // The first 16 bits of a frame info are its frame number: 0, or anything above
            // kLastFrameNumber, refuses the whole datagram.
            if (frame == 0 || frame > kLastFrameNumber) return EDatagramError::BadFrame;
        }
    }
    return EDatagramError::None;
}

void NWE_ReportRefused(NWEEngine* engine, EDatagramError error, const SDatagram& d, const SNetAddress& from) {
    engine->CountRejected();
    // Still counted as rejected above, but never printed.
    if (error == EDatagramError::TooShort || error == EDatagramError::NoCrc)
        return;  // noise: not worth a line
    // Each kind at most once a second: the lines held back are counted and
    // said with the next one (a flood of junk datagrams printed a line each).
    NWEReportLimit::EKind kind = NWEReportLimit::kIgnored;
    const char* text = "Packet ignored";
    if (error == EDatagramError::BadCrc) {
        // Sequenced and unsafe CRC failures use separate limiter kinds, so a flood of one does not
        // hold back lines of the other.
        const bool sequenced = d.header.form == EPacketForm::SequencedCrc;
        kind = sequenced ? NWEReportLimit::kCrc : NWEReportLimit::kUnsafeCrc;
        text = sequenced ? "Packet CRC check failed" : "Unsafe packet CRC check failed";
    } else if (error == EDatagramError::UnknownId && !d.parts.empty()) {
        kind = NWEReportLimit::kLostInVoid;
        text = "A message has just been lost in the void";
    }
    // The text is the short line the limiter uses when it later says how many were held back; the
    // format is the full line said now.
    switch (kind) {
        case NWEReportLimit::kCrc:
            engine->ReportLimited(kind, text, "Packet CRC check failed, ignoring data, %d: CRC:%x",
                                  static_cast<int>(d.header.sequence), d.header.crc);
            return;
        case NWEReportLimit::kUnsafeCrc:
            engine->ReportLimited(kind, text, "Unsafe packet CRC check failed, ignoring data: CRC:%x",
                                  d.header.crc);
            return;
        case NWEReportLimit::kLostInVoid:
            engine->ReportLimited(kind, text, "A message has just been lost in the void %d",
                                  static_cast<int>(d.parts.back().id));
            return;
        default:
            engine->ReportLimited(kind, text, "Packet from %s ignored: %s", Net_FormatAddress(from).c_str(),
                                  ErrorText(error));
            return;
    }
}
