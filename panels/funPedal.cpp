#include "panels/funPedal.h"

#include <cstdint>

#include "panels/panelHandles.h"
#include "model/config.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// Pedal readings are on a 0..1023 scale; the plot is 1024 units each way, readings upward.
constexpr int kPlotUnits = 1024;

constexpr int kBackground = 0x000000;

// One line per pedal sensor, from its reading at rest (left edge) to full travel (right).
struct SensorLine {
    int color;
    FieldId atRest;
    FieldId atFullTravel;
};
constexpr SensorLine kSensor1{0x808000, FieldId::P10, FieldId::P11};  // dark yellow
constexpr SensorLine kSensor2{0x000080, FieldId::P20, FieldId::P21};  // dark blue
constexpr SensorLine kSensor3{0x008080, FieldId::P30, FieldId::P31};  // dark cyan

// Only this pedal type has the third sensor.
constexpr std::uint8_t kThreeSensorPedal = 1;

int reading(FieldId field) { return static_cast<int>(CFG_ReadField(CFG_Current(), CFG_Field(field).where)); }

void drawLine(int panel, const SensorLine& line)
{
    SetCtrlAttribute(panel, MAIN_PEDAL_CANVAS, ATTR_PEN_COLOR, line.color);
    CanvasDrawLine(panel, MAIN_PEDAL_CANVAS, MakePoint(0, kPlotUnits - reading(line.atRest)),
                   MakePoint(kPlotUnits, kPlotUnits - reading(line.atFullTravel)));
}

}  // namespace

void fPDL_DrawPedale()
{
    const int panel = apData_pmain;
    int width = 0, height = 0;
    GetCtrlAttribute(panel, MAIN_PEDAL_CANVAS, ATTR_WIDTH, width);
    GetCtrlAttribute(panel, MAIN_PEDAL_CANVAS, ATTR_HEIGHT, height);
    SetCtrlAttribute(panel, MAIN_PEDAL_CANVAS, ATTR_XSCALING, static_cast<double>(width) / kPlotUnits);
    SetCtrlAttribute(panel, MAIN_PEDAL_CANVAS, ATTR_YSCALING, static_cast<double>(height) / kPlotUnits);

    SetCtrlAttribute(panel, MAIN_PEDAL_CANVAS, ATTR_PEN_COLOR, kBackground);
    CanvasDrawRect(panel, MAIN_PEDAL_CANVAS, MakeRect(0, 0, kPlotUnits, kPlotUnits), VAL_DRAW_FRAME_AND_INTERIOR);

    drawLine(panel, kSensor1);
    drawLine(panel, kSensor2);
    if (objPedal.pedalType == kThreeSensorPedal) drawLine(panel, kSensor3);
}
