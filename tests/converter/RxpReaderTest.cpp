/*
 * Tests convertRxp against an in-memory point stream installed through setScanIfc, so every
 * scan-interface call can be watched and made to fail. The fake records the URI and flags it was
 * opened with, the size of each block requested and how often it was closed. It hands out points
 * block by block until a read returns none. Each test checks the transcript, the error stream and
 * the point file; scans are stored without offsets, and an earlier offset file of the same name is
 * removed. SetUp and TearDown install and restore the table around each test, because the free
 * functions share fake.
 */
#include "Readers.h"
#include "ScanIfcTable.h"

#include "TestFiles.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace pontrel;
using namespace testfiles;

namespace {

// A point stream in memory that can fail at each of the library's calls.
struct FakeStream
{
    std::vector<std::array<float, 3>> points;
    bool failOpen = false;
    int failReadAtBlock = -1; // block index whose read fails
    bool failClose = false;
    std::uint32_t extraCount = 0; // added to the delivered count, as a faulty library might
    std::string lastError = "no such scan";

    // What the converter did.
    std::string openedUri;
    int openFlags = -1;
    // Block size of every read call, pushed even before a failing read returns, so its length
    // counts every call made.
    std::vector<std::uint32_t> wanted;
    int closes = 0;
    // Index of the next point to hand out; set it back to 0 to replay the stream.
    std::size_t next = 0;
};

// The free functions reach the test's stream through this pointer, which is set in SetUp and
// cleared in TearDown.
FakeStream* fake = nullptr;
// Its address serves as the stream handle, so every call can check it gets back the handle
// fakeOpen gave out.
int handleTarget;

int fakeOpen(const char* uri, int flags, scanifc_stream_handle* stream)
{
    fake->openedUri = uri;
    fake->openFlags = flags;
    // Any nonzero result counts as failure to the converter.
    if (fake->failOpen)
        return 3;
    *stream = &handleTarget;
    return 0;
}

int fakeRead(scanifc_stream_handle stream, std::uint32_t want, float* xyz, unsigned char* attributes,
    unsigned char* times, std::uint32_t* got, std::int32_t* endOfFrame)
{
    EXPECT_EQ(stream, &handleTarget);
    EXPECT_NE(attributes, nullptr);
    EXPECT_NE(times, nullptr);
    EXPECT_NE(endOfFrame, nullptr);
    // A read fails when its index, the number of calls made so far, equals failReadAtBlock.
    if (static_cast<int>(fake->wanted.size()) == fake->failReadAtBlock) {
        fake->wanted.push_back(want);
        return 5;
    }
    fake->wanted.push_back(want);
    std::uint32_t n = 0;
    while (n < want && fake->next < fake->points.size()) {
        std::memcpy(xyz + 3 * n, fake->points[fake->next].data(), 3 * sizeof(float));
        ++n;
        ++fake->next;
    }
    // Scribble over what the converter must not use.
    std::memset(attributes, 0xab, 16 * static_cast<std::size_t>(want));
    std::memset(times, 0xcd, 8 * static_cast<std::size_t>(want));
    *endOfFrame = 1;
    *got = n == 0 ? 0 : n + fake->extraCount;
    return 0;
}

int fakeClose(scanifc_stream_handle stream)
{
    EXPECT_EQ(stream, &handleTarget);
    ++fake->closes;
    return fake->failClose ? 7 : 0;
}

int fakeLastError(char* message, std::uint32_t size, std::uint32_t* length)
{
    // The converter must pass a 512-byte message buffer.
    EXPECT_EQ(size, 512u);
    *length = static_cast<std::uint32_t>(fake->lastError.size());
    std::snprintf(message, size, "%s", fake->lastError.c_str());
    return 0;
}

class PontrelRxpReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = &stream;
        // setScanIfc returns the table it replaced, which TearDown puts back.
        previous = setScanIfc(ScanIfcTable { &fakeOpen, &fakeRead, &fakeClose, &fakeLastError });
    }
    void TearDown() override
    {
        setScanIfc(previous);
        fake = nullptr;
    }

    // n points (i, -i, i / 4) of which every point is at a distinct distance.
    void fill(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            stream.points.push_back({ float(i), -float(i), float(i) / 4 });
    }
    std::string recordsOf(std::size_t from, std::size_t to) const
    {
        std::string out;
        for (std::size_t i = from; i < to; ++i)
            out += records({ stream.points[i][0], stream.points[i][1], stream.points[i][2] });
        return out;
    }
    void run(int filter = 0, double minSq = 0, double maxSq = 0)
    {
        Captured o, e;
        convertRxp(path.c_str(), filter, minSq, maxSq, o.get(), e.get());
        out = o.text();
        err = e.text();
    }

    FakeStream stream;
    ScanIfcTable previous {};
    TempDir dir;
    std::string path = dir / "scan.rxp";
    std::string bov = dir / "scan.bov";
    std::string out, err;
};

} // namespace

TEST_F(PontrelRxpReader, OpenFailurePrintsTheLibraryTextAndTouchesNoFile)
{
    stream.failOpen = true;
    writeFile(bov, "earlier");
    writeFile(dir / "scan.boh", binary64({ 5000, 7000, 0 }));
    run();
    EXPECT_EQ(out, "Data Structure Size = 12\nno such scan\n");
    EXPECT_EQ(err, "Cannot open: " + path + "\n");
    EXPECT_EQ(stream.openedUri, path);
    EXPECT_EQ(stream.openFlags, 0);
    EXPECT_TRUE(stream.wanted.empty());
    EXPECT_EQ(readFile(bov), "earlier");
    EXPECT_EQ(readFile(dir / "scan.boh"), binary64({ 5000, 7000, 0 }));
}

TEST_F(PontrelRxpReader, FullBlocksAndAShortLastBlockAreStoredUnchanged)
{
    // 2500 points at 1024 per request give two full blocks, one block of 452, and a fourth read
    // that returns nothing and ends the loop.
    fill(2 * 1024 + 452);
    stream.points[5] = { 1.0e30f, -3.5e-20f, 2500.75f }; // no offset for scans
    // An offset file of an earlier text conversion of the same name would misplace the scan.
    writeFile(dir / "scan.boh", binary64({ 5000, 7000, 0 }));
    run();
    EXPECT_EQ(
        out, "Data Structure Size = 12\nCompleted converting 2500 of 2500 points in file " + path + "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(stream.wanted, (std::vector<std::uint32_t> { 1024, 1024, 1024, 1024 }));
    EXPECT_EQ(stream.closes, 1);
    EXPECT_EQ(readFile(bov), recordsOf(0, 2500));
    EXPECT_FALSE(exists(dir / "scan.boh"));
}

TEST_F(PontrelRxpReader, ReadFailureKeepsThePartialFileWithoutCompletion)
{
    fill(3000);
    // The third read fails. The 2048 points of the first two blocks stay in the file, the stream
    // is still closed once, and no completion line is printed.
    stream.failReadAtBlock = 2;
    run();
    EXPECT_EQ(out, "Data Structure Size = 12\n");
    EXPECT_EQ(err, "Error reading " + path + "\n");
    EXPECT_EQ(stream.closes, 1);
    EXPECT_EQ(readFile(bov), recordsOf(0, 2048));
}

TEST_F(PontrelRxpReader, CloseFailureKeepsEveryPointWithoutCompletion)
{
    fill(10);
    stream.failClose = true;
    run();
    EXPECT_EQ(out, "Data Structure Size = 12\n");
    EXPECT_EQ(err, "Error, closing " + path + "\n");
    EXPECT_EQ(readFile(bov), recordsOf(0, 10));
}

TEST_F(PontrelRxpReader, DiskFullMidRecordLeavesWholeRecordsOnly)
{
    fill(1500);
    // 4096 bytes end 4 bytes into record 342.
    const std::string written
        = withFileSizeLimit(4096, [this](std::FILE* o) { convertRxp(path.c_str(), 0, 0, 0, o, o); });
    // 4096 bytes hold 341 whole 12-byte records and 4 bytes of the next.
    EXPECT_EQ(written, "Data Structure Size = 12\nError writing " + bov + "\n");
    EXPECT_EQ(readFile(bov), recordsOf(0, 341));
}

TEST_F(PontrelRxpReader, RangeFilterOnStreamCoordinates)
{
    stream.points = { { 50, 0, 0 }, { 0, 2, 0 }, { 0, 0, 1.99f }, { 30, 0, 40 }, { 50.5f, 0, 0 } };
    // Distances 50, 2, 1.99, 50 and 50.5 against squared bounds 4 and 2500 keep three points.
    run(1, 2.0 * 2.0, 50.0 * 50.0);
    EXPECT_EQ(out, "Data Structure Size = 12\nCompleted converting 3 of 5 points in file " + path + "\n");
    EXPECT_EQ(readFile(bov), records({ 50, 0, 0, 0, 2, 0, 30, 0, 40 }));

    // Rewinds the fake so the second run sees the same five points.
    stream.next = 0;
    run(1, 50.0 * 50.0, 2.0 * 2.0);
    EXPECT_EQ(out, "Data Structure Size = 12\nCompleted converting 0 of 5 points in file " + path + "\n");
    EXPECT_EQ(readFile(bov), "");
}

TEST_F(PontrelRxpReader, CountBeyondTheBlockIsNeverReadPastTheBuffer)
{
    fill(1024);
    // Each non-empty read claims 5000 more points than it delivered. The stored count stays at the
    // 1024 that fit in the block.
    stream.extraCount = 5000;
    run();
    EXPECT_EQ(
        out, "Data Structure Size = 12\nCompleted converting 1024 of 1024 points in file " + path + "\n");
    EXPECT_EQ(readFile(bov), recordsOf(0, 1024));
}

TEST_F(PontrelRxpReader, OutputThatCannotBeCreatedClosesTheStream)
{
    fill(3);
    testfiles::fs::create_directory(bov);
    run();
    EXPECT_EQ(out, "Data Structure Size = 12\nCannot create output file " + bov + "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(stream.closes, 1);
    // The output file is tried after opening and before any read, and the stream is closed even
    // so.
    EXPECT_TRUE(stream.wanted.empty());
}

TEST(PontrelRxpStandIn, WithoutTheMakersLibraryRxpNeedsIt)
{
#ifdef CORVANE_WITH_SCANIFC
    GTEST_SKIP() << "built with the maker's library";
#endif
    TempDir dir;
    const std::string path = dir / "scan.rxp";
    writeFile(path, "anything");
    Captured out, err;
    // Without the library, the converter prints why, reports the open as failed on the error
    // stream and creates no point file.
    convertRxp(path.c_str(), 0, 0, 0, out.get(), err.get());
    EXPECT_EQ(out.text(),
        "Data Structure Size = 12\n"
        "RXP files need the scanner maker's scan interface library (scanifc-mt), which this build of Pontrel "
        "does not include\n");
    EXPECT_EQ(err.text(), "Cannot open: " + path + "\n");
    EXPECT_FALSE(exists(dir / "scan.bov"));
}
