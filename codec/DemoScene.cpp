/*
 * Paints one frame at a time from a gradient prepared in the constructor. Draw copies that
 * gradient over the whole target, then lays the moving object, the name panel and the clock on top
 * in that order, so the later ones cover the object where they meet. Positions are computed from
 * the elapsed time and a hash of seed and channel, not stepped from frame to frame, so frames can
 * be drawn in any order and equal arguments give equal pictures.
 */
#include "codec/DemoScene.h"

#include <algorithm>
#include <cstring>

#include "codec/PixelFont.h"

namespace quillo {

namespace {

// Sixteen well separated channel colours (studio-range Y, U, V).
constexpr uint8_t kChannelColours[16][3] = {
    {81, 90, 240},  {145, 54, 34},  {41, 240, 110}, {210, 16, 146}, {170, 166, 16}, {106, 202, 222},
    {60, 100, 200}, {120, 70, 90},  {90, 200, 80},  {180, 40, 120}, {140, 150, 60}, {70, 180, 170},
    {100, 110, 220}, {160, 80, 60}, {50, 210, 140}, {200, 60, 170},
};

// Every step can be undone (xor with a shifted copy, multiplication by an odd number), so
// different inputs give different results. Zero maps to zero.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A point bouncing between 0 and span at speed pixels per second.
int Bounce(uint64_t elapsedMs, int span, int speed, int start) {
    if (span <= 0) return 0;
    // One period is the way there and back. With span 100, speed 50 and start 30, 2000 ms give 130
    // of 200, which is past the far end and folds back to 70.
    const uint64_t period = 2 * static_cast<uint64_t>(span);
    const uint64_t p = (static_cast<uint64_t>(start) + elapsedMs * static_cast<uint64_t>(speed) / 1000) % period;
    return static_cast<int>(p <= static_cast<uint64_t>(span) ? p : period - p);
}

}  // namespace

// PictureBytes() reads width_ and height_, so both must stay declared before background_ in the
// class.
DemoScene::DemoScene(int width, int height, uint32_t seed)
    : width_(width), height_(height), seed_(seed), background_(PictureBytes()) {
    uint8_t* y = background_.data();
    uint8_t* u = y + static_cast<size_t>(width_) * height_;
    uint8_t* v = u + static_cast<size_t>(width_ / 2) * (height_ / 2);
    // A diagonal luma ramp, a blue-to-yellow chroma ramp across and a red tint
    // growing downwards. Smooth on purpose: hard steps in the background would
    // look like coding faults to someone judging the player.
    for (int r = 0; r < height_; ++r) {
        for (int x = 0; x < width_; ++x) {
            // At 640 x 224 this runs from 40 at the top left to 40 + 119 + 49 = 208 at the bottom
            // right, inside studio range.
            y[r * width_ + x] = static_cast<uint8_t>(40 + (x * 120) / width_ + (r * 50) / height_);
        }
    }
    for (int r = 0; r < height_ / 2; ++r) {
        for (int x = 0; x < width_ / 2; ++x) {
            u[r * (width_ / 2) + x] = static_cast<uint8_t>(160 - (x * 64) / (width_ / 2));
            v[r * (width_ / 2) + x] = static_cast<uint8_t>(112 + (r * 40) / (height_ / 2));
        }
    }
}

void DemoScene::FillRect(uint8_t* yuv, int x0, int y0, int w, int h, Yuv colour) const {
    // The far edges are taken before x0 and y0 are clamped; otherwise a rectangle starting left of
    // or above the picture would keep its full size instead of losing the hidden part.
    const int x1 = std::min(width_, x0 + w), y1 = std::min(height_, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    if (x0 >= x1 || y0 >= y1) return;
    uint8_t* u = yuv + static_cast<size_t>(width_) * height_;
    uint8_t* v = u + static_cast<size_t>(width_ / 2) * (height_ / 2);
    for (int r = y0; r < y1; ++r) std::memset(yuv + r * width_ + x0, colour.y, static_cast<size_t>(x1 - x0));
    // Chroma bounds round outwards, so a sample only partly under the rectangle is coloured too: x
    // from 5 to 9 (exclusive) sets chroma columns 2 to 4. With even picture sizes this stays
    // inside the planes.
    for (int r = y0 / 2; r < (y1 + 1) / 2; ++r) {
        std::memset(u + r * (width_ / 2) + x0 / 2, colour.u, static_cast<size_t>((x1 + 1) / 2 - x0 / 2));
        std::memset(v + r * (width_ / 2) + x0 / 2, colour.v, static_cast<size_t>((x1 + 1) / 2 - x0 / 2));
    }
}

void DemoScene::FillDisc(uint8_t* yuv, int cx, int cy, int radius, Yuv colour) const {
    uint8_t* u = yuv + static_cast<size_t>(width_) * height_;
    uint8_t* v = u + static_cast<size_t>(width_ / 2) * (height_ / 2);
    const int r2 = radius * radius;
    for (int r = std::max(0, cy - radius); r <= std::min(height_ - 1, cy + radius); ++r) {
        for (int x = std::max(0, cx - radius); x <= std::min(width_ - 1, cx + radius); ++x) {
            const int dx = x - cx, dy = r - cy;
            if (dx * dx + dy * dy > r2) continue;
            yuv[r * width_ + x] = colour.y;
            // Up to four luma pixels write the same chroma sample, so one pixel inside the disc is
            // enough to colour it.
            u[(r / 2) * (width_ / 2) + x / 2] = colour.u;
            v[(r / 2) * (width_ / 2) + x / 2] = colour.v;
        }
    }
}

int DemoScene::TextWidth(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * 6 * scale; }

void DemoScene::DrawText(uint8_t* luma, int width, int height, int x, int y, int scale, const char* text,
                         uint8_t value) {
    for (; *text; ++text, x += 6 * scale) {
        const uint8_t* rows = PixelGlyphRows(*text);
        // The loop header still advances x, so a character without a glyph leaves a gap of its
        // normal width.
        if (!rows) continue;
        for (int gy = 0; gy < 7; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                if (!(rows[gy] & (0x10 >> gx))) continue;
                for (int sy = 0; sy < scale; ++sy) {
                    const int py = y + gy * scale + sy;
                    if (py < 0 || py >= height) continue;
                    for (int sx = 0; sx < scale; ++sx) {
                        const int px = x + gx * scale + sx;
                        if (px >= 0 && px < width) luma[py * width + px] = value;
                    }
                }
            }
        }
    }
}

// The mask wraps the number round the table: channel 16 gets the colour of channel 0.
const uint8_t* DemoScene::ChannelColour(int channel) { return kChannelColours[channel & 15]; }

void DemoScene::Draw(int channel, uint64_t elapsedMs, const char* clock, uint8_t* yuv) const {
    std::memcpy(yuv, background_.data(), background_.size());
    const uint8_t* c = kChannelColours[channel & 15];
    const Yuv colour{c[0], c[1], c[2]};
    const int scale = width_ >= 640 ? 3 : 2;

    // The moving object: a disc or a square, its size, speed and starting
    // point taken from the seed and the channel.
    const uint32_t h = Mix(seed_ * 0x9E3779B9u + static_cast<uint32_t>(channel) * 0x85EBCA6Bu + 1);
    const int size = 28 + static_cast<int>(h % 20);
    const int speedX = 60 + static_cast<int>((h >> 8) % 140);
    const int speedY = 40 + static_cast<int>((h >> 16) % 90);
    // The shift leaves at most 28 bits, so the cast cannot turn negative and the start lies within
    // the span. Width and height must be greater than size, which reaches 47, because the
    // remainder divides by the difference.
    const int ox = Bounce(elapsedMs, width_ - size, speedX, static_cast<int>(h >> 4) % (width_ - size));
    const int oy = Bounce(elapsedMs, height_ - size, speedY, static_cast<int>(h >> 12) % (height_ - size));
    // The object is a brighter shade of the panel's colour, capped at studio white: luma 210 gives
    // 235, not 270.
    const Yuv objectColour{static_cast<uint8_t>(std::min(235, colour.y + 60)), colour.u, colour.v};
    if (h & 0x80000000u) {
        FillDisc(yuv, ox + size / 2, oy + size / 2, size / 2, objectColour);
    } else {
        FillRect(yuv, ox, oy, size, size, objectColour);
        FillRect(yuv, ox + size / 4, oy + size / 4, size / 2, size / 2, Yuv{16, 128, 128});
    }

    // Panel with the channel's name, bottom left.
    char name[8];
    const int number = channel + 1;
    name[0] = 'C';
    name[1] = 'H';
    int n = 2;
    // The tens digit appears only from 10 on, so channel 0 reads CH1 and channel 11 reads CH12.
    // Two digits are the limit, which means channels 0 to 98.
    if (number >= 10) name[n++] = static_cast<char>('0' + number / 10);
    name[n++] = static_cast<char>('0' + number % 10);
    name[n] = 0;
    const int nameScale = scale + 1;
    const int panelW = TextWidth(name, nameScale) + 2 * 8;
    const int panelH = 7 * nameScale + 2 * 8;
    const int panelY = height_ - 16 - panelH;
    FillRect(yuv, 16, panelY, panelW, panelH, colour);
    // Dark letters on light panels (yellow, cyan...), light ones on dark panels.
    const uint8_t nameLuma = colour.y > 140 ? 16 : 235;
    // TextWidth counts the blank sixth column after the last letter; moving the text right by half
    // a column evens out the margins.
    DrawText(yuv, width_, height_, 16 + 8 + nameScale / 2, panelY + 8, nameScale, name, nameLuma);

    // The running clock on a dark box, bottom right.
    const int clockW = TextWidth(clock, scale) + 2 * 6;
    const int clockH = 7 * scale + 2 * 6;
    const int clockX = width_ - 16 - clockW;
    const int clockY = height_ - 16 - clockH;
    FillRect(yuv, clockX, clockY, clockW, clockH, Yuv{24, 128, 128});
    DrawText(yuv, width_, height_, clockX + 6 + scale / 2, clockY + 6, scale, clock, 235);
}

}  // namespace quillo
