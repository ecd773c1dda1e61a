// The three panels as a technician sees them on a 1366x768 laptop screen, at the scale the
// test runs with (KESTA_TEST_SCALE, given to Qt as QT_SCALE_FACTOR; ctest runs 1, 1.25 and
// 1.5): rendered to PNG files in the build tree, each window on the screen or scrolling, no
// control or label overlapping another or the edge at any access level, every text fitting
// its place, the extra room of a larger window going to the message log and the CAN table,
// and every control explaining itself.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"
#include "toolkit/widgets.h"

namespace {

// The screen and the scale belong to the platform, so they are set before the toolkit starts.
class LaptopScreen : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KESTA_LAPTOP_SCREEN, 1);
        const char* scale = std::getenv("KESTA_TEST_SCALE");
        setenv("QT_SCALE_FACTOR", scale ? scale : "1", 1);
    }
};
[[maybe_unused]] const auto* const kLaptopScreen = ::testing::AddGlobalTestEnvironment(new LaptopScreen);

// The controls the access levels show and hide, and what each level shows.
const char* const kLevelControls[] = {"MAIN_PEDAL_P10",  "MAIN_PEDAL_P11", "MAIN_PEDAL_P20",    "MAIN_PEDAL_P21",
                                      "MAIN_PEDAL_P30",  "MAIN_PEDAL_P31", "MAIN_EXT_WORD4",    "DIAG_PEDAL1_RAW",
                                      "DIAG_PEDAL2_RAW", "DIAG_SWORD14",   "DIAG_PEDAL1_RAW_X", "DIAG_PEDAL2_RAW_X"};
struct AccessView {
    const char* name;
    std::set<std::string> shown;
    int word8Y, faultY;  // where the readings below the hidden rows sit
};
const AccessView kViews[] = {
    {"level 0", {}, 96, 126},
    {"level 1",
     {"MAIN_PEDAL_P10", "MAIN_PEDAL_P11", "MAIN_PEDAL_P20", "MAIN_PEDAL_P21", "MAIN_PEDAL_P30", "MAIN_PEDAL_P31",
      "MAIN_EXT_WORD4", "DIAG_PEDAL1_RAW", "DIAG_PEDAL2_RAW", "DIAG_SWORD14"},
     156,
     216},
    {"level 2", {std::begin(kLevelControls), std::end(kLevelControls)}, 156, 216},
};

void Show(const AccessView& view)
{
    for (const char* name : kLevelControls) {
        int panel = 0, control = 0;
        ASSERT_EQ(FindCtrlByName(name, &panel, &control), 0) << name;
        SetCtrlAttribute(panel, control, ATTR_VISIBLE, view.shown.contains(name) ? 1 : 0);
    }
}

struct Piece {
    std::string what;
    QRect rect;  // in the coordinates of the surface (window or tab page) that holds it
};

std::vector<Piece> ShownPieces(const UiPanel& surface)
{
    std::vector<Piece> pieces;
    for (const auto& [id, c] : surface.controls) {
        if (!c.visible) continue;
        if (c.widget) pieces.push_back({c.name, c.widget->geometry()});
        if (c.label && !c.label->text().isEmpty()) pieces.push_back({c.name + " label", c.label->geometry()});
    }
    return pieces;
}

int HandleOf(const std::string& name)
{
    if (name == "MAIN") return apData_pmain;
    if (name == "DIAG") return apData_pdiag;
    return apData_pabout;
}

std::vector<const UiPanel*> SurfacesOf(int handle)
{
    FindUiPanel(handle);  // a panel never shown gets its widgets on first use
    std::vector<const UiPanel*> surfaces;
    for (const auto& [h, p] : UiPanels())
        if (h == handle || p.parent == handle) surfaces.push_back(&p);
    return surfaces;
}

// Every shown piece inside its surface and clear of every other; every text fits its place.
void ExpectTidy(int handle)
{
    for (const UiPanel* surface : SurfacesOf(handle)) {
        const QRect bounds(QPoint(0, 0), surface->surface->size());
        const std::vector<Piece> pieces = ShownPieces(*surface);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(bounds.contains(pieces[i].rect)) << pieces[i].what << " leaves " << surface->name;
            for (std::size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(pieces[i].rect.intersects(pieces[j].rect))
                    << pieces[i].what << " overlaps " << pieces[j].what;
        }
        for (const auto& [id, c] : surface->controls) {
            if (c.label && !c.label->text().isEmpty()) {
                EXPECT_GE(c.label->width(), c.label->sizeHint().width()) << c.name << " label is cut";
            }
            if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << c.name << " text is cut";
            }
        }
    }
}

class LayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { StartKestaPanels(); }
    void TearDown() override { Show(kViews[0]); }
};

TEST_P(LayoutTest, NoOverlapsAndReadableTextsAtEveryAccessLevel)
{
    const std::string name = GetParam();
    const int handle = HandleOf(name);
    const UiPanel* panel = FindUiPanel(handle);
    ASSERT_NE(panel, nullptr);

    // One file per scale: ctest runs the scales side by side.
    const std::string png = BuildDir() + "/tests/panel-" + name + "@" + std::getenv("QT_SCALE_FACTOR") + ".png";
    ASSERT_EQ(SavePanelImage(handle, png), 0);
    // The whole panel, in the screen's pixels.
    const QSize pixels = (QSizeF(panel->width, panel->height) * panel->surface->devicePixelRatioF()).toSize();
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), pixels);

    for (const AccessView& view : kViews) {
        SCOPED_TRACE(view.name);
        Show(view);
        ExpectTidy(handle);
    }
}

TEST_P(LayoutTest, FitsTheScreenOrScrolls)
{
    const int handle = HandleOf(GetParam());
    const UiPanel* panel = FindUiPanel(handle);
    QWidget* window = UiPanelWindow(handle);
    window->show();
    ProcessEventsFor(0);

    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(window->width(), room.width());
    EXPECT_LE(window->height(), room.height());
    // What the window has no room for, its scroll bars reach.
    const auto* area = window->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_GE(area->viewport()->width() + area->horizontalScrollBar()->maximum(), panel->width);
    EXPECT_GE(area->viewport()->height() + area->verticalScrollBar()->maximum(), panel->height);
    // On the laptop at 100 % every panel is whole on the screen, with room for a title bar and
    // a task bar: the main panel within 1366x700.
    if (room.width() >= 1366 && room.height() >= 768) {
        EXPECT_EQ(window->size(), QSize(panel->width, panel->height));
        EXPECT_LE(panel->width, 1366);
        EXPECT_LE(panel->height, 700);
    }
    window->hide();
}

INSTANTIATE_TEST_SUITE_P(Panels, LayoutTest, ::testing::Values("MAIN", "DIAG", "ABOUT"));

TEST(Layout, HiddenReadingsLeaveNoGap)
{
    StartKestaPanels();
    for (const AccessView& view : kViews) {
        SCOPED_TRACE(view.name);
        Show(view);
        EXPECT_EQ(FindUiControl(apData_pdiag, DIAG_WORD8)->widget->y(), view.word8Y);
        EXPECT_EQ(FindUiControl(apData_pdiag, DIAG_FAULT_TEXT)->widget->y(), view.faultY);
    }
    Show(kViews[0]);
}

TEST(Layout, ALargerWindowGrowsTheLogAndTheCanTable)
{
    StartKestaPanels();
    QWidget* window = UiPanelWindow(apData_pmain);
    const UiPanel* panel = FindUiPanel(apData_pmain);
    const QSize before = window->size();
    constexpr int dx = 200, dy = 100;
    window->resize(panel->width + dx, panel->height + dy);
    window->show();
    ProcessEventsFor(0);

    const struct {
        const char* control;
        QRect grown;  // added to the place the resource gives it
    } rows[] = {
        {"MAIN_MESSAGE_LOG", {0, 0, dx, dy}},  // wider and taller
        {"MAIN_CAN_LIST", {dx, 0, 0, dy}},     // taller, with the columns moved right
        {"MAIN_CAN4_RES", {dx, dy, 0, 0}},     // the signal rows under the list
        {"MAIN_CRUISE_SPEED1", {dx, 0, 0, 0}}, {"MAIN_WINDOW4_LOWER", {dx, 0, 0, 0}}, {"MAIN_COM_PORT", {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        int p = 0, id = 0;
        ASSERT_EQ(FindCtrlByName(row.control, &p, &id), 0);
        const UiControl& c = *FindUiControl(p, id);
        EXPECT_EQ(c.widget->geometry(), QRect(c.place.x + row.grown.x(), c.place.y + row.grown.y(),
                                              c.place.width + row.grown.width(), c.place.height + row.grown.height()));
    }
    ExpectTidy(apData_pmain);
    window->hide();
    window->resize(before);
    ProcessEventsFor(0);
}

TEST(Layout, EveryControlExplainsItselfAndNamesItsShortcut)
{
    StartKestaPanels();
    for (const int handle : {apData_pmain, apData_pdiag, apData_pabout})
        for (const UiPanel* surface : SurfacesOf(handle))
            for (const auto& [id, c] : surface->controls)
                if (c.widget) {
                    EXPECT_FALSE(c.tooltip.empty()) << c.name << " has no tooltip";
                }

    const struct {
        ControlId control;
        QKeySequence keys;
    } shortcuts[] = {
        {MAIN_ONLINE_1, QKeySequence(Qt::Key_F5)},
        {MAIN_ONLINE_2, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {MAIN_ONLINE_3, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {MAIN_ONLINE_4, QKeySequence(Qt::Key_F9)},
    };
    for (const auto& s : shortcuts) {
        const std::string tip = FindUiControl(apData_pmain, s.control)->tooltip;
        EXPECT_TRUE(tip.ends_with("Shortcut: " + s.keys.toString(QKeySequence::NativeText).toStdString())) << tip;
    }
}

}  // namespace
