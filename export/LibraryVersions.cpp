/*
 * Builds one text block by asking FFmpeg, zlib and OpenSSL for their versions through calls made
 * at run time. FFmpeg's libraries report packed integers, which a helper turns into dotted form;
 * the other versions arrive as ready text.
 */
#include "export/LibraryVersions.h"

#include <openssl/crypto.h>
#include <zlib.h>

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace quillo {

namespace {

// FFmpeg packs major, minor and micro as 16, 8 and 8 bits: 0x3C1F66 gives 60.31.102.
std::string Dotted(unsigned v) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u", v >> 16, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

}  // namespace

std::string LibraryVersions() {
    std::string out = "FFmpeg ";
    out += av_version_info();
    out += " (libavformat " + Dotted(avformat_version()) + ", libavcodec " + Dotted(avcodec_version()) +
           ", libavutil " + Dotted(avutil_version()) + ", libswscale " + Dotted(swscale_version()) + ")\n";
    out += "zlib ";
    out += zlibVersion();
    out += '\n';
    // "OpenSSL 3.0.x 1 Jan 2024": the name is part of the text already.
    out += OpenSSL_version(OPENSSL_VERSION);
    out += '\n';
    return out;
}

}  // namespace quillo
