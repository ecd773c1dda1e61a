/*
 * Draws the main panel's two banner lines and keeps a copy of what they show in gBanner for
 * fBAN_State. The outcome line is the outcome's text with each detail on a line of its own,
 * coloured by the outcome's tone. The connection line is chosen from the session's state and names
 * the port. Once connected, it also names the product and version taken from the panel's fields.
 */
#include "panels/funBanner.h"

#include <array>

#include "link/uRS232Link.h"
#include "panels/panelHandles.h"
#include "protocol/session.h"
#include "serial/rs232.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// Each show function updates its half of this state before drawing it.
BannerState gBanner;

constexpr std::string_view kNotConnected = "Not connected";
constexpr std::string_view kSeparator = " \u00B7 ";

// The banner's tone for each outcome tone, in the order of OutcomeTone.
constexpr std::array kTones = {VAL_TONE_NONE, VAL_TONE_INFO, VAL_TONE_GOOD, VAL_TONE_WARNING, VAL_TONE_BAD};
// kTones is indexed by the tone's enum value, so a tone added to OutcomeTone without an entry here
// stops the build instead of reading past the array.
static_assert(kTones.size() == static_cast<std::size_t>(OutcomeTone::Bad) + 1, "one banner tone per outcome tone");

std::string controlText(int control)
{
    std::string text;
    GetCtrlVal(apData_pmain, control, text);
    return text;
}

// "COM1 /dev/ttyUSB0": the port and the device it stands for.
std::string portAndDevice()
{
    const int port = RS232Data.port;
    const std::string device = ComDeviceName(port);
    return "COM" + std::to_string(port) + (device.empty() ? std::string() : " " + device);
}

struct ConnectionLine {
    std::string text;
    int tone;
};

ConnectionLine connectionLine()
{
    if (SES_Connected()) {
        // The product and version fields were filled from the controller's answer. They come
        // first: a long device path may be cut at the banner's edge, the product never.
        std::string text;
        // An empty field is skipped, so a missing version leaves no doubled separator.
        for (const int control : {MAIN_PRODUCT_NAME, MAIN_SW_VERSION})
            if (const std::string part = controlText(control); !part.empty()) text += part + std::string(kSeparator);
        return {text + portAndDevice(), VAL_TONE_INFO};
    }
    switch (SES_State()) {
    case SessionState::Lost:
        return {portAndDevice() + " lost" + std::string(kSeparator) + "waiting for it to come back", VAL_TONE_WARNING};
    case SessionState::Opening:
    case SessionState::AskingVersion:
    case SessionState::AskingConfiguration:
    case SessionState::Reconnecting: return {"Connecting: " + portAndDevice(), VAL_TONE_NONE};
    // Any other state, the idle one included, shows "Not connected" with no tone.
    default: return {std::string(kNotConnected), VAL_TONE_NONE};
    }
}

}  // namespace

void fBAN_ShowOutcome(const MsgOutcome& outcome)
{
    gBanner.outcome = outcome;
    std::string text = outcome.text;
    for (const std::string& line : outcome.details) text += "\n" + line;
    SetCtrlVal(apData_pmain, MAIN_STATUS_BANNER, text);
    SetCtrlAttribute(apData_pmain, MAIN_STATUS_BANNER, ATTR_BANNER_TONE,
                     kTones[static_cast<std::size_t>(outcome.tone)]);
}

void fBAN_ShowConnection()
{
    const ConnectionLine line = connectionLine();
    gBanner.connection = line.text;
    SetCtrlVal(apData_pmain, MAIN_STATUS_CONNECTION, line.text);
    SetCtrlAttribute(apData_pmain, MAIN_STATUS_CONNECTION, ATTR_BANNER_TONE, line.tone);
}

const BannerState& fBAN_State() { return gBanner; }

void fBAN_Reset()
{
    // The state is cleared before the redraws. fBAN_ShowConnection reads the session, so the
    // session must already have been reset.
    gBanner = {};
    fBAN_ShowOutcome({});
    fBAN_ShowConnection();
}
