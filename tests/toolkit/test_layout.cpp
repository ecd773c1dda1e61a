// The three panels as a technician sees them: rendered to PNG files in the build tree,
// no control or label overlapping another or the edge, every text fitting its place.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "app/KestaService.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"
#include "toolkit/widgets.h"

namespace {

struct Piece {
    std::string what;
    QRect rect;  // in the coordinates of the surface (window or tab page) that holds it
};

// Every control and every non-empty label of one surface, hidden ones included: each
// access level shows a different subset, and none of them may collide.
std::vector<Piece> PiecesOf(const UiPanel& surface)
{
    std::vector<Piece> pieces;
    for (const auto& [id, c] : surface.controls) {
        if (c.widget) pieces.push_back({c.name, c.widget->geometry()});
        if (c.label && !c.label->text().isEmpty()) pieces.push_back({c.name + " label", c.label->geometry()});
    }
    return pieces;
}

class LayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { StartKestaPanels(); }
};

int HandleOf(const std::string& name)
{
    if (name == "MAIN") return apData_pmain;
    if (name == "DIAG") return apData_pdiag;
    return apData_pabout;
}

TEST_P(LayoutTest, RendersWithoutOverlapsAndWithReadableTexts)
{
    const std::string name = GetParam();
    const int handle = HandleOf(name);
    QWidget* window = UiPanelWindow(handle);
    ASSERT_NE(window, nullptr);

    const std::string png = BuildDir() + "/tests/panel-" + name + ".png";
    ASSERT_EQ(SavePanelImage(handle, png), 0);
    const QImage image(QString::fromStdString(png));
    EXPECT_EQ(image.size(), window->size());

    std::vector<const UiPanel*> surfaces;
    for (const auto& [h, p] : UiPanels())
        if (h == handle || p.parent == handle) surfaces.push_back(&p);

    for (const UiPanel* surface : surfaces) {
        const QRect bounds(QPoint(0, 0), surface->window->size());
        const std::vector<Piece> pieces = PiecesOf(*surface);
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

INSTANTIATE_TEST_SUITE_P(Panels, LayoutTest, ::testing::Values("MAIN", "DIAG", "ABOUT"));

}  // namespace
