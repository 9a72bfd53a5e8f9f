// The artwork covers every bitmap the main window and the event list ask for, in the sizes and
// frame counts they assume.
#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "QtTestSupport.h"
#include "controls/BitmapButton.h"
#include "controls/Resources.h"

namespace quillo {
namespace {

struct Strip {
    int id;
    int frames;
};

// The main window's button table: bitmap and frame count of every button.
const Strip kButtonStrips[] = {
    {393, 5}, {261, 4}, {264, 4}, {359, 5}, {360, 5}, {281, 5}, {200, 5}, {227, 5}, {230, 5}, {231, 5},
    {282, 5}, {236, 5}, {237, 5}, {242, 5}, {371, 5}, {300, 5}, {245, 5}, {248, 5}, {306, 5}, {326, 5},
    {316, 5}, {308, 5}, {309, 5}, {310, 5}, {311, 5}, {364, 5}, {365, 5}, {366, 5}, {367, 5}, {368, 5},
    {369, 5}, {312, 5}, {313, 5}, {314, 5}, {315, 5},
};

TEST(Resources, EveryButtonStripSplitsIntoItsFramesWithARealMask) {
    test::EnsureApp();
    for (const Strip& s : kButtonStrips) {
        SCOPED_TRACE(s.id);
        const QImage strip = LoadBitmap(s.id);
        ASSERT_FALSE(strip.isNull());
        ASSERT_EQ(strip.width() % s.frames, 0);
        const int w = strip.width() / s.frames;
        // Normal, pressed, hot and disabled must look different from each other.
        std::set<QByteArray> distinct;
        for (int f = 0; f < 4; ++f) {
            const QImage frame = strip.copy(f * w, 0, w, strip.height());
            distinct.insert(QByteArray(reinterpret_cast<const char*>(frame.constBits()), int(frame.sizeInBytes())));
        }
        EXPECT_EQ(distinct.size(), 4u);
        if (s.frames == 5) {
            int black = 0, white = 0, other = 0;
            for (int y = 0; y < strip.height(); ++y)
                for (int x = 4 * w; x < 5 * w; ++x) {
                    const QRgb c = strip.pixel(x, y) & 0xFFFFFF;
                    c == 0 ? ++black : c == 0xFFFFFF ? ++white : ++other;
                }
            EXPECT_EQ(other, 0);
            EXPECT_GT(white, 0) << "mask shows no background";
            EXPECT_GT(black, w * strip.height() / 2) << "mask hides the button";
        }
    }
}

TEST(Resources, FixedSizeBitmaps) {
    test::EnsureApp();
    const struct {
        int id;
        int w, h;
    } sizes[] = {{res::kSkin, 58, 160}, {res::kStatusStrip, 386, 96}, {res::kLogo, 152, 33},
                 {res::kEventStart, 32, 32}, {res::kEventError, 32, 32}, {res::kEventAlarm, 32, 32},
                 {res::kEventStop, 32, 32}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.id);
        const QImage image = LoadBitmap(s.id);
        EXPECT_EQ(image.size(), QSize(s.w, s.h));
    }
    EXPECT_FALSE(AppIcon().isNull());
    EXPECT_FALSE(HasBitmap(12345));
    EXPECT_TRUE(LoadBitmap(12345).isNull());
}

TEST(Resources, SliderBitmapsUseMagentaWhereTheyAreTransparent) {
    test::EnsureApp();
    // Loaded with a transparent colour: thumbs and the volume track. The position track is opaque.
    for (int id : {res::kPositionThumb, res::kPositionThumbActive, res::kVolumeTrack, res::kVolumeTrackActive,
                   res::kVolumeThumb, res::kVolumeThumbActive}) {
        SCOPED_TRACE(id);
        const QImage image = LoadBitmap(id);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
    }
    for (int id : {res::kPositionTrack, res::kPositionTrackActive}) {
        const QImage image = LoadBitmap(id);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.height(), LoadBitmap(res::kPositionThumb).height());
    }
}

}  // namespace
}  // namespace quillo
