#pragma once
// The DVR's wire protocol: control messages (00 00 01 FE, a length and a type as
// four hexadecimal digits, then the payload), the login exchange and the lookup
// service's request and reply. Pure byte work, shared by the session, the DVR
// simulator and the tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillo::net {

constexpr uint16_t kDefaultDvrPort = 8841;
constexpr uint16_t kDefaultLookupPort = 1800;

constexpr uint8_t kControlKind = 0xFE;      // 00 00 01 FE opens a control message
constexpr size_t kControlHeaderBytes = 12;  // start code, length, type

// Control message types.
enum ControlType : uint16_t {
    kReplyPending = 1,
    kReplyRefused = 2,
    kReplyAccepted = 3,
    kReplyRefusedOther = 4,
    kIgnoredFive = 5,
    kIgnoredSix = 6,
    kStatusShort = 7,   // status word at 12
    kStatusLong = 8,    // status values at 12, 16, 20, 24; status word at 28
    kDisconnectNotice = 11,
    kLoginRequest = 0x81,
    kKeyMessage = 0x85,
    kLogoutMessage = 0x86,
};

// Reason codes of a refused login.
enum RefusalReason : uint16_t {
    kReasonTooManyClients = 1,
    kReasonIncorrectPassword = 2,
    kReasonBadNetwork = 3,
};

constexpr size_t kLoginRequestBytes = 44;
constexpr size_t kKeyMessageBytes = 16;
constexpr size_t kLogoutMessageBytes = 12;
constexpr size_t kStatusShortBytes = 16;
constexpr size_t kStatusLongBytes = 32;

constexpr size_t kLookupRequestBytes = 12;
constexpr size_t kLookupReplyBytes = 12;
constexpr size_t kDvrIdBytes = 8;
constexpr uint8_t kLookupMagic[4] = {0x55, 0xAA, 0x55, 0xAA};

// What a control message from the DVR asks for.
struct ControlEffect {
    enum Kind { kNothing, kStatus, kDisconnect } kind = kNothing;
    bool hasValues = false;  // type 8: the four status values are set
    uint16_t values[4] = {};
    uint16_t word = 0;       // types 7 and 8
};
// message: a whole control message of length bytes (start code included).
// Status reports shorter than their fields (16 bytes for type 7, 32 for type 8)
// ask for nothing.
ControlEffect ReadControlMessage(const uint8_t* message, size_t length);

// "%04X" into out[0..4).
void WordToHex(uint16_t value, char out[4]);
// "%02X" into out[0..2).
void ByteToHex(uint8_t value, char out[2]);
// Four digits, most significant first; 0-9, A-F and a-f. A field holding any
// other character reads as 0.
uint16_t HexToWord(const uint8_t* digits);

// A control message header: 00 00 01 FE, WordToHex(length), WordToHex(type).
void WriteControlHeader(uint8_t* out, uint16_t length, uint16_t type);
// True when bytes starts with 00 00 01 FE.
bool IsControlStart(const uint8_t* bytes, size_t length);

// The 16-byte key message for code AND 0xFF.
void BuildKeyMessage(int code, uint8_t out[kKeyMessageBytes]);
void BuildLogoutMessage(uint8_t out[kLogoutMessageBytes]);

// The 32 upper-case hexadecimal digits of the password's MD5 digest.
void PasswordDigestHex(const std::string& password, char out[32]);
// The 44-byte login request carrying that digest.
void BuildLoginRequest(const std::string& password, uint8_t out[kLoginRequestBytes]);

// What one login reply says.
enum class LoginReply {
    kIncomplete,  // fewer bytes than the fields that decide it
    kPending,     // type 1: keep waiting
    kAccepted,    // type 3
    kRefused,     // type 2 or 4; the reason code is set
    kError,       // no 00 00 01 FE, or another type
};
// Looks at the first reply in bytes[0..length). reason receives the reason code
// of a refusal. consumed receives how many bytes the reply itself occupies
// (its length field, bounded to what arrived), so that what follows it can go
// on to the stream.
LoginReply ParseLoginReply(const uint8_t* bytes, size_t length, uint16_t& reason, size_t& consumed);
// "Too many client.", "Incorrect password.", "Bad network", otherwise "Unkown error.".
const char* RefusalText(uint16_t reason);

// 55 AA 55 AA and the first 8 bytes of the DVR ID, zero-filled.
void BuildLookupRequest(const std::string& dvrId, uint8_t out[kLookupRequestBytes]);
enum class LookupReply { kIncomplete, kAnswer, kError };
// The DVR's address as dotted decimal text and its port (least significant byte first).
LookupReply ParseLookupReply(const uint8_t* bytes, size_t length, std::string& address, uint16_t& port);
// The 12-byte reply naming an IPv4 address (host order) and a port.
void BuildLookupReply(uint32_t address, uint16_t port, uint8_t out[kLookupReplyBytes]);

// The session's error texts.
inline constexpr const char kTextAlreadyConnected[] = "Already Connected";
inline constexpr const char kTextLookupError[] = "DDNS LOGIN ERROR";
inline constexpr const char kTextNoResponse[] = "No response from server.";
inline constexpr const char kTextLoginError[] = "LOGIN ERROR";

}  // namespace quillo::net
