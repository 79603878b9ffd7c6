// The looks the tests keep: each picture in the build folder's screens folder, and one page that
// shows them all with their names.
#include "../../TB.UI.Graphics/Tests/Support/TBTestScreens.h"
#include "TBStreamTestSupport.h"
#include "TBTestEnvironment.h"
#include "TBUIImageData.h"

#include <gtest/gtest.h>

TEST(TBUIPScreens, EveryKeptPictureIsInThePageUnderItsName)
{
    TBTestTempDir build;
    TBTestEnvironment folder("TB_BINARY_DIR", build.Path().c_str());
    std::string const screens = build.Path() + "/screens";
    TBTestKeepScreen(std::vector<uint32_t>(6, 0xFFFF0000u), 3, 2, "Red.png");
    TBTestKeepScreen(std::vector<uint32_t>(4, 0xFF0000FFu), 2, 2, "Blue.png");
    // A picture made elsewhere, and one kept again under its name: it replaces the first.
    TBTestKeepScreenFile(screens + "/Red.png", "Copy.png");
    TBTestKeepScreen(std::vector<uint32_t>(1, 0xFF00FF00u), 1, 1, "Red.png");

    std::string const page = TBTestReadFile(screens + "/index.html");
    size_t const blue = page.find("<img src=\"Blue.png\"");
    size_t const copy = page.find("<img src=\"Copy.png\"");
    size_t const red = page.find("<img src=\"Red.png\"");
    ASSERT_NE(blue, std::string::npos) << page;
    ASSERT_NE(copy, std::string::npos) << page;
    ASSERT_NE(red, std::string::npos) << page;
    EXPECT_LT(blue, copy);
    EXPECT_LT(copy, red);
    EXPECT_NE(page.find("<figcaption>Copy.png</figcaption>"), std::string::npos);
    // Nothing half-written stays: only the pictures and the page.
    int files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(screens))
    {
        files++;
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    EXPECT_EQ(files, 4);

    TBUIImageData image;
    ASSERT_EQ(image.LoadFile(TBString::FromBytes((screens + "/Copy.png").c_str(), TBString::kEncodingUTF8)),
              0u);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPixels()[0].GetRed(), 255u);
    ASSERT_EQ(image.LoadFile(TBString::FromBytes((screens + "/Red.png").c_str(), TBString::kEncodingUTF8)),
              0u);
    EXPECT_EQ(image.GetWidth(), 1);

    // Without a build folder nothing is kept.
    TBTestEnvironment none("TB_BINARY_DIR", "");
    EXPECT_EQ(TBTestScreensFolder(), "");
}
