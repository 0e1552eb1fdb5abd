#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QResource>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/drawing/Icon.h"
#include "framework/drawing/Image.h"
#include "framework/drawing/Pictures.h"
#include "support/FrameworkInternals.h"

namespace {

// Every picture of the client, with the size the windows are laid out for.
struct Picture {
    UINT id;
    int width;
    int height;
};

constexpr Picture kPictures[] = {
    {109, 636, 142}, {140, 1010, 643}, {141, 434, 23}, {142, 22, 22}, {143, 22, 22},
    {144, 25, 25},   {145, 25, 25},    {147, 25, 25},  {148, 25, 25}, {150, 272, 35},
    {151, 46, 35},   {152, 272, 35},   {164, 173, 57}, {116, 18, 18}, {185, 18, 18},
    {158, 18, 18},   {159, 18, 18},    {160, 18, 18},  {161, 18, 18}, {162, 18, 18},
    {163, 18, 18},   {168, 18, 18},    {169, 18, 18},  {170, 16, 16}, {171, 16, 16},
    {172, 16, 16},   {173, 16, 16},    {174, 16, 16},  {175, 16, 16}, {167, 332, 155},
    {178, 73, 28},   {179, 73, 28},    {180, 22, 22},  {181, 22, 22},
};

TEST(Resources, EveryPictureIsCompiledInAtItsSizeWithAlpha) {
    for (const Picture& picture : kPictures) {
        const auto bytes = FindResourceBytes("PNG", picture.id);
        ASSERT_TRUE(bytes.has_value()) << "PNG " << picture.id;
        CImage image;
        ASSERT_TRUE(image.Load(bytes->data(), bytes->size())) << "PNG " << picture.id;
        EXPECT_EQ(image.GetWidth(), picture.width) << "PNG " << picture.id;
        EXPECT_EQ(image.GetHeight(), picture.height) << "PNG " << picture.id;
        EXPECT_TRUE(image.HasAlphaChannel()) << "PNG " << picture.id;
    }
}

TEST(Resources, TheApplicationIconIsCompiledIn) {
    EXPECT_TRUE(FindResourceBytes("ICON", 128).has_value());
}

TEST(Resources, TheIdsOfATypeAreItsPictures) {
    std::vector<UINT> expected;
    for (const Picture& picture : kPictures) expected.push_back(picture.id);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FindResourceIds("PNG"), expected);
    EXPECT_EQ(FindResourceIds("ICON"), std::vector<UINT>{128});
    EXPECT_TRUE(FindResourceIds("BITMAP").empty());
}

TEST(Resources, AnUnknownIdOrTypeIsMissing) {
    EXPECT_FALSE(FindResourceBytes("PNG", 146).has_value());
    EXPECT_FALSE(FindResourceBytes("BITMAP", 140).has_value());
}

TEST(Pictures, ThoseDecodedAheadAreTheResourcesAsADecodeGivesThem) {
    framework::PreloadPictures();
    framework::PreloadPictures();
    for (const Picture& picture : kPictures) {
        const auto bytes = FindResourceBytes("PNG", picture.id);
        ASSERT_TRUE(bytes.has_value()) << "PNG " << picture.id;
        EXPECT_EQ(framework::Picture(picture.id),
                  framework::DecodePicture(bytes->data(), bytes->size()))
            << "PNG " << picture.id;
    }
    EXPECT_TRUE(framework::Picture(146).isNull());
}

// Pictures are decoded once; what one image writes into its pixels is seen
// neither by the other images of that picture nor by later loads.
TEST(Pictures, EveryImageOfAPictureOwnsItsPixels) {
    CImage written;
    CImage other;
    ASSERT_TRUE(written.LoadPicture(140));
    ASSERT_TRUE(other.LoadPicture(140));
    std::memset(written.GetBits(), 0x5A, static_cast<std::size_t>(written.GetPitch()));

    CImage later;
    ASSERT_TRUE(later.LoadPicture(140));
    for (CImage* unwritten : {&other, &later}) {
        EXPECT_NE(std::memcmp(unwritten->GetBits(), written.GetBits(),
                              static_cast<std::size_t>(written.GetPitch())),
                  0);
    }
    const auto bytes = FindResourceBytes("PNG", 140);
    EXPECT_EQ(framework::Picture(140), framework::DecodePicture(bytes->data(), bytes->size()));
}

// Let go while the worker may still be decoding: the images handed out keep
// their pixels, and a picture asked for again is decoded anew, the same.
TEST(Pictures, ReleasedPicturesAreDecodedAgainWhenAskedFor) {
    framework::PreloadPictures();
    const QImage before = framework::Picture(140);
    framework::ReleasePictures();
    const QImage after = framework::Picture(140);
    EXPECT_EQ(after, before);
    EXPECT_NE(after.constBits(), before.constBits());
    for (const Picture& picture : kPictures) {
        EXPECT_FALSE(framework::Picture(picture.id).isNull()) << "PNG " << picture.id;
    }
}

// How many of the whole pages within `size` bytes from `begin` are in this
// process's memory (the present bit of /proc/self/pagemap), and how many
// there are.
std::pair<int, int> PagesPresent(const uchar* begin, qint64 size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::pair<int, int> counts{0, 0};
    for (std::uintptr_t p = (start + page - 1) / page; p < (start + size) / page; ++p) {
        std::uint64_t entry = 0;
        if (pread(map, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) != sizeof entry) {
            entry = 0;
        }
        counts.first += static_cast<int>(entry >> 63);
        ++counts.second;
    }
    close(map);
    return counts;
}

// The program's pages that hold a picture encoded, read to decode it, go back
// to the system with the decoded pictures, and come again from the file.
TEST(Pictures, ReleasedPicturesLeaveTheirBytesToTheProgramsFile) {
    const QResource resource(":/png/140.png");
    ASSERT_NE(resource.data(), nullptr);
    const auto bytes = FindResourceBytes("PNG", 140);
    ASSERT_TRUE(bytes.has_value());
    const auto [readPresent, pages] = PagesPresent(resource.data(), resource.size());
    ASSERT_GT(pages, 0);
    EXPECT_EQ(readPresent, pages);

    framework::ReleasePictures();
    EXPECT_EQ(PagesPresent(resource.data(), resource.size()).first, 0);
    EXPECT_EQ(FindResourceBytes("PNG", 140), bytes);
    EXPECT_FALSE(framework::Picture(140).isNull());
}

TEST(Pictures, AnIdWithoutAPictureLoadsNothing) {
    CImage image;
    ASSERT_TRUE(image.LoadPicture(109));
    EXPECT_FALSE(image.LoadPicture(146));
    EXPECT_TRUE(image.IsNull());
}

TEST(Icons, LoadIconFindsTheApplicationIcon) {
    HICON icon = LoadIcon(IDR_MAINFRAME);
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(DestroyIcon(icon), TRUE);
}

// Every window loads the program's icon: one decoded picture serves them
// all, and a destroyed handle takes nothing from the others.
TEST(Icons, HandlesToOneIconShareItsPicture) {
    HICON first = LoadIcon(IDR_MAINFRAME);
    HICON second = LoadIcon(IDR_MAINFRAME);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const QSize size(256, 256);
    EXPECT_EQ(first->icon.pixmap(size).cacheKey(), second->icon.pixmap(size).cacheKey());
    DestroyIcon(first);
    EXPECT_FALSE(second->icon.pixmap(size).isNull());
    HICON third = LoadIcon(IDR_MAINFRAME);
    EXPECT_EQ(third->icon.pixmap(size).cacheKey(), second->icon.pixmap(size).cacheKey());
    DestroyIcon(second);
    DestroyIcon(third);
}

TEST(Icons, LoadIconOfAMissingResourceIsNull) { EXPECT_EQ(LoadIcon(9999), nullptr); }

}  // namespace
