/*
 * Pins the wire format by comparing built messages with literal bytes and by parsing literal
 * messages, with no socket involved. Control supplies the binary prefix, so the tables spell the
 * remaining fields as the hexadecimal text that travels on the wire. Parsers get the exact number
 * of bytes that arrived, which lets the tables cover cut-off messages as well as complete ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/Protocol.h"

using namespace quillo::net;

namespace {
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// Prefixes the text with the bytes 00 00 01 FE; the first two are zero from the vector's
// constructor. Control("000C0003") is 4 + 8 = 12 bytes long, which matches its own length field
// 000C.
std::vector<uint8_t> Control(const std::string& rest) {
    std::vector<uint8_t> v(4 + rest.size());
    v[2] = 1;
    v[3] = 0xFE;
    std::memcpy(v.data() + 4, rest.data(), rest.size());
    return v;
}
}  // namespace

TEST(Protocol, HexFieldsReadBothCasesAndAnyOtherCharacterAsZero) {
    // One bad character makes the whole field 0, not just its digit: "00 1" gives 0 and not 1.
    struct Case {
        const char* digits;
        uint16_t value;
    } cases[] = {{"0000", 0}, {"002C", 44}, {"002c", 44}, {"FFFF", 0xFFFF}, {"aBcD", 0xABCD},
                 {"00 1", 0}, {"G000", 0}, {"-001", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(HexToWord(reinterpret_cast<const uint8_t*>(c.digits)), c.value) << c.digits;
    // No terminator is expected from WordToHex, so the string is built with an explicit length of
    // 4.
    char out[4];
    WordToHex(0xABCD, out);
    EXPECT_EQ(std::string(out, 4), "ABCD");
    char two[2];
    ByteToHex(0x0F, two);
    EXPECT_EQ(std::string(two, 2), "0F");
}

TEST(Protocol, KeyAndLogoutMessages) {
    // Only the low byte of the code is sent: 0x10B becomes 0x0B and yields the same digits as 11.
    // The length field 0010 is 16, the prefix plus 12 digits.
    struct Case {
        int code;
        const char* digits;
    } cases[] = {{11, "000B"}, {0x10B, "000B"}, {21, "0015"}, {15, "000F"}, {255, "00FF"}};
    for (const Case& c : cases) {
        uint8_t m[kKeyMessageBytes];
        BuildKeyMessage(c.code, m);
        EXPECT_EQ(std::vector<uint8_t>(m, m + 16), Control(std::string("00100085") + c.digits)) << c.code;
    }
    uint8_t logout[kLogoutMessageBytes];
    BuildLogoutMessage(logout);
    EXPECT_EQ(std::vector<uint8_t>(logout, logout + 12), Control("000C0086"));
}

TEST(Protocol, LoginRequestCarriesTheUpperCaseDigest) {
    // The length field 002C is 44: 4 prefix bytes, 8 digits of length and type, and 32 digest
    // digits starting at offset 12.
    uint8_t m[kLoginRequestBytes];
    BuildLoginRequest("", m);
    EXPECT_EQ(std::vector<uint8_t>(m, m + 44), Control("002C0081D41D8CD98F00B204E9800998ECF8427E"));
    BuildLoginRequest("1234", m);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m + 12), 32), "81DC9BDB52D04DC20036DBD8313ED055");
}

TEST(Protocol, LoginReplies) {
    // The first four digits are the length, the next four the type, and a refusal adds a reason
    // word. An acceptance is therefore decided at 12 bytes, while a refusal cut off there stays
    // incomplete.
    struct Case {
        std::vector<uint8_t> bytes;
        LoginReply result;
        uint16_t reason;
        size_t consumed;
    } cases[] = {
        {Control("000C0003"), LoginReply::kAccepted, 0, 12},
        {Control("00100003" "0000"), LoginReply::kAccepted, 0, 16},
        {Control("00100001" "0000"), LoginReply::kPending, 0, 16},
        {Control("00100002" "0002"), LoginReply::kRefused, 2, 16},
        {Control("00100004" "0009"), LoginReply::kRefused, 9, 16},
        {Control("00100007" "0000"), LoginReply::kError, 0, 16},
        {Bytes("HELLO, VIEWER!!!"), LoginReply::kError, 0, 16},
        // Shorter than the fields that decide the reply: never decided on stale bytes.
        {Control("00"), LoginReply::kIncomplete, 0, 6},
        {Control("00100002"), LoginReply::kIncomplete, 0, 12},
        // A length field that is too small or larger than what arrived.
        {Control("00000003"), LoginReply::kAccepted, 0, 12},
        {Control("01000003"), LoginReply::kAccepted, 0, 12},
    };
    for (const Case& c : cases) {
        // Starting at 77 shows that the parser writes the reason on every outcome, including those
        // where it must be 0.
        uint16_t reason = 77;
        size_t consumed = 0;
        EXPECT_EQ(ParseLoginReply(c.bytes.data(), c.bytes.size(), reason, consumed), c.result)
            << std::string(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(reason, c.reason);
        // After an error the consumed count is left unchecked, so callers should not build on it.
        if (c.result != LoginReply::kError) {
            EXPECT_EQ(consumed, c.consumed);
        }
    }
    // Codes 1 to 3 have their own text; 0 and 9 both fall back to the general one.
    EXPECT_STREQ(RefusalText(1), "Too many client.");
    EXPECT_STREQ(RefusalText(2), "Incorrect password.");
    EXPECT_STREQ(RefusalText(3), "Bad network");
    EXPECT_STREQ(RefusalText(9), "Unkown error.");
    EXPECT_STREQ(RefusalText(0), "Unkown error.");
}

TEST(Protocol, LookupRequestAndReply) {
    // Four marker bytes come before an 8-byte name field. DVR000 is padded with two zeros, while a
    // 12-letter name is cut to its first 8 letters and leaves no room for a terminator.
    uint8_t request[kLookupRequestBytes];
    BuildLookupRequest("DVR000", request);
    EXPECT_EQ(std::vector<uint8_t>(request, request + 12),
              (std::vector<uint8_t>{0x55, 0xAA, 0x55, 0xAA, 0x44, 0x56, 0x52, 0x30, 0x30, 0x30, 0, 0}));
    BuildLookupRequest("ABCDEFGHIJKL", request);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(request + 4), 8), "ABCDEFGH");

    const std::vector<uint8_t> reply = {0x55, 0xAA, 0x55, 0xAA, 0x0A, 0x00, 0x00, 0x05, 0x89, 0x22, 0x00, 0x00};
    std::string address;
    uint16_t port = 0;
    ASSERT_EQ(ParseLookupReply(reply.data(), reply.size(), address, port), LookupReply::kAnswer);
    EXPECT_EQ(address, "10.0.0.5");
    EXPECT_EQ(port, 8841);
    uint8_t built[kLookupReplyBytes];
    BuildLookupReply(0x0A000005, 8841, built);
    EXPECT_EQ(std::vector<uint8_t>(built, built + 12), reply);

    EXPECT_EQ(ParseLookupReply(reply.data(), 6, address, port), LookupReply::kIncomplete);
    // Twelve characters, the length of a full reply, so it is rejected for its content and not for
    // being short.
    const std::vector<uint8_t> wrong = Bytes("NO SUCH DVR!");
    EXPECT_EQ(ParseLookupReply(wrong.data(), wrong.size(), address, port), LookupReply::kError);
}

TEST(Protocol, ControlMessagesFromTheDvr) {
    // Type 0008 carries four values and then the status word, so word is 5 in the first case. Type
    // 0007 carries the status word alone, and without it has no effect.
    struct Case {
        std::vector<uint8_t> message;
        ControlEffect::Kind kind;
        bool hasValues;
        uint16_t word;
    } cases[] = {
        {Control("00200008" "0001" "0002" "0003" "0004" "0005"), ControlEffect::kStatus, true, 5},
        {Control("00100008" "0001"), ControlEffect::kNothing, false, 0},  // too short for its fields
        {Control("00100007" "0003"), ControlEffect::kStatus, false, 3},
        {Control("000C0007"), ControlEffect::kNothing, false, 0},
        {Control("000C000B"), ControlEffect::kDisconnect, false, 0},
        {Control("000C0005"), ControlEffect::kNothing, false, 0},
        {Control("000C0006"), ControlEffect::kNothing, false, 0},
        {Control("00100001" "0000"), ControlEffect::kNothing, false, 0},
    };
    for (const Case& c : cases) {
        const ControlEffect e = ReadControlMessage(c.message.data(), c.message.size());
        EXPECT_EQ(e.kind, c.kind) << std::string(c.message.begin() + 4, c.message.end());
        EXPECT_EQ(e.hasValues, c.hasValues);
        EXPECT_EQ(e.word, c.word);
    }
    // The table compares only the status word, so the four values before it are checked here.
    const std::vector<uint8_t> report = Control("00200008" "0001" "0002" "0003" "0004" "0005");
    const ControlEffect e = ReadControlMessage(report.data(), report.size());
    EXPECT_EQ(std::vector<uint16_t>(e.values, e.values + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
}
