// The strip chart's sample buffers: capacity, order, channels and clamping.
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace qr::test {
namespace {

// Reads the channel's samples in index order from 0 to sampleCount, so each test can compare a
// whole buffer with one vector.
std::vector<int> samplesOf(const StripChart& s, int channel)
{
    std::vector<int> out;
    for (int i = 0; i < s.sampleCount(channel); ++i) out.push_back(s.sample(channel, i));
    return out;
}

TEST(StripChart, KeepsTheNewestSamplesUpToTheBufferSize)
{
    app();
    StripChart s;
    EXPECT_EQ(s.bufferSize(), 9999);
    s.setBufferSize(4);
    s.addChannel();
    // The buffer of 4 holds all of 1 to 3; adding 4 to 9 drops the oldest each time once full,
    // leaving 6 to 9.
    for (int v = 1; v <= 3; ++v) s.addSample(0, v);
    EXPECT_EQ(samplesOf(s, 0), (std::vector<int>{1, 2, 3}));
    for (int v = 4; v <= 9; ++v) s.addSample(0, v);
    EXPECT_EQ(samplesOf(s, 0), (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(s.lastSample(0), 9);

    // A smaller buffer keeps the newest; a larger one keeps all and grows again.
    s.setBufferSize(2);
    // Shrinking from 4 to 2 keeps the two newest, 8 and 9; after growing to 5, the five values 10
    // to 14 push out both, so only the new ones remain.
    EXPECT_EQ(samplesOf(s, 0), (std::vector<int>{8, 9}));
    s.setBufferSize(5);
    for (int v = 10; v <= 14; ++v) s.addSample(0, v);
    EXPECT_EQ(samplesOf(s, 0), (std::vector<int>{10, 11, 12, 13, 14}));
}

TEST(StripChart, ChannelsOutOfRangeTakeTheNearestEndAndValuesAreClamped)
{
    app();
    StripChart s;
    s.addSample(0, 5); // no channels: ignored
    EXPECT_EQ(s.sampleCount(0), 0);

    s.setMinValue(-10);
    s.setMaxValue(100);
    EXPECT_EQ(s.addChannel(Red), 0);
    EXPECT_EQ(s.addChannel(Green), 1);
    EXPECT_EQ(s.addChannel(Blue), 2);
    s.addSample(1, 50);
    s.addSample(7, 150);   // beyond the last channel: channel 2, clamped to 100
    s.addSample(-3, -40);  // below 0: channel 0, clamped to -10
    EXPECT_EQ(samplesOf(s, 0), (std::vector<int>{-10}));
    EXPECT_EQ(samplesOf(s, 1), (std::vector<int>{50}));
    EXPECT_EQ(samplesOf(s, 2), (std::vector<int>{100}));

    // Colour setters report false for index 3 when only 0 to 2 exist; reads out of range (colour
    // of channel 9, sample 5 of a one-sample channel) give 0 instead of taking the nearest end as
    // addSample does.
    EXPECT_TRUE(s.setChannelColor(2, Yellow));
    EXPECT_FALSE(s.setChannelColor(3, Yellow));
    EXPECT_EQ(s.channelColor(2), Yellow);
    EXPECT_EQ(s.channelColor(0), Red);
    EXPECT_EQ(s.channelColor(9), 0);
    EXPECT_EQ(s.sample(1, 5), 0);
}

TEST(StripChart, AReversedRangeStillClampsIntoIt)
{
    app();
    StripChart s;
    s.setMinValue(100);
    s.setMaxValue(0);
    s.addChannel();
    // With min 100 and max 0, 150 becomes 100 and -5 becomes 0, so clamping uses the lower and
    // higher of the two bounds whichever property holds them.
    s.addSample(0, 150);
    s.addSample(0, -5);
    s.addSample(0, 30);
    EXPECT_EQ(samplesOf(s, 0), (std::vector<int>{100, 0, 30}));
}

} // namespace
} // namespace qr::test
