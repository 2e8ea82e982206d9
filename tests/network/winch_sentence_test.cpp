/*
 * Checks the text of a winch sentence with its checksum, and the pacer that decides when a status
 * frame is passed on. Both are tested by plain calls, with no socket or event loop. The pacer
 * tests record the tension of each frame let through and call tick() themselves where one is
 * needed, so the results do not depend on time.
 */
#include "network/frame_pacer.h"
#include "network/winch_sentence.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

struct SentenceCase {
    const char *talker;
    const char *id;
    double tension, speed, payout;
    const char *expected;
};

class WinchSentences : public ::testing::TestWithParam<SentenceCase> {};

// The checksums were computed apart from the code (Python: reduce(xor, body bytes)).
TEST_P(WinchSentences, CarryTheValuesAndTheirChecksum)
{
    const SentenceCase &c = GetParam();
    // The text already in the string must survive: sentences are appended, and the checksum must
    // not take in what stood before.
    std::string out = "kept";
    appendWinchSentence(out, c.talker, c.id, c.tension, c.speed, c.payout);
    EXPECT_EQ(out, std::string("kept") + c.expected);
}

// Tension and speed are rounded to whole numbers (10999.6 gives 11000) and payout to one decimal,
// with a half going up: 0.25 gives 0.3, where printf-style rounding to even would give 0.2. The
// last row holds the largest 16-bit and 32-bit unsigned values, which must not turn into exponent
// form.
INSTANTIATE_TEST_SUITE_P(
    Network, WinchSentences,
    ::testing::Values(SentenceCase{"WI", "1", 1200, 350, 12345, "$WIWNC,1,1200,350,12345.0*6F\r\n"},
                      SentenceCase{"WI", "1", 0, 0, 0, "$WIWNC,1,0,0,0.0*5B\r\n"},
                      SentenceCase{"GP", "aft-2", 5500.4, 10999.6, 0.25,
                                   "$GPWNC,aft-2,5500,11000,0.3*3C\r\n"},
                      SentenceCase{"WI", "A_1", 65535, 65535, 4294967295.0,
                                   "$WIWNC,A_1,65535,65535,4294967295.0*78\r\n"}));

TEST(FramePacer, AtARateSendsOnlyTheNewestFrameAndNeverOneTwice)
{
    std::vector<double> sent;
    FramePacer pacer(20, [&sent](const StatusFrame &frame) { sent.push_back(frame.tension); });
    pacer.offer({0, 0, 1, 0});
    pacer.offer({0, 0, 2, 0});
    pacer.tick();
    pacer.tick(); // nothing new: nothing sent
    pacer.offer({0, 0, 3, 0});
    // Forgets the waiting frame, so the tick after it has nothing to send and 3 is missing from
    // the result.
    pacer.drop();
    pacer.tick();
    EXPECT_EQ(sent, (std::vector<double>{2}));
}

// No tick is called: at rate 0 offer itself passes the frame on, and none replaces another.
TEST(FramePacer, AtRateZeroSendsEveryFrameAtOnce)
{
    std::vector<double> sent;
    FramePacer pacer(0, [&sent](const StatusFrame &frame) { sent.push_back(frame.tension); });
    pacer.offer({0, 0, 1, 0});
    pacer.offer({0, 0, 2, 0});
    EXPECT_EQ(sent, (std::vector<double>{1, 2}));
}

} // namespace
} // namespace kestrow
