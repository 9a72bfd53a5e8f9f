/*
 * Builds and reads the byte layouts of the DVR protocol and of the lookup service, with no socket
 * or state of its own. Outgoing control messages start with WriteControlHeader and add their
 * payload from offset 12; incoming ones have their numeric fields read through HexToWord. The two
 * reply parsers take whatever has arrived so far and say whether more is needed, so a caller can
 * call them again on a growing buffer.
 */
#include "net/Protocol.h"

#include <cstdio>
#include <cstring>

#include "platform/Md5.h"

namespace quillo::net {

namespace {
constexpr char kUpperHex[] = "0123456789ABCDEF";

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

void WordToHex(uint16_t value, char out[4]) {
    // Fills from the last digit back, since the low four bits come off first: 44 is 0x2C and gives
    // "002C". No terminator is written, so the four bytes can sit inside a message.
    for (int i = 3; i >= 0; --i) {
        out[i] = kUpperHex[value & 15];
        value >>= 4;
    }
}

void ByteToHex(uint8_t value, char out[2]) {
    out[0] = kUpperHex[value >> 4];
    out[1] = kUpperHex[value & 15];
}

uint16_t HexToWord(const uint8_t* digits) {
    uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(digits[i]);
        if (d < 0) return 0;
        // Each digit shifts the earlier ones up by four bits: "0081" goes 0, 0, 8, 8 * 16 + 1 =
        // 129. Four digits fill the 16 bits exactly, so nothing overflows.
        value = uint16_t(value << 4 | d);
    }
    return value;
}

ControlEffect ReadControlMessage(const uint8_t* message, size_t length) {
    ControlEffect e;
    // Below 12 bytes the type field at 8 is not complete, and the default effect, kNothing, is
    // returned.
    if (length < kControlHeaderBytes) return e;
    switch (HexToWord(message + 8)) {
    case kStatusLong:
        if (length < kStatusLongBytes) break;
        e.kind = ControlEffect::kStatus;
        e.hasValues = true;
        // The last value occupies bytes 24 to 27 and the word 28 to 31, which is why the check
        // above asks for 32 bytes.
        for (int i = 0; i < 4; ++i) e.values[i] = HexToWord(message + 12 + 4 * i);
        e.word = HexToWord(message + 28);
        break;
    case kStatusShort:
        if (length < kStatusShortBytes) break;
        e.kind = ControlEffect::kStatus;
        e.word = HexToWord(message + 12);
        break;
    case kDisconnectNotice:
        e.kind = ControlEffect::kDisconnect;
        break;
    default:
        break;
    }
    return e;
}

void WriteControlHeader(uint8_t* out, uint16_t length, uint16_t type) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = kControlKind;
    WordToHex(length, reinterpret_cast<char*>(out + 4));
    WordToHex(type, reinterpret_cast<char*>(out + 8));
}

bool IsControlStart(const uint8_t* bytes, size_t length) {
    return length >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == kControlKind;
}

void BuildKeyMessage(int code, uint8_t out[kKeyMessageBytes]) {
    WriteControlHeader(out, kKeyMessageBytes, kKeyMessage);
    // The mask keeps the field within two significant digits: 11 becomes "000B", and -1 becomes
    // "00FF".
    WordToHex(uint16_t(code & 0xFF), reinterpret_cast<char*>(out + 12));
}

void BuildLogoutMessage(uint8_t out[kLogoutMessageBytes]) {
    WriteControlHeader(out, kLogoutMessageBytes, kLogoutMessage);
}

void PasswordDigestHex(const std::string& password, char out[32]) {
    uint8_t digest[16];
    Md5(password.data(), password.size(), digest);
    for (int i = 0; i < 16; ++i) ByteToHex(digest[i], out + 2 * i);
    std::memset(digest, 0, sizeof digest);
}

void BuildLoginRequest(const std::string& password, uint8_t out[kLoginRequestBytes]) {
    WriteControlHeader(out, kLoginRequestBytes, kLoginRequest);
    PasswordDigestHex(password, reinterpret_cast<char*>(out + 12));
}

LoginReply ParseLoginReply(const uint8_t* bytes, size_t length, uint16_t& reason, size_t& consumed) {
    reason = 0;
    // Stands for every early return below; only a reply with a complete header gets a narrower
    // count.
    consumed = length;
    // The start code decides as soon as one byte of it differs.
    static const uint8_t start[4] = {0, 0, 1, kControlKind};
    for (size_t i = 0; i < 4 && i < length; ++i)
        if (bytes[i] != start[i]) return LoginReply::kError;
    if (length < kControlHeaderBytes) return LoginReply::kIncomplete;
    const uint16_t type = HexToWord(bytes + 8);
    // A refusal is decided only once its reason at 12 to 15 is in; the other types need just the
    // 12 header bytes.
    if (type == kReplyRefused || type == kReplyRefusedOther) {
        if (length < 16) return LoginReply::kIncomplete;
        reason = HexToWord(bytes + 12);
    }
    const size_t declared = HexToWord(bytes + 4);
    // Keeps the count between the header size and what arrived. With 500 bytes in, a declared 12
    // gives 12 and leaves 488 for the stream, 600 gives 500, and an unreadable length, read as 0,
    // gives 12.
    consumed = declared < kControlHeaderBytes ? kControlHeaderBytes : (declared > length ? length : declared);
    switch (type) {
    case kReplyPending: return LoginReply::kPending;
    case kReplyAccepted: return LoginReply::kAccepted;
    case kReplyRefused:
    case kReplyRefusedOther: return LoginReply::kRefused;
    default: return LoginReply::kError;
    }
}

const char* RefusalText(uint16_t reason) {
    switch (reason) {
    case kReasonTooManyClients: return "Too many client.";
    case kReasonIncorrectPassword: return "Incorrect password.";
    case kReasonBadNetwork: return "Bad network";
    default: return "Unkown error.";
    }
}

void BuildLookupRequest(const std::string& dvrId, uint8_t out[kLookupRequestBytes]) {
    std::memcpy(out, kLookupMagic, 4);
    std::memset(out + 4, 0, kDvrIdBytes);
    // An ID of 8 bytes or more fills the field with no terminator; a shorter one keeps the zeros
    // set above as padding.
    std::memcpy(out + 4, dvrId.data(), dvrId.size() < kDvrIdBytes ? dvrId.size() : kDvrIdBytes);
}

LookupReply ParseLookupReply(const uint8_t* bytes, size_t length, std::string& address, uint16_t& port) {
    for (size_t i = 0; i < 4 && i < length; ++i)
        if (bytes[i] != kLookupMagic[i]) return LookupReply::kError;
    // The port ends at byte 9, so ten bytes are enough; the two zero bytes that BuildLookupReply
    // appends are not waited for.
    if (length < 10) return LookupReply::kIncomplete;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[4], bytes[5], bytes[6], bytes[7]);
    address = text;
    port = uint16_t(bytes[8] | bytes[9] << 8);
    return LookupReply::kAnswer;
}

void BuildLookupReply(uint32_t address, uint16_t port, uint8_t out[kLookupReplyBytes]) {
    std::memcpy(out, kLookupMagic, 4);
    // The address goes out highest byte first but the port lowest byte first, matching
    // ParseLookupReply: 0x7F000001 becomes 127, 0, 0, 1, and port 8841 (0x2289) becomes 0x89,
    // 0x22.
    out[4] = uint8_t(address >> 24);
    out[5] = uint8_t(address >> 16);
    out[6] = uint8_t(address >> 8);
    out[7] = uint8_t(address);
    out[8] = uint8_t(port);
    out[9] = uint8_t(port >> 8);
    out[10] = 0;
    out[11] = 0;
}

}  // namespace quillo::net
