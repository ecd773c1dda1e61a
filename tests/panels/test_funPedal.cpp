// The pedal curve: one line per sensor over a repainted 1024 x 1024 plot.
#include <gtest/gtest.h>

#include <vector>

#include "panels/funPedal.h"
#include "tests/panels/panel_state.h"

namespace {

class PedalCurveTest : public PanelTest {
protected:
    // Returns the recorded drawing operations of the pedal canvas, in the order drawn.
    static std::vector<CanvasOp> Drawn()
    {
        std::vector<CanvasOp> ops;
        GetCanvasOps(apData_pmain, MAIN_PEDAL_CANVAS, ops);
        return ops;
    }
};

TEST_F(PedalCurveTest, RepaintsThenDrawsOneLinePerSensor)
{
    // Each curve runs from x 0 to 1024 with y equal to 1024 minus the sensor value: p10 147 and
    // p11 712 give 877 and 312, and the full-range p20 and p21 give 1024 and 0.
    objPedal.p10 = 147;
    objPedal.p11 = 712;
    objPedal.p20 = 0;
    objPedal.p21 = 1024;
    objEXT.p30 = 300;
    objEXT.p31 = 600;

    struct Line {
        int color;
        int y0, y1;
    };
    struct Case {
        std::uint8_t pedalType;
        std::vector<Line> lines;
    };
    // Pedal types 0 and 2 draw the two objPedal sensors; type 1 adds a third line from objEXT,
    // where 300 and 600 give 724 and 424.
    const Case cases[] = {
        {0, {{0x808000, 877, 312}, {0x000080, 1024, 0}}},
        {2, {{0x808000, 877, 312}, {0x000080, 1024, 0}}},
        {1, {{0x808000, 877, 312}, {0x000080, 1024, 0}, {0x008080, 724, 424}}},
    };
    for (const Case& c : cases) {
        objPedal.pedalType = c.pedalType;
        fPDL_DrawPedale();
        // Redrawing clears the earlier operations, so the list holds one 1024 by 1024 rectangle in
        // 0x000000 plus the lines, not two sets of them.
        fPDL_DrawPedale();  // a second drawing replaces the first
        const std::vector<CanvasOp> ops = Drawn();
        ASSERT_EQ(ops.size(), 1 + c.lines.size()) << int{c.pedalType};
        EXPECT_EQ(ops[0].kind, CanvasOp::Kind::Rect);
        EXPECT_EQ(ops[0].color, 0x000000);
        EXPECT_EQ((std::vector{ops[0].rect.top, ops[0].rect.left, ops[0].rect.height, ops[0].rect.width}),
                  (std::vector{0, 0, 1024, 1024}));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const CanvasOp& op = ops[i + 1];
            EXPECT_EQ(op.kind, CanvasOp::Kind::Line);
            EXPECT_EQ(op.color, c.lines[i].color);
            EXPECT_EQ((std::vector{op.from.x, op.from.y, op.to.x, op.to.y}),
                      (std::vector{0, c.lines[i].y0, 1024, c.lines[i].y1}))
                << "pedal type " << int{c.pedalType} << ", line " << i;
        }
    }
}

TEST_F(PedalCurveTest, ScalingFillsTheCanvas)
{
    fPDL_DrawPedale();
    int width = 0, height = 0;
    double x = 0, y = 0;
    GetCtrlAttribute(apData_pmain, MAIN_PEDAL_CANVAS, ATTR_WIDTH, width);
    GetCtrlAttribute(apData_pmain, MAIN_PEDAL_CANVAS, ATTR_HEIGHT, height);
    GetCtrlAttribute(apData_pmain, MAIN_PEDAL_CANVAS, ATTR_XSCALING, x);
    GetCtrlAttribute(apData_pmain, MAIN_PEDAL_CANVAS, ATTR_YSCALING, y);
    ASSERT_GT(width, 0);
    // The scaling maps 1024 plot units onto the canvas size, so x scaling times 1024 gives the
    // width and y scaling times 1024 the height.
    EXPECT_DOUBLE_EQ(x * 1024, width);
    EXPECT_DOUBLE_EQ(y * 1024, height);
}

}  // namespace
