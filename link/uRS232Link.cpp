#include "link/uRS232Link.h"

RS232Record RS232Data;

void RS232_Open() {}
void RS232_Close() {}
int RS232_SendBlock(const std::uint8_t*, std::uint8_t, std::uint8_t* sent)
{
    if (sent) *sent = 0;
    return 0;
}
int RS232_RecvChar(std::uint8_t*) { return kRecvEmpty; }
int RS232_ClearRxBuf() { return 0; }
void RS232_Polling() {}
void RS232_PutRxChar(std::uint8_t) {}
int RS232_InpLen() { return 0; }
