#pragma once
// The pictures of synthesized demo recordings: per camera channel a scene over
// a common gradient with a moving object, a panel in the channel's colour with
// its name ("CH1", ...) and a running clock, drawn with a small built-in font.
//
// The scenes of all channels share their background on purpose: the player
// decodes every channel into one picture buffer, so an update picture is drawn
// over whatever channel came before it. With a common background, an update
// picture only has to code the object, the panel and the clock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo {

class DemoScene {
public:
    // width 640 (or 320 for one half of a two-channel picture), height 224 or
    // 272; seed varies the objects' paths and colours.
    DemoScene(int width, int height, uint32_t seed);

    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t PictureBytes() const { return static_cast<size_t>(width_) * height_ * 3 / 2; }

    // Draws channel (0-based) at elapsed milliseconds into a planar YUV 4:2:0
    // picture of PictureBytes(); clock is the text drawn as the running clock
    // (digits, ':', '-', space). Allocates nothing.
    void Draw(int channel, uint64_t elapsedMs, const char* clock, uint8_t* yuv) const;

    // Draws text into the luma plane of a width x height picture with the
    // built-in 5 x 7 font, each font pixel a scale x scale square, top left at
    // (x, y); parts outside the picture are clipped. Unknown characters are blank.
    static void DrawText(uint8_t* luma, int width, int height, int x, int y, int scale, const char* text,
                         uint8_t value);
    // The colour (studio-range Y, U, V) of channel's name panel, one of sixteen well separated ones.
    static const uint8_t* ChannelColour(int channel);
    // Width in pixels of text drawn at scale (6 font columns per character).
    static int TextWidth(const char* text, int scale);

private:
    struct Yuv {
        uint8_t y, u, v;
    };
    void FillRect(uint8_t* yuv, int x, int y, int w, int h, Yuv colour) const;
    void FillDisc(uint8_t* yuv, int cx, int cy, int radius, Yuv colour) const;

    int width_;
    int height_;
    uint32_t seed_;
    std::vector<uint8_t> background_;
};

}  // namespace quillo
