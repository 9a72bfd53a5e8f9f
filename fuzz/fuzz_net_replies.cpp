// Login and lookup replies, and control messages from the DVR: any bytes.
// Checks: nothing is read past what arrived; a decision taken on some bytes
// stays the same when more bytes follow (so a reply cut by the network is
// never decided on bytes that have not come yet); a reply's length never
// reaches past what arrived; a lookup answer's address and port are bytes 4-9;
// a control message's effect needs the fields it reads.
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "net/Protocol.h"

using namespace quillo;
using namespace quillo::net;

namespace {
using Bytes = std::vector<uint8_t>;

FUZZ_NOT_EXPLORED void CheckLogin(const Bytes& all) {
    uint16_t finalReason = 0;
    size_t finalConsumed = 0;
    const LoginReply final = ParseLoginReply(all.data(), all.size(), finalReason, finalConsumed);
    for (size_t n = 0; n <= all.size() && n <= 40; ++n) {
        const Bytes prefix(all.begin(), all.begin() + n);  // exact size: an overread is caught
        uint16_t reason = 0;
        size_t consumed = 0;
        const LoginReply r = ParseLoginReply(prefix.data(), prefix.size(), reason, consumed);
        FUZZ_CHECK(consumed <= n);
        if (r == LoginReply::kIncomplete) continue;
        FUZZ_CHECK(r == final);
        if (r == LoginReply::kRefused) FUZZ_CHECK(reason == finalReason && n >= 16);
        if (r != LoginReply::kError) FUZZ_CHECK(n >= kControlHeaderBytes && consumed >= kControlHeaderBytes);
    }
}

FUZZ_NOT_EXPLORED void CheckLookup(const Bytes& all) {
    std::string finalAddress;
    uint16_t finalPort = 0;
    const LookupReply final = ParseLookupReply(all.data(), all.size(), finalAddress, finalPort);
    for (size_t n = 0; n <= all.size() && n <= 16; ++n) {
        const Bytes prefix(all.begin(), all.begin() + n);
        std::string address;
        uint16_t port = 0;
        const LookupReply r = ParseLookupReply(prefix.data(), prefix.size(), address, port);
        if (r == LookupReply::kIncomplete) continue;
        FUZZ_CHECK(r == final);
        if (r == LookupReply::kAnswer) {
            char text[16];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", all[4], all[5], all[6], all[7]);
            FUZZ_CHECK(address == text && port == (all[8] | all[9] << 8) && address == finalAddress);
        }
    }
}

FUZZ_NOT_EXPLORED void CheckControl(const Bytes& message) {
    const ControlEffect e = ReadControlMessage(message.data(), message.size());
    if (e.kind == ControlEffect::kNothing) return;
    FUZZ_CHECK(message.size() >= kControlHeaderBytes);
    const uint16_t type = HexToWord(message.data() + 8);
    if (e.kind == ControlEffect::kDisconnect) FUZZ_CHECK(type == kDisconnectNotice);
    if (e.kind == ControlEffect::kStatus) {
        FUZZ_CHECK(type == kStatusShort || type == kStatusLong);
        FUZZ_CHECK(message.size() >= (type == kStatusLong ? kStatusLongBytes : kStatusShortBytes));
        FUZZ_CHECK(e.hasValues == (type == kStatusLong));
        FUZZ_CHECK(e.word == HexToWord(message.data() + (type == kStatusLong ? 28 : 12)));
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        auto control = [](const std::string& text) {
            Bytes b = {0, 0, 1, 0xFE};
            b.insert(b.end(), text.begin(), text.end());
            return b;
        };
        write("accepted", control("001000030000"));
        Bytes twice = control("001000010000");
        const Bytes accepted = control("001000030000");
        twice.insert(twice.end(), accepted.begin(), accepted.end());
        write("pending-then-accepted", twice);
        write("refused", control("001000020002"));
        write("status-long", control("0020000800010002000300040005"));
        write("status-short", control("001000070003"));
        write("disconnect", control("000C000B"));
        write("lookup", Bytes{0x55, 0xAA, 0x55, 0xAA, 0x0A, 0x00, 0x00, 0x05, 0x89, 0x22, 0x00, 0x00});
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, data + size);
    CheckLogin(all);
    CheckLookup(all);
    CheckControl(all);
    // Numbers in control messages: four digits or nothing.
    if (size >= 4) {
        const uint16_t v = HexToWord(all.data());
        char digits[4];
        WordToHex(v, digits);
        if (v != 0) FUZZ_CHECK(HexToWord(reinterpret_cast<const uint8_t*>(digits)) == v);
    }
    return 0;
}
