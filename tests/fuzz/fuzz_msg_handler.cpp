// The response dispatcher on an arbitrary byte stream, through the timer tick that runs it
// in the program. Input: a mode byte, a pace byte, then the bytes as they come off the line.
//   mode bit 0: the controller's software version is 18 (new image layout), else 17 (old);
//   mode bit 1: a connection is being completed; bit 2: a write is pending;
//   mode bit 3: the Diagnostics panel is open.
// The pace byte says how many bytes arrive between two ticks (pace * 5 + 1, so that some
// paces overfill the 1024-byte ring). The port is closed: requests the handlers send go
// nowhere. After every tick no complete line may be left counted in the ring.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/KestaService.h"
#include "link/uRS232Link.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funCOM.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/funDiag.h"
#include "protocol/mMessage.h"
#include "tests/fuzz/fuzz_panels.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::uint8_t kNewLayoutVersion = 18;
constexpr std::uint8_t kOldLayoutVersion = 17;
constexpr std::size_t kPaceStep = 5;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_msg_handler: %s\n", what);
    std::abort();
}

void Tick()
{
    onTimer(apData_pmain, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    if (RS232Data.lineCount != 0) Broken("a tick left complete lines counted in the ring");
}

template <typename T>
bool IsZero(const T& record)
{
    static const T zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

bool RecordsAreZero()
{
    return IsZero(objPedal) && IsZero(objPPM) && IsZero(objCM) && IsZero(objSPDLMT) && IsZero(objCAN) &&
           IsZero(objEXT);
}

// Zero records and a disconnected panel showing them: where every input starts, so that a
// finding replays on its own.
void Baseline()
{
    objPedal = {}, objPPM = {}, objCM = {}, objSPDLMT = {}, objCAN = {}, objEXT = {};
    fUTI_SetObj2Table();
    fUTI_SetObj2CANTable();
    fCOM_ShowConnected(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzPanels();
    Baseline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::size_t pace = std::size_t{data[1]} * kPaceStep + 1;
    data += 2, size -= 2;

    RS232_ClearRxBuf();
    MSGData = MsgRecord{};
    MSGData.swVersion = (mode & 0x01) ? kNewLayoutVersion : kOldLayoutVersion;
    apData_bCheckPort = (mode >> 1) & 1;
    fPRO_SetProgramming((mode >> 2) & 1);
    fDAGData_bDebug = (mode >> 3) & 1;
    std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);

    for (std::size_t at = 0; at < size; at += pace) {
        for (std::size_t i = at; i < size && i < at + pace; ++i) RS232_PutRxChar(data[i]);
        Tick();
    }
    Tick();

    const bool connected = bComConnected != 0;
    bComConnected = 0;
    apData_bCheckPort = 0;
    fPRO_SetProgramming(0);
    fDAGData_bDebug = 0;
    if (connected || !RecordsAreZero()) Baseline();
    SettleFuzzPanels();
    return 0;
}
