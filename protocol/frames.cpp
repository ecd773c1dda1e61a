/*
 * Takes unescaped frames out of the serial receive ring and sends frames unchanged. MSG_TakeFrame
 * consumes bytes up to a line feed and keeps RS232Data.lineCount in step.
 */
#include "protocol/frames.h"

#include "link/lineFormat.h"
#include "link/uRS232Link.h"

namespace {

constexpr int kShortFrameSize = 3;

}  // namespace

int MSG_TakeFrame(std::uint8_t* out, int capacity)
{
    int length = 0;
    std::uint8_t ch = 0;
    while (RS232_RecvChar(&ch) == 0) {
        if (ch == kLineFeed) {
            --RS232Data.lineCount;
            return length;
        }
        // The ring ends no line right behind an escape byte, so the escaped byte is there.
        if (ch == kEscape && RS232_RecvChar(&ch) == 0) ch = static_cast<std::uint8_t>(ch - 1);
        // Bytes past capacity are dropped but still counted, so the caller sees the true length.
        if (length < capacity) out[length] = ch;
        ++length;
    }
    // The ring ran dry without a line end, so the count is cleared.
    RS232Data.lineCount = 0;
    return -1;
}

void MSG_SendFrame(const std::uint8_t* frame, int length)
{
    std::uint8_t sent = 0;
    RS232_SendBlock(frame, static_cast<std::uint8_t>(length), &sent);
}

void MSG_SendShortFrame(std::uint8_t* buffer, std::uint8_t code, std::uint8_t body)
{
    buffer[0] = code;
    buffer[1] = body;
    buffer[2] = kLineFeed;
    MSG_SendFrame(buffer, kShortFrameSize);
}
