// Every banner's text stays readable on its fill in every look, and the night look's notices
// stay inside its brightness limit while doing so.
#include "core/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow::palette {
namespace {

TEST(Contrast, TheRatioFollowsTheWcagFormula)
{
    EXPECT_DOUBLE_EQ(contrastRatio(0xFF000000, 0xFFFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(0xFFFFFFFF, 0xFF000000), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(0xFF646464, 0xFF646464), 1.0);
    // The grey #777777 on white is the usual example of a pair just under 4.5:1.
    EXPECT_NEAR(contrastRatio(0xFF777777, 0xFFFFFFFF), 4.48, 0.01);
    // What the night look had: grey on dark red, about 2.6:1.
    EXPECT_NEAR(contrastRatio(0xFF646464, 0xFF4A0E0E), 2.6, 0.05);
    EXPECT_NEAR(nightBrightness(0xFF646464), 100.0, 1e-9);
}

struct Pair {
    std::string name;
    Argb fill;
    Argb text;
    bool dimmedAtNight; // a notice, which the night look keeps under its brightness limit
};

std::vector<Pair> bannerPairs(const Palette &look)
{
    return {{"notice", look.statusBanner, look.statusBannerText, true},
            {"caution", look.cautionBanner, look.cautionBannerText, true},
            {"note", look.noteFill, look.noteText, true},
            {"alarm", kAlarmRed, kAlarmBannerText, false},
            {"alarm flashing", kBannerFlashDark, kAlarmBannerText, false},
            {"warning", kWarningAmber, kWarningBannerText, false}};
}

struct Look {
    const char *name;
    const Palette &palette;
    bool night;
};

TEST(Contrast, EveryBannerReadsAtLeastFourAndAHalfToOneInEveryLook)
{
    const Look looks[] = {{"day", kDay, false}, {"dusk", kDusk, false}, {"night", kNight, true}};
    for (const Look &look : looks) {
        for (const Pair &pair : bannerPairs(look.palette)) {
            SCOPED_TRACE(std::string(look.name) + " " + pair.name);
            // Opaque, so that the page behind cannot change the ratio.
            EXPECT_EQ(pair.fill >> 24, 0xFFu);
            EXPECT_EQ(pair.text >> 24, 0xFFu);
            EXPECT_GE(contrastRatio(pair.fill, pair.text), 4.5);
            if (look.night && pair.dimmedAtNight) {
                EXPECT_LE(nightBrightness(pair.fill), kNightBrightnessLimit);
                EXPECT_LE(nightBrightness(pair.text), kNightBrightnessLimit);
            }
        }
    }
}

} // namespace
} // namespace kestrow::palette
