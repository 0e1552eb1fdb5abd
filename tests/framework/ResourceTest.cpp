/*
 * Checks the resources compiled into the client. Each PNG in kPictures must be found by
 * FindResourceBytes, decode with CImage at its listed size and carry an alpha channel, and the
 * application icon must be present. An id missing from the table, or a type that has no resources,
 * yields an empty optional.
 */
#include <gtest/gtest.h>

#include "framework/Image.h"
#include "framework/Resource.h"

namespace {

// Every picture of the client, with the size the windows are laid out for.
struct Picture {
    UINT id;
    int width;
    int height;
};

// The ids are not in ascending order; the loop checks each entry on its own, so the order does not
// matter.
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

TEST(Resources, AnUnknownIdOrTypeIsMissing) {
    // 146 lies within the span of PNG ids but has no entry in kPictures.
    EXPECT_FALSE(FindResourceBytes("PNG", 146).has_value());
    // 140 is a PNG id, so this lookup fails on the type alone.
    EXPECT_FALSE(FindResourceBytes("BITMAP", 140).has_value());
}

}  // namespace
