#include "link/uRS232Link.h"

#include <array>

#include "link/lineFormat.h"
#include "serial/rs232.h"

RS232Record RS232Data;

namespace {

constexpr long kBaudRate = 19200;
constexpr int kParityNone = 0;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kQueueSize = 512;
constexpr int kEventMask = LWRS_RXFLAG;
constexpr int kNotifyCount = 100;  // has no effect with only the event-character event

std::array<std::uint8_t, kRxRingSize> rxBuffer;
int rxWriteIndex;
int rxReadIndex;
int inpLen;
void (*activityNotify)();
void (*lineNotify)();

// The line being received: its bytes held at the write end of the ring, whether the last
// byte seen was an escape, and whether the rest of it is being dropped.
int partialLength;
bool escapePending;
bool skippingLine;
unsigned long discardedLines;

// Takes the unfinished line back out of the ring.
void dropPartialLine()
{
    rxWriteIndex = (rxWriteIndex - partialLength + kRxRingSize) % kRxRingSize;
    inpLen -= partialLength;
    partialLength = 0;
}

void noteActivity()
{
    if (activityNotify) activityNotify();
}

}  // namespace

int RS232_InpLen() { return inpLen; }

void RS232_Open()
{
    RS232Data.portLost = 0;
    if (OpenComConfig(RS232Data.port, "", kBaudRate, kParityNone, kDataBits, kStopBits, kQueueSize, kQueueSize) < 0) {
        RS232Data.isOpen = 0;
        return;
    }
    RS232Data.isOpen = 1;
    // The count goes with the ring: a count left from the last session would make the start
    // of the first answer look like a whole line.
    RS232_ClearRxBuf();
    InstallComCallback(RS232Data.port, kEventMask, kNotifyCount, kLineFeed, RS232_ComCallback, nullptr);
    FlushInQ(RS232Data.port);
    FlushOutQ(RS232Data.port);
    RS232Data.ioPort = static_cast<std::uint8_t>(RS232Data.port);
}

void RS232_Close()
{
    if (RS232Data.isOpen == 0) return;
    // The operator may have changed port since the open; close both numbers.
    CloseCom(RS232Data.port);
    CloseCom(RS232Data.ioPort);
    RS232Data.isOpen = 0;
    RS232Data.portLost = 0;
}

int RS232_SendBlock(const std::uint8_t* data, std::uint8_t length, std::uint8_t* sent)
{
    if (sent) *sent = 0;
    if (RS232Data.isOpen == 0) return 0;
    const int rc = ComWrt(RS232Data.ioPort, data, length);
    if (sent) *sent = static_cast<std::uint8_t>(rc & 0xFF);
    noteActivity();
    return rc;
}

void RS232_ComCallback(int, int eventMask, void*)
{
    if (eventMask & LWRS_PORT_LOST) RS232Data.portLost = 1;
    if (eventMask & LWRS_RXFLAG) RS232_Polling();
    if (RS232Data.lineCount == 0 && !RS232Data.portLost) return;
    noteActivity();
    if (lineNotify) lineNotify();
}

void RS232_SetActivityNotify(void (*notify)()) { activityNotify = notify; }
void RS232_SetLineNotify(void (*notify)()) { lineNotify = notify; }

void RS232_Polling()
{
    int n = GetInQLen(RS232Data.ioPort);
    if (n > kRxRingSize) n = kRxRingSize;
    if (n <= 0) return;
    std::array<std::uint8_t, kRxRingSize> local;
    n = ComRd(RS232Data.ioPort, local.data(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) RS232_PutRxChar(local[i]);
}

unsigned long RS232_DiscardedLines() { return discardedLines; }

void RS232_PutRxChar(std::uint8_t ch)
{
    const bool lineEnd = ch == kLineFeed && !escapePending;
    escapePending = !escapePending && ch == kEscape;
    if (skippingLine) {
        skippingLine = !lineEnd;
        return;
    }
    if (inpLen >= kRxRingSize) {
        // Dropping just this byte would leave a line with a hole, or glue two lines together
        // when the byte is a line end, and either could read as some other frame. Nothing
        // would drain a ring full of one unfinished line, so it goes too.
        dropPartialLine();
        ++discardedLines;
        skippingLine = !lineEnd;
        return;
    }
    ++inpLen;
    rxBuffer[rxWriteIndex] = ch;
    rxWriteIndex = (rxWriteIndex + 1) % kRxRingSize;
    ++partialLength;
    if (lineEnd) {
        ++RS232Data.lineCount;
        partialLength = 0;
    }
}

int RS232_RecvChar(std::uint8_t* ch)
{
    if (inpLen == 0) return kRecvEmpty;
    --inpLen;
    if (partialLength > inpLen) partialLength = inpLen;
    *ch = rxBuffer[rxReadIndex];
    rxReadIndex = (rxReadIndex + 1) % kRxRingSize;
    return 0;
}

int RS232_ClearRxBuf()
{
    inpLen = 0;
    rxReadIndex = rxWriteIndex = 0;
    RS232Data.lineCount = 0;
    partialLength = 0;
    escapePending = false;
    skippingLine = false;
    return 0;
}
