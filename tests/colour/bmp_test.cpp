#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/BmpWriter.h"
#include "common/testutil.h"

using namespace quillo;

TEST(BmpWriter, HeaderBytes) {
    uint8_t h[kBmpHeadersSize];
    ASSERT_TRUE(BuildBmpHeaders(h, 640, 224));
    // 640 x 224 x 3 = 430,080 = 0x00069000 bytes of pixels, 430,134 = 0x00069036 in all.
    const uint8_t expected[kBmpHeadersSize] = {
        'B', 'M', 0x36, 0x90, 0x06, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,                  // file header
        40, 0, 0, 0, 0x80, 0x02, 0, 0, 0xE0, 0, 0, 0, 1, 0, 24, 0,                  // size, width, height, planes, bits
        0, 0, 0, 0, 0x00, 0x90, 0x06, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    for (size_t i = 0; i < kBmpHeadersSize; ++i) EXPECT_EQ(h[i], expected[i]) << "byte " << i;

    EXPECT_FALSE(BuildBmpHeaders(h, 0, 10));
    EXPECT_FALSE(BuildBmpHeaders(h, 10, -1));
    EXPECT_FALSE(BuildBmpHeaders(h, 40000, 40000));  // more than the 32-bit size field holds
}

TEST(BmpWriter, RowsArePaddedToFourBytes) {
    test::TempDir dir;
    // 3 pixels wide: 9 bytes of pixels and 3 of padding per row.
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const std::string path = dir.File("p.bmp");
    ASSERT_TRUE(WriteBmp(path, rgb, 3, 2));
    const auto bytes = test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), kBmpHeadersSize + 24);
    EXPECT_EQ(bytes[2], kBmpHeadersSize + 24);  // file size
    EXPECT_EQ(bytes[34], 24);                    // image size
    const std::vector<uint8_t> pixels(bytes.begin() + kBmpHeadersSize, bytes.end());
    const std::vector<uint8_t> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                                           11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    EXPECT_EQ(pixels, expected);

    EXPECT_FALSE(WriteBmp(dir.File("missing/p.bmp"), rgb, 3, 2));
    EXPECT_FALSE(WriteBmp(path, nullptr, 3, 2));
}
