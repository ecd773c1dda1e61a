// The callback names the panel resource may bind, and the functions they mean.
#include <array>

#include "app/KestaService.h"
#include "app/funAbout.h"
#include "panels/funCAN.h"
#include "panels/funCMSetup.h"
#include "panels/funCOM.h"
#include "panels/funDiag.h"
#include "panels/funDiagReadings.h"
#include "panels/funEdits.h"
#include "panels/funFile.h"
#include "panels/funProduct.h"
#include "panels/funProgram.h"
#include "protocol/mMessage.h"

namespace {

// Builds a binding whose name is the function's identifier, spelled by the preprocessor's #
// operator, so the text the resource binds and the function cannot drift apart; e.g.
// KESTA_BIND(onTimer) gives {"onTimer", onTimer}. The macro is undefined after the table so it
// stays local to this file.
#define KESTA_BIND(fn) \
    CallbackBinding { #fn, fn }

// clang-format off
constexpr std::array kCallbacks = {
    // shell
    KESTA_BIND(onTimer), KESTA_BIND(onExit), KESTA_BIND(onAbout), KESTA_BIND(onCloseAbout),
    KESTA_BIND(onAboutChange), KESTA_BIND(oncomNinit),
    // connection and programming
    KESTA_BIND(onOpenCom), KESTA_BIND(onChangePort), KESTA_BIND(onPortDevice), KESTA_BIND(onReadProgram),
    KESTA_BIND(onWriteProgram), KESTA_BIND(onCheckProgram), KESTA_BIND(onImportCAN), KESTA_BIND(onSaveMSG), KESTA_BIND(onLoadCCS),
    KESTA_BIND(onLoadSVT), KESTA_BIND(onPInf),
    // files
    KESTA_BIND(onOpenFile), KESTA_BIND(onSaveFile), KESTA_BIND(onSaveDefaultFile), KESTA_BIND(onFocusType),
    // the panel's history
    KESTA_BIND(onUndo), KESTA_BIND(onRedo),
    // product and CAN
    KESTA_BIND(onProductNameChange), KESTA_BIND(onCANListChange), KESTA_BIND(onDeleteCANList),
    // cruise, limit and switches
    KESTA_BIND(onCheckLimit), KESTA_BIND(onNoFixedLimit), KESTA_BIND(onSPLEN), KESTA_BIND(onSAVIOR),
    KESTA_BIND(onRpmSafety), KESTA_BIND(onManualGearEN), KESTA_BIND(onLACType), KESTA_BIND(onOEMListChange),
    KESTA_BIND(onChangeOem),
    // diagnostics
    KESTA_BIND(onDiag), KESTA_BIND(onDebug), KESTA_BIND(onCloseDiag), KESTA_BIND(onPlus), KESTA_BIND(onMinus),
    KESTA_BIND(onTune), KESTA_BIND(onRecord), KESTA_BIND(onOpenRecording), KESTA_BIND(onSaveChartImage),
    KESTA_BIND(onChartView),
};
// clang-format on

#undef KESTA_BIND

}  // namespace

// The table is a namespace-scope constant that lives for the whole run, so the returned span never
// dangles. main.cpp's callbackName searches it from the front, so if a name appeared twice the
// first entry would win.
std::span<const CallbackBinding> KestaCallbacks() { return kCallbacks; }
