// A fixture for tests that drive the main panel: the panels are loaded once, and every
// record, the serial link state, the product identity and both databases are put back
// as they were after each test.
#pragma once

#include <gtest/gtest.h>

#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "model/records.h"
#include "panels/funCOM.h"
#include "panels/funProgram.h"
#include "protocol/mMessage.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/log_lines.h"

struct SavedGlobals {
    PedalRecord pedal = objPedal;
    PpmRecord ppm = objPPM;
    CmRecord cm = objCM;
    SpdLmtRecord spdlmt = objSPDLMT;
    CanRecord can = objCAN;
    ExtRecord ext = objEXT;
    CmAddRecord cmAdd = objCMAdd;
    RS232Record link = RS232Data;
    MsgRecord msg = MSGData;
    CanDatabase canDatabase = CAMData;
    OemPresetTable presets = CMBData;

    ~SavedGlobals()
    {
        objPedal = pedal;
        objPPM = ppm;
        objCM = cm;
        objSPDLMT = spdlmt;
        objCAN = can;
        objEXT = ext;
        objCMAdd = cmAdd;
        RS232Data = link;
        MSGData = msg;
        CAMData = canDatabase;
        CMBData = presets;
    }
};

// Puts the link, the dispatcher and the port connection back to their idle start: empty
// ring, closed link, no version, no connection or write pending, the disconnected look of
// the panel and an empty log. Closes no port: the caller disconnects first.
inline void ResetConnection()
{
    RS232_ClearRxBuf();
    RS232Data = RS232Record{};
    MSGData = MsgRecord{};
    apData_bCheckPort = 0;
    bComConnected = 0;
    fPRO_SetProgramming(0);
    fCOM_ForgetLostPort();
    fCOM_ShowConnected(0);
    ClearLog();
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        ClearLog();
        // The edit guard's question is answered yes, as an operator who means the command
        // would; message and file popups stay as each test sets them.
        PopupAnswerer answerer;
        answerer.confirm = [](std::string_view, std::string_view) { return true; };
        SetPopupAnswerer(answerer);
    }

    static int ResistorPage() { return PageHandle(1); }
    static int Value(int panel, int control)
    {
        int v = -1;
        GetCtrlVal(panel, control, v);
        return v;
    }
    static int Dimmed(int panel, int control)
    {
        int v = -1;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, v);
        return v;
    }

private:
    SavedGlobals saved_;
};
