// The serial link: the receive ring and its line count, and open, close, send and receive
// over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "link/uRS232Link.h"
#include "serial/rs232.h"
#include "tests/support/test_application.h"
#include "tests/support/pty_pair.h"

namespace {

std::vector<std::uint8_t> TakeAll()
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t ch = 0;
    while (RS232_RecvChar(&ch) == 0) bytes.push_back(ch);
    return bytes;
}

class RingTest : public ::testing::Test {
protected:
    void SetUp() override { RS232_ClearRxBuf(); }
    void TearDown() override { RS232_ClearRxBuf(); }
};

TEST_F(RingTest, EmptyRingAnswers254AndLeavesTheByteAlone)
{
    std::uint8_t ch = 0x5A;
    EXPECT_EQ(RS232_RecvChar(&ch), kRecvEmpty);
    EXPECT_EQ(ch, 0x5A);
}

TEST_F(RingTest, BytesComeOutInOrderAcrossTheWrap)
{
    // Move the positions near the end of the buffer first.
    for (int i = 0; i < kRxRingSize - 3; ++i) RS232_PutRxChar(0);
    TakeAll();
    const std::vector<std::uint8_t> burst = {'a', 'b', 0x0A, 'c', 'd', 0x0A, 'e'};
    for (std::uint8_t b : burst) RS232_PutRxChar(b);
    EXPECT_EQ(RS232Data.lineCount, 2);
    EXPECT_EQ(RS232_InpLen(), 7);
    EXPECT_EQ(TakeAll(), burst);
    // Taking bytes leaves the line count to the consumer.
    EXPECT_EQ(RS232Data.lineCount, 2);
}

TEST_F(RingTest, AnEscapedLineFeedEndsNoLine)
{
    // 0x13 0x13 is an escaped escape: the line feed behind it ends the line.
    const std::vector<std::uint8_t> bytes = {0x77, 0x13, 0x0A, 0x41, 0x13, 0x13, 0x0A, 0x03};
    for (std::uint8_t b : bytes) RS232_PutRxChar(b);
    EXPECT_EQ(RS232Data.lineCount, 1);
    EXPECT_EQ(TakeAll(), bytes);
}

// A full ring never keeps a line with a hole, and never stays full of one unfinished line.
TEST_F(RingTest, ALineThatDoesNotFitIsDiscardedWholeAndReceptionGoesOn)
{
    using Bytes = std::vector<std::uint8_t>;
    const auto run = [](std::size_t n, std::uint8_t b) { return Bytes(n, b); };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Bytes ack = {0x03, 0x00, 0x0A};
    const Bytes held = cat({run(500, 'a'), {0x0A}});
    struct Case {
        const char* name;
        Bytes input;
        Bytes ring;  // what the ring holds afterwards
        int lines;
        unsigned long discarded;
    };
    const Case cases[] = {
        {"one unfinished line fills the ring", cat({run(kRxRingSize + 300, 'x'), {0x0A}, ack}), ack, 1, 1},
        {"complete lines stay, the unfinished one goes", cat({held, run(900, 'b'), {0x0A}, ack}), cat({held, ack}), 2,
         1},
        {"a line that finds the ring full of lines is dropped", cat({run(kRxRingSize - 1, 'c'), {0x0A}, ack}),
         cat({run(kRxRingSize - 1, 'c'), {0x0A}}), 1, 1},
        {"its line end is the byte that does not fit", cat({run(kRxRingSize, 'd'), {0x0A}, ack}), ack, 1, 1},
        {"an escaped line feed does not end a dropped line", cat({run(kRxRingSize, 'e'), {0x13, 0x0A, 'z', 0x0A}, ack}),
         ack, 1, 1},
        {"two lines too long, each counted", cat({run(1500, 'f'), {0x0A}, run(1500, 'g'), {0x0A}, ack}), ack, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RS232_ClearRxBuf();
        const unsigned long before = RS232_DiscardedLines();
        for (std::uint8_t b : c.input) RS232_PutRxChar(b);
        EXPECT_EQ(RS232Data.lineCount, c.lines);
        EXPECT_EQ(RS232_DiscardedLines() - before, c.discarded);
        EXPECT_EQ(TakeAll(), c.ring);
    }
}

TEST_F(RingTest, ClearEmptiesTheRingAndTheLineCount)
{
    for (std::uint8_t b : {0x01, 0x0A, 0x02, 0x0A}) RS232_PutRxChar(b);
    EXPECT_EQ(RS232_ClearRxBuf(), 0);
    EXPECT_EQ(RS232_InpLen(), 0);
    EXPECT_EQ(RS232Data.lineCount, 0);
    std::uint8_t ch = 0;
    EXPECT_EQ(RS232_RecvChar(&ch), kRecvEmpty);
}

TEST_F(RingTest, SendingOnAClosedLinkSendsNothing)
{
    ASSERT_EQ(RS232Data.isOpen, 0);
    const std::uint8_t frame[] = {0x05, 0x04, 0x0A};
    std::uint8_t sent = 0x77;
    EXPECT_EQ(RS232_SendBlock(frame, 3, &sent), 0);
    EXPECT_EQ(sent, 0);
}

// The link on a pseudo-terminal, as port 7 (KESTA_COM7 names the device).
class LinkOnPtyTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override
    {
        StartTestApplication();
        ASSERT_TRUE(pty_.ok());
        setenv("KESTA_COM7", pty_.device.c_str(), 1);
        RS232_ClearRxBuf();
        RS232Data.port = kPort;
        RS232_Open();
        ASSERT_EQ(RS232Data.isOpen, 1);
    }
    void TearDown() override
    {
        RS232_SetActivityNotify(nullptr);
        RS232_SetLineNotify(nullptr);
        RS232Data.port = kPort;
        RS232_Close();
        RS232_ClearRxBuf();
        RS232Data = RS232Record{};
        unsetenv("KESTA_COM7");
    }
    // Runs the event loop until lines complete lines are in the ring, for at most about two seconds.
    static bool WaitForLines(int lines)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (RS232Data.lineCount < lines && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return RS232Data.lineCount >= lines;
    }

    PtyPair pty_;
};

TEST_F(LinkOnPtyTest, OpenCapturesThePortAndSendsWhatItIsGiven)
{
    EXPECT_EQ(RS232Data.ioPort, kPort);
    // No escaping on the way out: 0x0A and 0x13 inside a block go as they are.
    const std::vector<std::uint8_t> block = {0x62, 0x0A, 0x13, 0x00, 0x0A};
    std::uint8_t sent = 0;
    EXPECT_EQ(RS232_SendBlock(block.data(), static_cast<std::uint8_t>(block.size()), &sent), 5);
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(pty_.Read(block.size()), block);
}

TEST_F(LinkOnPtyTest, TwoFramesInOneBurstLandInOrderWithTwoLines)
{
    const std::vector<std::uint8_t> burst = {0x03, 0x00, 0x0A, 0x05, 0x01, 0x0A, 0x09};
    pty_.Write(burst);
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(RS232Data.lineCount, 2);
    EXPECT_EQ(TakeAll(), std::vector<std::uint8_t>(burst.begin(), burst.end() - 1));
    RS232Data.lineCount = 0;  // as the consumer does
    // The start of a third line waits until its own line feed comes.
    pty_.Write({0x41, 0x0A});
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(TakeAll(), (std::vector<std::uint8_t>{0x09, 0x41, 0x0A}));
}

// The driver's queue holds 512 bytes: a line feed followed at once by more than that must
// still reach the ring, or the ring would wait for ever for a line.
TEST_F(LinkOnPtyTest, ALineFeedFollowedByALongBurstStillEndsItsLine)
{
    std::vector<std::uint8_t> burst = {0x03, 0x00, 0x0A};
    burst.insert(burst.end(), 1500, 'j');
    pty_.Write(burst);
    ASSERT_TRUE(WaitForLines(1));
    const std::vector<std::uint8_t> taken = TakeAll();
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(taken.begin(), taken.begin() + 3),
              (std::vector<std::uint8_t>{0x03, 0x00, 0x0A}));
}

TEST_F(LinkOnPtyTest, ReopeningEmptiesTheRingAndItsLineCount)
{
    for (std::uint8_t b : {0x03, 0x0A, 0x05}) RS232_PutRxChar(b);
    RS232_Close();
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(RS232_InpLen(), 3);  // closing leaves the ring alone
    RS232_Open();
    ASSERT_EQ(RS232Data.isOpen, 1);
    EXPECT_EQ(RS232_InpLen(), 0);
    // An old count would make the first bytes of the next answer look like a whole line.
    EXPECT_EQ(RS232Data.lineCount, 0);
}

TEST_F(LinkOnPtyTest, CloseAfterAPortChangeClosesBothNumbers)
{
    PtyPair other;
    ASSERT_TRUE(other.ok());
    setenv("KESTA_COM8", other.device.c_str(), 1);
    ASSERT_EQ(OpenComConfig(8, "", 19200, 0, 8, 1, 512, 512), 0);
    RS232Data.port = 8;
    RS232_Close();
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_LT(GetInQLen(kPort), 0);
    EXPECT_LT(GetInQLen(8), 0);
    unsetenv("KESTA_COM8");
    // Closing again does nothing.
    RS232_Close();
    EXPECT_EQ(RS232Data.isOpen, 0);
}

TEST_F(LinkOnPtyTest, ALostDeviceIsFlaggedAndCloseClearsTheFlag)
{
    pty_.CloseMaster();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (RS232Data.portLost == 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(RS232Data.portLost, 1);
    EXPECT_EQ(RS232Data.isOpen, 1);  // the link stays open until somebody closes it
    RS232_Close();
    EXPECT_EQ(RS232Data.portLost, 0);
}

// Every use of the line is activity; only a complete line or a lost port is news for the
// reader of the ring.
TEST_F(LinkOnPtyTest, SendsLinesAndALostPortCountAsActivity)
{
    static int used, lines;
    used = lines = 0;
    RS232_SetActivityNotify([] { ++used; });
    RS232_SetLineNotify([] { ++lines; });
    const std::uint8_t request[] = {0x05, 0x04, 0x0A};
    RS232_SendBlock(request, 3, nullptr);
    EXPECT_EQ(used, 1) << "a request";
    EXPECT_EQ(lines, 0) << "a request";
    pty_.Write({0x03, 0x00, 0x0A});
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(used, 2) << "an answer";
    EXPECT_EQ(lines, 1) << "an answer";
    pty_.CloseMaster();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (RS232Data.portLost == 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(used, 3) << "a lost port";
    EXPECT_EQ(lines, 2) << "a lost port";
    RS232_Close();
    RS232_SendBlock(request, 3, nullptr);
    EXPECT_EQ(used, 3) << "nothing goes out on a closed link";
}

TEST(LinkOpen, AMissingDeviceLeavesTheLinkClosed)
{
    StartTestApplication();
    setenv("KESTA_COM9", "/nonexistent/kesta-tty", 1);
    RS232Data.port = 9;
    RS232_Open();
    EXPECT_EQ(RS232Data.isOpen, 0);
    unsetenv("KESTA_COM9");
    RS232Data = RS232Record{};
}

}  // namespace
