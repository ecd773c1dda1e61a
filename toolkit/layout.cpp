// Where a surface's pieces sit: the resource's places, moved and stretched by the space a
// window has beyond its panel's size, and with the rows of hidden collapsing controls closed.
#include <QWidget>

#include <algorithm>
#include <vector>

#include "toolkit/kinds.h"
#include "toolkit/registry.h"
#include "toolkit/widgets.h"

namespace {

bool inside(const ResourceRect& outer, const ResourceRect& r)
{
    return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
           r.y + r.height <= outer.y + outer.height;
}

// The group a control lies in, or none.
const UiGroup* groupOf(const UiPanel& s, const ResourceRect& r)
{
    for (const UiGroup& g : s.groups)
        if (inside(g.place.rect, r)) return &g;
    return nullptr;
}

// A row closed because every control in it is hidden and one of them collapses: the rows
// of its group below it move up by the distance to the next row.
struct ClosedRow {
    const UiGroup* group;
    int y;
    int step;
};

std::vector<ClosedRow> closedRows(const UiPanel& s)
{
    std::vector<ClosedRow> rows;
    for (const auto& [id, c] : s.controls) {
        if (!c.collapse || c.visible) continue;
        const UiGroup* group = groupOf(s, c.place);
        const int y = c.place.y;
        if (std::any_of(rows.begin(), rows.end(), [&](const ClosedRow& r) { return r.group == group && r.y == y; }))
            continue;
        bool rowShown = false;
        int next = y;
        for (const auto& [otherId, o] : s.controls) {
            if (!o.widget || groupOf(s, o.place) != group) continue;
            if (o.place.y == y && o.visible) rowShown = true;
            if (o.place.y > y && (next == y || o.place.y < next)) next = o.place.y;
        }
        if (!rowShown) rows.push_back({group, y, next - y});
    }
    return rows;
}

QRect placed(const ResourceRect& r, int stretch, int follow, int dx, int dy, int up)
{
    return QRect(r.x + (follow & kAnchorWidth ? dx : 0), r.y - up + (follow & kAnchorHeight ? dy : 0),
                 r.width + (stretch & kAnchorWidth ? dx : 0), r.height + (stretch & kAnchorHeight ? dy : 0));
}

}  // namespace

void UiLayoutSurface(const UiPanel& s)
{
    if (!s.surface) return;
    // Tab pages keep their places: only a top-level panel has a size of its own to grow from.
    const int dx = s.width > 0 ? std::max(0, s.surface->width() - s.width) : 0;
    const int dy = s.height > 0 ? std::max(0, s.surface->height() - s.height) : 0;
    const std::vector<ClosedRow> closed = closedRows(s);

    for (const UiGroup& g : s.groups)
        g.frame->setGeometry(placed(g.place.rect, g.place.stretch, g.place.follow, dx, dy, 0));
    for (const auto& [id, c] : s.controls) {
        if (!c.widget) continue;
        const UiGroup* group = groupOf(s, c.place);
        int up = 0;
        for (const ClosedRow& r : closed)
            if (r.group == group && r.y < c.place.y) up += r.step;
        const int follow = c.follow | (group ? group->place.follow : 0);
        c.widget->setGeometry(placed(c.place, c.stretch, follow, dx, dy, up));
        PlaceLabel(c);
    }
}
