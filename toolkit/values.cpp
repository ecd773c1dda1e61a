// Reading and writing controls: values, attributes, tab pages, list items, text-box lines,
// canvas drawing and chart points. Each operation looks the control up, then does what the
// row of its kind (toolkit/kinds.h) says.
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "toolkit/chart.h"
#include "toolkit/kinds.h"
#include "toolkit/widgets.h"

namespace {

constexpr QColor kDimmedTabText{0x90, 0x90, 0x90};

// Unpacks a 0xRRGGBB integer into a colour, for example 0x336699 gives red 0x33, green 0x66 and
// blue 0x99. Bits above the low 24 are masked away.
QColor fromRgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

std::string formatDouble(double v)
{
    char buf[64];
    // std::to_chars without a format gives the shortest text that reads back to the same double,
    // for example 0.1 gives "0.1" and 1e20 gives "1e+20". If the conversion fails, the result
    // falls back to "0".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

int roundToInt(double v)
{
    // A NaN has no integer counterpart, so it maps to 0 before any clamping.
    if (std::isnan(v)) return 0;
    // The double is clamped into the int range before lround, which rounds halves away from zero.
    // So 2.5 gives 3, -2.5 gives -3, and 1e12 or +infinity gives INT_MAX.
    return static_cast<int>(
        std::clamp(std::lround(std::clamp(v, double(INT_MIN), double(INT_MAX))), long(INT_MIN), long(INT_MAX)));
}

void applyTextColor(UiControl& c)
{
    // Both the control's widget and its label get the colour, and a missing one is skipped.
    for (QWidget* w : {c.widget, static_cast<QWidget*>(c.label)}) {
        if (!w) continue;
        QPalette pal = w->palette();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            pal.setColor(role, fromRgb(c.textColor));
        w->setPalette(pal);
    }
}

// Only the two scaling attributes carry doubles; the int and double attribute overloads use this
// test to route each call to the other.
bool isDoubleAttribute(int attribute) { return attribute == ATTR_XSCALING || attribute == ATTR_YSCALING; }

// Dimmed and visible are kept in the control's record, and its widgets are given them when
// they are made: setting or reading them leaves a panel that was never shown without widgets
// (the program dims the Diagnostics readings at every connect and disconnect).
UiNeed needOf(int attribute)
{
    return attribute == ATTR_DIMMED || attribute == ATTR_VISIBLE ? UiNeed::Record : UiNeed::Widgets;
}

// The attributes every control has, then those of its kind.
int setIntAttribute(UiControl& c, int attribute, int value)
{
    // Each case returns 0 or a UIE_ code. Attributes not listed here go to the kind's own setAttr.
    switch (attribute) {
    case ATTR_DIMMED:
        // The record is written even when no widget exists yet, so a later read returns what was
        // set.
        c.dimmed = value != 0;
        if (c.widget) c.widget->setEnabled(!c.dimmed);
        if (c.label) c.label->setEnabled(!c.dimmed);
        return 0;
    case ATTR_VISIBLE:
        c.visible = value != 0;
        if (c.widget) c.widget->setHidden(!c.visible);
        if (c.label) c.label->setHidden(!c.visible);
        // Mark visibility is refreshed only once the control has a widget.
        if (c.widget) ShowMarkVisibility(c);
        // For a control with collapse set, the whole panel surface is laid out again, so the space
        // it takes opens or closes with its visibility.
        if (c.collapse) UiLayoutSurface(*FindUiPanel(c.panel, UiNeed::Record));
        return 0;
    case ATTR_TEXT_COLOR:
        // Text colour needs a widget. The value is masked to 24 bits, so 0x01FF0000 is stored as
        // 0xFF0000.
        if (!c.widget) return UIE_BAD_ATTRIBUTE;
        // An unchanged colour returns early without touching any palette.
        if (c.textColor == (value & 0xFFFFFF)) return 0;
        c.textColor = value & 0xFFFFFF;
        applyTextColor(c);
        return 0;
    // Writing ATTR_CTRL_VAL takes the same path as SetCtrlVal with an int.
    case ATTR_CTRL_VAL: return SetIntValue(c, value);
    case ATTR_MARKS: return SetControlMarks(c, value);
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        // Zero or negative sizes are rejected. resize keeps the dimension not being set.
        if (!c.widget || value <= 0) return UIE_BAD_ATTRIBUTE;
        c.widget->resize(attribute == ATTR_WIDTH ? value : c.widget->width(),
                         attribute == ATTR_HEIGHT ? value : c.widget->height());
        (attribute == ATTR_WIDTH ? c.place.width : c.place.height) = value;
        PlaceLabel(c);
        return 0;
    default: {
        const KindOps& k = KindOf(c);
        // A kind without setAttr rejects every attribute not handled above.
        return k.setAttr ? k.setAttr(c, attribute, value) : UIE_BAD_ATTRIBUTE;
    }
    }
}

int getIntAttribute(const UiControl& c, int attribute, int& value)
{
    switch (attribute) {
    // Dimmed and visible are read from the record, so they work before widgets exist.
    case ATTR_DIMMED: value = c.dimmed ? 1 : 0; return 0;
    case ATTR_VISIBLE: value = c.visible ? 1 : 0; return 0;
    case ATTR_TEXT_COLOR: value = c.textColor; return 0;
    case ATTR_CTRL_VAL: return GetIntValue(c, value);
    case ATTR_MARKS: value = c.marks; return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        if (!c.widget) return UIE_BAD_ATTRIBUTE;
        // Width and height come from the live widget, not from c.place.
        value = attribute == ATTR_WIDTH ? c.widget->width() : c.widget->height();
        return 0;
    default: {
        const KindOps& k = KindOf(c);
        return k.getAttr ? k.getAttr(c, attribute, value) : UIE_BAD_ATTRIBUTE;
    }
    }
}

}  // namespace

// ---- values ------------------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value)
{
    return WithCtrl(panel, control, [&](UiControl& c) { return SetIntValue(c, value); });
}

int SetCtrlVal(int panel, int control, double value)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        const KindOps& k = KindOf(c);
        // A kind without setText takes the double rounded to an int, so 2.5 becomes 3. A kind with
        // setText gets the shortest text form, "2.5".
        if (!k.setText) return SetIntValue(c, roundToInt(value));
        k.setText(c, formatDouble(value));
        return 0;
    });
}

int SetCtrlVal(int panel, int control, std::string_view text)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        const KindOps& k = KindOf(c);
        // A kind without text takes the text through ParseWhole as an int value.
        if (!k.setText) return SetIntValue(c, ParseWhole(text));
        k.setText(c, text);
        return 0;
    });
}

int SetCtrlVal(int panel, int control, const char* text)
{
    // A null pointer is treated as an empty string.
    return SetCtrlVal(panel, control, std::string_view(text ? text : ""));
}

int GetCtrlVal(int panel, int control, int& value)
{
    return WithCtrl(panel, control, [&](UiControl& c) { return GetIntValue(c, value); });
}

int GetCtrlVal(int panel, int control, double& value)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        if (const KindOps& k = KindOf(c); k.getText) {
            // strtod reads the leading number and ignores the rest, so "12.5 V" gives 12.5. Text
            // with no number gives 0.0 and still returns 0.
            value = std::strtod(k.getText(c).c_str(), nullptr);
            return 0;
        }
        int v = 0;
        const int rc = GetIntValue(c, v);
        // On failure the caller's value is left unchanged.
        if (rc == 0) value = v;
        return rc;
    });
}

int GetCtrlVal(int panel, int control, std::string& text)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        if (const KindOps& k = KindOf(c); k.getText) {
            text = k.getText(c);
            return 0;
        }
        int v = 0;
        const int rc = GetIntValue(c, v);
        // A kind without text is read as an int and written out in decimal.
        if (rc == 0) text = std::to_string(v);
        return rc;
    });
}

// ---- attributes ----------------------------------------------------------------------

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    // An int given for a scaling attribute goes on as a double, so 2 becomes 2.0.
    if (isDoubleAttribute(attribute)) return SetCtrlAttribute(panel, control, attribute, double(value));
    return WithCtrl(
        panel, control, [&](UiControl& c) { return setIntAttribute(c, attribute, value); }, needOf(attribute));
}

int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
    // A double given for any other attribute is rounded and sent to the int path, for example 3.6
    // becomes 4. The isDoubleAttribute test on each side keeps the two overloads from calling each
    // other in a loop.
    if (!isDoubleAttribute(attribute)) return SetCtrlAttribute(panel, control, attribute, roundToInt(value));
    // Unlike the int path, this lookup passes no needOf value.
    return WithCtrl(panel, control, [&](UiControl& c) {
        const KindOps& k = KindOf(c);
        return k.setDoubleAttr ? k.setDoubleAttr(c, attribute, value) : UIE_BAD_ATTRIBUTE;
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, std::string_view text)
{
    if (attribute == ATTR_MARK_NOTE)
        return WithCtrl(panel, control, [&](UiControl& c) { return SetControlMarkNote(c, text); });
    // Besides the mark note, only the label text accepts a string. Every other attribute is
    // refused before any lookup.
    if (attribute != ATTR_LABEL_TEXT) return UIE_BAD_ATTRIBUTE;
    return WithCtrl(panel, control, [&](UiControl& c) { return SetControlLabel(c, text); });
}

int GetCtrlAttribute(int panel, int control, int attribute, int& value)
{
    if (isDoubleAttribute(attribute)) {
        double d = 0;
        const int rc = GetCtrlAttribute(panel, control, attribute, d);
        // A scaling attribute read as an int is rounded, and the caller's value is kept if the
        // read fails.
        if (rc == 0) value = roundToInt(d);
        return rc;
    }
    return WithCtrl(
        panel, control, [&](UiControl& c) { return getIntAttribute(c, attribute, value); }, needOf(attribute));
}

int GetCtrlAttribute(int panel, int control, int attribute, double& value)
{
    return WithCtrl(
        panel, control,
        [&](UiControl& c) {
            // Non-scaling attributes are read through the int path inside the same lookup and
            // widened to double.
            if (!isDoubleAttribute(attribute)) {
                int v = 0;
                const int rc = getIntAttribute(c, attribute, v);
                if (rc == 0) value = v;
                return rc;
            }
            const KindOps& k = KindOf(c);
            return k.getDoubleAttr ? k.getDoubleAttr(c, attribute, value) : UIE_BAD_ATTRIBUTE;
        },
        needOf(attribute));
}

int GetCtrlAttribute(int panel, int control, int attribute, std::string& text)
{
    if (attribute != ATTR_LABEL_TEXT && attribute != ATTR_MARK_NOTE) return UIE_BAD_ATTRIBUTE;
    return WithCtrl(panel, control, [&](UiControl& c) {
        // The mark note comes straight from the record; the label text comes through ControlLabel.
        text = attribute == ATTR_MARK_NOTE ? c.markNote : ControlLabel(c);
        return 0;
    });
}

int SavePanelImage(int panel, std::string_view pngPath)
{
    const UiPanel* p = FindUiPanel(panel);
    // An unknown panel handle gives UIE_BAD_PANEL.
    if (!p) return UIE_BAD_PANEL;
    // The whole panel, also where the window is too small for it and scrolls.
    p->surface->ensurePolished();
    // A failed PNG write, such as an unwritable path, gives UIE_FILE.
    return p->surface->grab().save(QtText(pngPath), "PNG") ? 0 : UIE_FILE;
}

int SaveCtrlImage(int panel, int control, std::string_view pngPath)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        // A control without a widget has nothing to grab and reports UIE_BAD_KIND.
        if (!c.widget) return UIE_BAD_KIND;
        // Polishing first applies the style, so the grabbed image matches what is shown.
        c.widget->ensurePolished();
        return c.widget->grab().save(QtText(pngPath), "PNG") ? 0 : UIE_FILE;
    });
}

// ---- tab control --------------------------------------------------------------------

namespace {

int withTabPage(int panel, int tabControl, int pageIndex, const std::function<int(UiControl&, QTabWidget*)>& f)
{
    return WithCtrl(panel, tabControl, [&](UiControl& c) {
        if (c.kind != CtrlKind::Tab) return UIE_BAD_KIND;
        // The page index is checked against the stored page handles. f runs only for a tab control
        // with a valid index.
        if (pageIndex < 0 || pageIndex >= static_cast<int>(c.pageHandles.size())) return UIE_BAD_INDEX;
        return f(c, As<QTabWidget>(c));
    });
}

}  // namespace

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pageHandle)
{
    if (!pageHandle) return UIE_BAD_ARGUMENT;
    return withTabPage(panel, tabControl, pageIndex, [&](UiControl& c, QTabWidget*) {
        *pageHandle = c.pageHandles[static_cast<std::size_t>(pageIndex)];
        return 0;
    });
}

int SetActiveTabPage(int panel, int tabControl, int pageIndex)
{
    return withTabPage(panel, tabControl, pageIndex, [&](UiControl&, QTabWidget* tabs) {
        // While the blocker is alive the tab widget emits no signals, so this switch raises no
        // currentChanged.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(pageIndex);
        return 0;
    });
}

int GetActiveTabPage(int panel, int tabControl, int* pageIndex)
{
    if (!pageIndex) return UIE_BAD_ARGUMENT;
    return WithCtrl(panel, tabControl, [&](UiControl& c) {
        if (c.kind != CtrlKind::Tab) return UIE_BAD_KIND;
        *pageIndex = As<QTabWidget>(c)->currentIndex();
        return 0;
    });
}
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value)
{
    return withTabPage(panel, tabControl, pageIndex, [&](UiControl& c, QTabWidget* tabs) {
        // The page's own panel is found from its handle and used directly.
        UiPanel& page = *FindUiPanel(c.pageHandles[static_cast<std::size_t>(pageIndex)]);
        switch (attribute) {
        case ATTR_DIMMED:
            // The page's content is dimmed and its tab greyed; disabling the tab itself would
            // make Qt switch the active page, which only the program decides.
            page.dimmed = value != 0;
            page.window->setEnabled(!page.dimmed);
            // Passing an invalid QColor gives the tab back its default text colour.
            tabs->tabBar()->setTabTextColor(pageIndex, page.dimmed ? kDimmedTabText : QColor());
            return 0;
        case ATTR_VISIBLE: {
            // Hiding the current tab can make Qt move to another page; the blocker keeps that move
            // silent.
            const QSignalBlocker block(tabs);
            tabs->setTabVisible(pageIndex, value != 0);
            return 0;
        }
        default: return UIE_BAD_ATTRIBUTE;
        }
    });
}

int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int& value)
{
    return withTabPage(panel, tabControl, pageIndex, [&](UiControl& c, QTabWidget* tabs) {
        const UiPanel& page = *FindUiPanel(c.pageHandles[static_cast<std::size_t>(pageIndex)]);
        switch (attribute) {
        case ATTR_DIMMED: value = page.dimmed ? 1 : 0; return 0;
        // Visibility is read back from the tab bar, while dimmed comes from the page record.
        case ATTR_VISIBLE: value = tabs->isTabVisible(pageIndex) ? 1 : 0; return 0;
        default: return UIE_BAD_ATTRIBUTE;
        }
    });
}

// ---- list box ------------------------------------------------------------------------

namespace {

// Runs f on the items of a ring or a list; UIE_BAD_KIND for a kind without items.
template <class F>
int withItems(int panel, int control, F&& f)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        const ItemOps* items = KindOf(c).items;
        // A null items table marks a kind that has no list items.
        return items ? f(c, *items) : UIE_BAD_KIND;
    });
}

}  // namespace

int InsertListItem(int panel, int control, int index, std::string_view label, int value)
{
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        const int n = items.count(c);
        // Both -1 and n append. For example, with n = 3, index -1 or 3 inserts at position 3,
        // while 4 gives UIE_BAD_INDEX.
        if (index < -1 || index > n) return UIE_BAD_INDEX;
        items.insert(c, index == -1 ? n : index, label, value);
        return 0;
    });
}

int ReplaceListItem(int panel, int control, int index, std::string_view label, int value)
{
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        if (index < 0 || index >= items.count(c)) return UIE_BAD_INDEX;
        items.replace(c, index, label, value);
        return 0;
    });
}

int DeleteListItem(int panel, int control, int index, int count)
{
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        const int n = items.count(c);
        // A count of -1 deletes through the end, 0 deletes nothing, and any other negative count
        // is rejected.
        if (index < 0 || index >= n || count < -1) return UIE_BAD_INDEX;
        // The end is capped at n. For example, n = 5, index 3 and count 10 give last = 5.
        const int last = count == -1 ? n : std::min(n, index + count);
        // Every pass removes at the same index, because the items after it shift down. With index
        // 1 and count 2 this removes the original items 1 and 2.
        for (int i = index; i < last; ++i) items.remove(c, index);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int* count)
{
    if (!count) return UIE_BAD_ARGUMENT;
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        *count = items.count(c);
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int* index)
{
    if (!index) return UIE_BAD_ARGUMENT;
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        *index = items.current(c);
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index)
{
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        // Selecting checks the index against the item count first.
        if (index < 0 || index >= items.count(c)) return UIE_BAD_INDEX;
        items.select(c, index);
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, std::string& label)
{
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        if (index < 0 || index >= items.count(c)) return UIE_BAD_INDEX;
        // The label is read only after the index is checked against the current item count.
        label = items.label(c, index);
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, int* value)
{
    if (!value) return UIE_BAD_ARGUMENT;
    return withItems(panel, control, [&](UiControl& c, const ItemOps& items) {
        if (index < 0 || index >= items.count(c)) return UIE_BAD_INDEX;
        *value = items.value(c, index);
        return 0;
    });
}

// ---- text box ------------------------------------------------------------------------

namespace {

template <class F>
int withTextBox(int panel, int control, F&& f)
{
    // f runs only for a text box; every other kind gives UIE_BAD_KIND.
    return WithCtrl(panel, control, [&](UiControl& c) { return c.kind == CtrlKind::TextBox ? f(c) : UIE_BAD_KIND; });
}

}  // namespace

int InsertTextBoxLine(int panel, int control, int index, std::string_view text)
{
    return withTextBox(panel, control, [&](UiControl& c) {
        const int n = static_cast<int>(c.lines.size());
        // -1 and n both append to the end.
        if (index < -1 || index > n) return UIE_BAD_INDEX;
        c.lines.insert(c.lines.begin() + (index == -1 ? n : index), std::string(text));
        // c.lines holds the text, and ShowTextBoxLines shows it on screen after each change.
        ShowTextBoxLines(c);
        return 0;
    });
}

int ResetTextBox(int panel, int control, std::string_view text)
{
    return withTextBox(panel, control, [&](UiControl& c) {
        c.lines.clear();
        // The text is split on '\n', and a '\r' stays part of its line. "a\n\nb" gives three
        // lines: "a", "", "b". "a\n" gives one line, and empty text gives no lines.
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t nl = text.find('\n', start);
            const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
            c.lines.emplace_back(text.substr(start, end - start));
            // Stepping past the newline means a final '\n' leaves start at the end, so no empty
            // last line is added.
            start = end + 1;
        }
        ShowTextBoxLines(c);
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int* count)
{
    if (!count) return UIE_BAD_ARGUMENT;
    return withTextBox(panel, control, [&](UiControl& c) {
        *count = static_cast<int>(c.lines.size());
        return 0;
    });
}

int GetTextBoxLine(int panel, int control, int index, std::string& text)
{
    return withTextBox(panel, control, [&](UiControl& c) {
        // Lines are indexed from 0 up to the line count minus one.
        if (index < 0 || index >= static_cast<int>(c.lines.size())) return UIE_BAD_INDEX;
        text = c.lines[static_cast<std::size_t>(index)];
        return 0;
    });
}

// ---- canvas -------------------------------------------------------------------------

namespace {

template <class F>
int withCanvas(int panel, int control, F&& f)
{
    return WithCtrl(panel, control,
                    [&](UiControl& c) { return c.kind == CtrlKind::Canvas ? f(*As<CanvasWidget>(c)) : UIE_BAD_KIND; });
}

template <class F>
int withChart(int panel, int control, F&& f)
{
    return WithCtrl(panel, control,
                    [&](UiControl& c) { return c.kind == CtrlKind::Chart ? f(*As<ChartWidget>(c)) : UIE_BAD_KIND; });
}

}  // namespace

int CanvasDrawRect(int panel, int control, Rect rect, int drawMode)
{
    // The draw mode is checked before the lookup, so a bad mode gives UIE_BAD_ARGUMENT even when
    // the panel or control is also wrong.
    if (drawMode < VAL_DRAW_FRAME || drawMode > VAL_DRAW_FRAME_AND_INTERIOR) return UIE_BAD_ARGUMENT;
    return withCanvas(panel, control, [&](CanvasWidget& canvas) {
        canvas.drawRect(rect, drawMode);
        return 0;
    });
}

int CanvasDrawLine(int panel, int control, Point from, Point to)
{
    return withCanvas(panel, control, [&](CanvasWidget& canvas) {
        canvas.drawLine(from, to);
        return 0;
    });
}

int GetCanvasOps(int panel, int control, std::vector<CanvasOp>& ops)
{
    return withCanvas(panel, control, [&](CanvasWidget& canvas) {
        // The caller's vector is replaced with the canvas's recorded drawing operations.
        ops = canvas.ops();
        return 0;
    });
}

// ---- chart --------------------------------------------------------------------------

int ChartSetup(int panel, int control, const ChartLayout& layout)
{
    return withChart(panel, control, [&](ChartWidget& chart) {
        // The layout is handed to the chart as it stands; setup reports no failure.
        chart.setup(layout);
        return 0;
    });
}

int ChartAppend(int panel, int control, double seconds, std::span<const double> values)
{
    return withChart(panel, control,
                     [&](ChartWidget& chart) { return chart.append(seconds, values) ? 0 : UIE_BAD_ARGUMENT; });
}

int ChartClear(int panel, int control)
{
    return withChart(panel, control, [](ChartWidget& chart) {
        // Clearing always reports success once the control is a chart.
        chart.clear();
        return 0;
    });
}

int ChartSetSpan(int panel, int control, double seconds)
{
    // NaN, infinity, zero and negative spans are rejected before the control is looked up.
    if (!std::isfinite(seconds) || seconds <= 0) return UIE_BAD_ARGUMENT;
    return withChart(panel, control, [&](ChartWidget& chart) {
        chart.setSpan(seconds);
        return 0;
    });
}

int ChartSetPaused(int panel, int control, int paused)
{
    return withChart(panel, control, [&](ChartWidget& chart) {
        // Any nonzero value pauses; zero resumes.
        chart.setPaused(paused != 0);
        return 0;
    });
}

int ChartSetReview(int panel, int control, int review)
{
    return withChart(panel, control, [&](ChartWidget& chart) {
        // Any nonzero value turns review on.
        chart.setReview(review != 0);
        return 0;
    });
}

int ChartSetSeriesVisible(int panel, int control, int series, int visible)
{
    return withChart(panel, control, [&](ChartWidget& chart) {
        // A series the chart does not accept gives UIE_BAD_INDEX.
        return chart.setSeriesVisible(series, visible != 0) ? 0 : UIE_BAD_INDEX;
    });
}

int GetChartState(int panel, int control, ChartState& state)
{
    return withChart(panel, control, [&](ChartWidget& chart) {
        // The chart's current state is copied into the caller's structure.
        state = chart.state();
        return 0;
    });
}

int GetChartPoints(int panel, int control, int series, std::vector<std::pair<double, double>>& points)
{
    return withChart(panel, control,
                     [&](ChartWidget& chart) { return chart.points(series, points) ? 0 : UIE_BAD_INDEX; });
}
