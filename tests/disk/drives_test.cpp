/*
 * Builds a throwaway imitation of a block-device tree and a matching device folder, then checks
 * the drive list read from the two. One table fills both folders, so what is expected about order,
 * flags or errors traces back to a row of it. Name classification is checked last and touches no
 * files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/testutil.h"
#include "platform/RawReader.h"

using namespace quillo;

namespace {
void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text << "\n";
}
}  // namespace

TEST(Drives, WholeDisksInNameOrderThenAttachedLoopsWithWhatCannotBeRead) {
    test::TempDir dir;
    const std::string sys = dir.File("block"), dev = dir.File("dev");
    ::mkdir(sys.c_str(), 0755);
    ::mkdir(dev.c_str(), 0755);
    struct Entry {
        const char* name;
        uint64_t sectors;
        int removable;
        bool device;  // a node exists under dev
    } entries[] = {
        {"sdb", 488397168, 1, true}, {"sda", 1000, 0, false}, {"nvme0n1", 2000, 0, true}, {"loop1", 0, 0, true},
        {"loop10", 64, 0, true},     {"loop2", 32, 0, true},  {"ram0", 100, 0, true},     {"sr0", 100, 1, true},
        {"mmcblk0boot0", 8, 0, true},
    };
    for (const Entry& e : entries) {
        const std::string d = sys + "/" + e.name;
        ::mkdir(d.c_str(), 0755);
        ::mkdir((d + "/queue").c_str(), 0755);
        Write(d + "/size", std::to_string(e.sectors));
        Write(d + "/removable", std::to_string(e.removable));
        Write(d + "/queue/logical_block_size", "512");
        // sda gets no node, which is what later makes opening it fail with ENOENT.
        if (e.device) Write(dev + "/" + e.name, "");
    }
    const std::vector<PhysicalDrive> drives = ListPhysicalDrives(sys, dev);
    // Nine entries go in and five come out: loop1 has zero sectors, while ram0, sr0 and
    // mmcblk0boot0 are dropped despite having sectors and a node.
    ASSERT_EQ(drives.size(), 5u);
    // Loops follow the disks and go by number; a plain text comparison would put loop10 before
    // loop2.
    const char* order[] = {"nvme0n1", "sda", "sdb", "loop2", "loop10"};
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].number, static_cast<int>(i));
        EXPECT_EQ(drives[i].device, dev + "/" + order[i]);
    }
    EXPECT_FALSE(drives[1].readable);  // listed, with the reason
    EXPECT_EQ(drives[1].error, ENOENT);
    // 1000 sectors of 512 bytes, known even though the device itself cannot be opened.
    EXPECT_EQ(drives[1].sizeBytes, 512000u);
    EXPECT_TRUE(drives[2].readable);
    EXPECT_TRUE(drives[2].removable);
    EXPECT_TRUE(drives[3].loop);
    for (const char* name : {"sda", "vdc", "xvda", "nvme1n2", "mmcblk1"}) EXPECT_TRUE(IsWholeDiskName(name)) << name;
    for (const char* name : {"sda1", "nvme0n1p2", "mmcblk0p1", "mmcblk0rpmb", "loop0", "dm-0", "zram0"}) {
        EXPECT_FALSE(IsWholeDiskName(name)) << name;
    }
}
