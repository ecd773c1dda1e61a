// A fixture for tests that drive the main panel: the panels are loaded once, and every
// global (records, link state, product identity, access level, databases...) is reset to
// its start value after each test.
#pragma once

#include <gtest/gtest.h>

#include "app/globals.h"
#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "model/records.h"
#include "panels/funCOM.h"
#include "panels/funProgram.h"
#include "protocol/mMessage.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/log_lines.h"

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
    // After the derived fixture's TearDown, which may still need the test's state.
    ~PanelTest() override { KestaService_ResetState(); }

    void SetUp() override
    {
        StartKestaPanels();
        ClearLog();
        // The edit guard's question is answered yes, as an operator who means the command
        // would; message and file popups stay as each test sets them.
        PopupAnswerer answerer;
        answerer.confirm = [](std::string_view, std::string_view, bool) { return true; };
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
};
