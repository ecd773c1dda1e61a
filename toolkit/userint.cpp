/*
 * Implements a handle-based panel toolkit on Qt widgets. InitCVIRTE creates the application;
 * LoadPanel reads a resource text file, builds a window of controls from one of its panels and
 * registers it under a new integer handle; the Set and Get functions then reach each control
 * through that panel handle and the control's id. All panels, tab pages included, share one map
 * reached through UiPanels, and control lookups go through Lookup, so a discarded panel or unknown
 * id yields an error code. Operator actions reach the program as events delivered to each
 * control's callback, while changes made by the program run under signal blockers so they never
 * come back as events. RunUserInterface runs an event loop until QuitUserInterface ends it, and
 * popups go to an installed answerer, to stderr without an application, or to Qt dialogs.
 */
#include "toolkit/userint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "toolkit/chart.h"
#include "toolkit/controls.h"
#include "toolkit/fileplaces.h"
#include "toolkit/resource.h"
#include "toolkit/uistate.h"
#include "toolkit/widgets.h"

namespace {

constexpr int kLabelGap = 4;             // pixels between a field and its side label
constexpr int kLabelHeight = 16;         // a top label's height above its field
constexpr int kNoLengthLimit = 32767;    // QLineEdit's own maximum
// Range upper bound a numeric control gets when its resource gives neither a minimum nor a
// maximum.
constexpr int kDefaultSpinMaximum = 65535;
// Tab text colour of a dimmed tab page; an invalid QColor puts the default back.
constexpr QColor kDimmedTabText{0x90, 0x90, 0x90};
// ATTR_PANEL_EXPERT shows itself in the window title, so the technician knows the
// extra fields are on purpose.
constexpr const char* kExpertTitleSuffix = " - expert view";
// A popup message with more lines than this shows only its first lines, with the whole text in the
// details area.
constexpr qsizetype kPopupLinesShown = 20;
// The real resource is about 22 KB; anything near this is no panel resource.
constexpr std::size_t kMaxResourceBytes = 16u << 20;

// Callback table set by RegisterCallbacks; it is handed to ParseResourcePanels and is part of what
// decides whether a cached parse can be reused.
std::span<const CallbackBinding> gCallbacks;

// The panels of the resource text read last, each kept until it is loaded: the file holds
// every panel, and reading all of it was a fifth of the time each of the three panels took
// to load at start-up.
struct ParsedResource {
    // Copy of the whole resource text the panels came from, compared in full on the next load.
    std::string text;
    // The callback table in force at parse time, compared by address and length, not by contents.
    std::span<const CallbackBinding> callbacks;
    // Panels parsed from that text and not yet taken by a load.
    std::vector<ResourcePanel> panels;
};
ParsedResource gParsed;
// Every message passed to MessagePopup, in order, readable through GetPopupHistory.
std::vector<PopupRecord> gPopups;
// When set, popups are answered by its functions instead of by dialogs.
std::optional<PopupAnswerer> gAnswerer;
// Reason for the last failed LoadPanel; cleared at each call, so it is empty after a success.
std::string gLoadError;
// The innermost loop run by RunUserInterface, so QuitUserInterface can exit it; null outside it.
QEventLoop* gMainLoop = nullptr;
// Set by QuitUserInterface; a RunUserInterface called while it is set returns at once without
// running a loop, and clears it.
bool gQuitRequested = false;
int gQuitCode = 0;
// Called after every commit delivered to a control, after that control's own callback.
void (*gCommitObserver)() = nullptr;
// Panels and tab pages take handles from this one counter starting at 1, and handles are never
// reused, so 0 is free to mean no parent panel.
int gNextHandle = 1;

// Splits a 0xRRGGBB integer into its colour; bits above the low 24 are ignored, so 0x123456 gives
// red 0x12, green 0x34, blue 0x56.
QColor FromRgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
// Converts UTF-8 text into a QString using the view's length, so the view needs no terminating
// null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// Converts back to a UTF-8 std::string.
std::string S(const QString& s) { return s.toStdString(); }

// Decimal whole number the way the C library reads one: leading blanks, a sign, digits up
// to the first other character; no digits gives 0. Out-of-range values saturate.
int ParseWhole(const std::string& text)
{
    // For example "  -42abc" gives -42. Where long is only 32 bits strtol itself saturates; the
    // clamp narrows to int where long is wider.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Shortest decimal text that reads back as the same double, e.g. 0.1 gives "0.1" and 2.0 gives
// "2"; to_chars ignores the locale, so the point is always '.'. A conversion error gives "0".
std::string FormatDouble(double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Rounds half away from zero, as lround does, after first clamping into int range so lround cannot
// overflow: NaN gives 0, 2.5 gives 3, -2.5 gives -3, and 1e20 or infinity gives INT_MAX.
int RoundToInt(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::lround(std::clamp(v, double(INT_MIN), double(INT_MAX))),
                                       long(INT_MIN), long(INT_MAX)));
}

// Casts the control's widget to the Qt class MakeWidget built for its kind; the cast is unchecked,
// so callers choose W from c.kind.
template <class W>
W* As(const UiControl& c)
{
    return static_cast<W*>(c.widget);
}

// Finds the control, or says why not.
int Lookup(int panel, int control, UiControl*& out)
{
    // The panel is checked before the control, so an unknown panel reports UIE_BAD_PANEL rather
    // than UIE_BAD_CONTROL; out is written only on success.
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    const auto it = p->controls.find(control);
    if (it == p->controls.end()) return UIE_BAD_CONTROL;
    out = &it->second;
    return UIE_NO_ERROR;
}

template <class F>
int WithCtrl(int panel, int control, F&& f)
{
    UiControl* c = nullptr;
    if (const int rc = Lookup(panel, control, c); rc < 0) return rc;
    return f(*c);
}

void Deliver(int panel, int control, int event)
{
    // Looks the control up again by handle and id instead of holding a pointer, so an event for a
    // control whose panel was discarded in the meantime is dropped.
    UiControl* c = nullptr;
    if (Lookup(panel, control, c) < 0) return;
    // The arguments after the event are always null and zero here.
    if (c->callback) c->callback(panel, control, event, nullptr, 0, 0);
    // The observer runs after the control's own callback, and only for commits, not for timer
    // ticks or ring openings.
    if (event == EVENT_COMMIT && gCommitObserver) gCommitObserver();
}

// A ring that tells its callback when the operator opens its list of choices, so that a
// list that changes on its own (the serial devices) can be brought up to date first.
class RingWidget : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set by ConnectCommit to deliver EVENT_RING_OPENED; empty until then.
    std::function<void()> opened;

    void showPopup() override
    {
        // The callback runs before the list opens, so items it inserts or replaces are already in
        // the list the operator sees.
        if (opened) opened();
        QComboBox::showPopup();
    }
};

// ---- items of rings and lists ----------------------------------------------------------

bool HasItems(const UiControl& c) { return c.kind == CtrlKind::Ring || c.kind == CtrlKind::List; }

// Rings are QComboBox and lists QListWidget; every item helper below branches on this one kind
// test.
int ItemCount(const UiControl& c)
{
    return c.kind == CtrlKind::Ring ? As<QComboBox>(c)->count() : As<QListWidget>(c)->count();
}

int ItemValue(const UiControl& c, int i)
{
    // Each item's value is stored beside its label: as the combo item's data, or under
    // Qt::UserRole on a list item.
    return c.kind == CtrlKind::Ring ? As<QComboBox>(c)->itemData(i).toInt()
                                    : As<QListWidget>(c)->item(i)->data(Qt::UserRole).toInt();
}

std::string ItemLabel(const UiControl& c, int i)
{
    return S(c.kind == CtrlKind::Ring ? As<QComboBox>(c)->itemText(i) : As<QListWidget>(c)->item(i)->text());
}

int CurrentItem(const UiControl& c)
{
    // Both widgets report -1 when nothing is current.
    return c.kind == CtrlKind::Ring ? As<QComboBox>(c)->currentIndex() : As<QListWidget>(c)->currentRow();
}

void SetCurrentItem(const UiControl& c, int i)
{
    // Blocked so a selection set by the program emits no currentRowChanged, which ConnectCommit
    // would turn into a commit.
    const QSignalBlocker block(c.widget);
    if (c.kind == CtrlKind::Ring)
        As<QComboBox>(c)->setCurrentIndex(i);
    else
        As<QListWidget>(c)->setCurrentRow(i);
}

// A non-empty list always has a selected item, as the callers read "the value" of a list.
void KeepSelection(const UiControl& c)
{
    // If nothing is current but items remain, item 0 becomes current, e.g. after the first insert
    // into an empty list.
    if (CurrentItem(c) < 0 && ItemCount(c) > 0) SetCurrentItem(c, 0);
}

void InsertItem(const UiControl& c, int i, std::string_view label, int value)
{
    {
        // The insert emits no signals; KeepSelection then selects item 0 if the control was empty.
        const QSignalBlocker block(c.widget);
        if (c.kind == CtrlKind::Ring) {
            As<QComboBox>(c)->insertItem(i, Q(label), value);
        } else {
            // The list takes ownership of the item once it is inserted.
            auto* item = new QListWidgetItem(Q(label));
            item->setData(Qt::UserRole, value);
            As<QListWidget>(c)->insertItem(i, item);
        }
    }
    KeepSelection(c);
}

void ReplaceItem(const UiControl& c, int i, std::string_view label, int value)
{
    // Position and current selection stay as they were; only label and value change, with no
    // signals.
    const QSignalBlocker block(c.widget);
    if (c.kind == CtrlKind::Ring) {
        As<QComboBox>(c)->setItemText(i, Q(label));
        As<QComboBox>(c)->setItemData(i, value);
    } else {
        As<QListWidget>(c)->item(i)->setText(Q(label));
        As<QListWidget>(c)->item(i)->setData(Qt::UserRole, value);
    }
}

void RemoveItem(const UiControl& c, int i)
{
    {
        const QSignalBlocker block(c.widget);
        if (c.kind == CtrlKind::Ring)
            As<QComboBox>(c)->removeItem(i);
        else
            delete As<QListWidget>(c)->takeItem(i);
    }
    // Removing the current list item can leave none current; this selects item 0 again.
    KeepSelection(c);
}

int FindItemByValue(const UiControl& c, int value)
{
    // Returns the first item whose value matches, so with duplicate values the lowest index wins;
    // -1 when none does.
    for (int i = 0; i < ItemCount(c); ++i)
        if (ItemValue(c, i) == value) return i;
    return -1;
}

// ---- values ------------------------------------------------------------------------------

void RenderTextBox(const UiControl& c)
{
    // The box is rebuilt from c.lines, which stays the authority: line reads go to c.lines, never
    // to the widget's text.
    QStringList lines;
    for (const std::string& l : c.lines) lines.push_back(Q(l));
    const QSignalBlocker block(c.widget);
    // Lines are joined by newline, so a final empty line shows as a trailing newline.
    As<QPlainTextEdit>(c)->setPlainText(lines.join('\n'));
}

// The Diagnostics panel is rewritten at every timer tick, mostly with what it already shows;
// a field that shows the text already is left alone instead of being laid out and repainted.
void SetFieldText(const UiControl& c, const QString& text)
{
    auto* edit = As<QLineEdit>(c);
    if (edit->text() == text) return;
    const QSignalBlocker block(c.widget);
    edit->setText(text);
}

// Reads any valued kind as a whole number: text parsed as by ParseWhole, switches and lamps as 0
// or 1, rings and lists as the current item's stored value (0 when none); other kinds give
// UIE_BAD_KIND and leave v untouched.
int GetIntValue(const UiControl& c, int& v)
{
    switch (c.kind) {
    // For example a field showing "12.7 V" reads as 12.
    case CtrlKind::Text: v = ParseWhole(S(As<QLineEdit>(c)->text())); return 0;
    case CtrlKind::Numeric: v = As<QSpinBox>(c)->value(); return 0;
    case CtrlKind::Switch: v = As<QCheckBox>(c)->isChecked() ? 1 : 0; return 0;
    case CtrlKind::Indicator: v = As<LampWidget>(c)->isOn() ? 1 : 0; return 0;
    case CtrlKind::Ring:
    case CtrlKind::List: {
        const int i = CurrentItem(c);
        v = i < 0 ? 0 : ItemValue(c, i);
        return 0;
    }
    default: return UIE_BAD_KIND;
    }
}

int SetIntValue(UiControl& c, int v)
{
    // One block covers every kind, so no value set here reaches the program as an operator commit.
    const QSignalBlocker block(c.widget);
    switch (c.kind) {
    case CtrlKind::Text: SetFieldText(c, QString::number(v)); return 0;
    case CtrlKind::Numeric: {
        // A value outside the field's range widens it instead of being clamped away.
        auto* spin = As<QSpinBox>(c);
        // For example a 0..100 field given 150 becomes 0..150 and shows 150.
        spin->setRange(std::min(spin->minimum(), v), std::max(spin->maximum(), v));
        spin->setValue(v);
        return 0;
    }
    case CtrlKind::Switch: As<QCheckBox>(c)->setChecked(v != 0); return 0;
    case CtrlKind::Indicator: As<LampWidget>(c)->setOn(v != 0); return 0;
    case CtrlKind::Ring: {
        // A value with no choice gets one labelled with the number, so it reads back unchanged.
        int i = FindItemByValue(c, v);
        if (i < 0) {
            // For example value 7 on a ring holding 1 and 2 appends an item labelled "7" and
            // selects it.
            InsertItem(c, ItemCount(c), std::to_string(v), v);
            i = ItemCount(c) - 1;
        }
        SetCurrentItem(c, i);
        return 0;
    }
    case CtrlKind::List: {
        const int i = FindItemByValue(c, v);
        // Unlike a ring, a list is not extended; an unknown value leaves the selection as it was.
        if (i < 0) return UIE_BAD_INDEX;
        SetCurrentItem(c, i);
        return 0;
    }
    default: return UIE_BAD_KIND;
    }
}

// ---- attributes ----------------------------------------------------------------------

void ApplyTextColor(UiControl& c)
{
    // The colour goes to the field and, when it has one, to its separate label.
    for (QWidget* w : {c.widget, static_cast<QWidget*>(c.label)}) {
        if (!w) continue;
        QPalette pal = w->palette();
        // All three roles are set because different widgets draw text in different roles: edits
        // use Text, labels WindowText and buttons ButtonText.
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            pal.setColor(role, FromRgb(c.textColor));
        w->setPalette(pal);
    }
}

void PlaceLabel(const UiControl& c)
{
    // Labels are siblings on the surface, not children of the field, so their geometry is derived
    // from the field's and must be redone whenever the field is resized or the label text changes.
    if (!c.label) return;
    const QRect r = c.widget->geometry();
    const int textWidth = c.label->sizeHint().width();
    switch (c.labelAt) {
    case LabelPlace::Top:
        // Top: 18 pixels above the field (16 high plus a 2 pixel gap) and at least as wide as the
        // field, e.g. a field at y=40 puts its label at y=22.
        c.label->setGeometry(r.x(), r.y() - kLabelHeight - 2, std::max(r.width(), textWidth), kLabelHeight);
        break;
    case LabelPlace::Left: {
        // Left: the resource's label width, at least 1, ending 4 pixels before the field; for a
        // field at x=100 and a width of 60 the label spans x=36 to 95.
        const int w = std::max(c.labelWidth, 1);
        c.label->setGeometry(r.x() - kLabelGap - w, r.y(), w, r.height());
        c.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    case LabelPlace::Right:
        // Right: starts 4 pixels after the field's last column; QRect::right() is x+width-1, hence
        // the +1.
        c.label->setGeometry(r.right() + 1 + kLabelGap, r.y(), std::max(c.labelWidth, textWidth), r.height());
        c.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
}

std::string LabelText(const UiControl& c)
{
    // Switches and buttons carry their label in their own text and get no separate label; any
    // other kind without one gives an empty string.
    if (c.label) return S(c.label->text());
    if (c.kind == CtrlKind::Switch) return S(As<QCheckBox>(c)->text());
    if (c.kind == CtrlKind::Button) return S(As<QPushButton>(c)->text());
    return {};
}

int SetLabelText(UiControl& c, std::string_view text)
{
    if (c.label) {
        c.label->setText(Q(text));
        // Placed again because Top and Right labels widen to fit the new text.
        PlaceLabel(c);
    } else if (c.kind == CtrlKind::Switch) {
        As<QCheckBox>(c)->setText(Q(text));
    } else if (c.kind == CtrlKind::Button) {
        As<QPushButton>(c)->setText(Q(text));
    } else {
        // A kind with neither a separate label nor its own text, such as a timer or tab, refuses
        // the attribute.
        return UIE_BAD_ATTRIBUTE;
    }
    return 0;
}

// Only the two canvas scaling attributes are doubles; all others are whole numbers.
bool IsDoubleAttribute(int attribute) { return attribute == ATTR_XSCALING || attribute == ATTR_YSCALING; }

int SetIntAttribute(UiControl& c, int attribute, int value)
{
    switch (attribute) {
    case ATTR_DIMMED:
        // Dimming and visibility are also kept in the control because a timer has no widget to
        // hold them; a dimmed timer keeps running but its ticks are not delivered.
        c.dimmed = value != 0;
        if (c.widget) c.widget->setEnabled(!c.dimmed);
        if (c.label) c.label->setEnabled(!c.dimmed);
        return 0;
    case ATTR_VISIBLE:
        c.visible = value != 0;
        if (c.widget) c.widget->setHidden(!c.visible);
        if (c.label) c.label->setHidden(!c.visible);
        return 0;
    case ATTR_TEXT_COLOR:
        if (!c.widget) return UIE_BAD_ATTRIBUTE;
        // Only the low 24 bits count, so 0xFF0000 after 0x01FF0000 is the same red and changes
        // nothing.
        if (c.textColor == (value & 0xFFFFFF)) return 0;
        c.textColor = value & 0xFFFFFF;
        ApplyTextColor(c);
        return 0;
    case ATTR_CTRL_VAL: return SetIntValue(c, value);
    case ATTR_PEN_COLOR:
        if (c.kind != CtrlKind::Canvas) return UIE_BAD_ATTRIBUTE;
        As<CanvasWidget>(c)->penColor = value & 0xFFFFFF;
        return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        // Resizing keeps the top-left corner; zero or negative sizes are refused.
        if (!c.widget || value <= 0) return UIE_BAD_ATTRIBUTE;
        c.widget->resize(attribute == ATTR_WIDTH ? value : c.widget->width(),
                         attribute == ATTR_HEIGHT ? value : c.widget->height());
        PlaceLabel(c);
        return 0;
    case ATTR_MAX_ENTRY_LENGTH:
        if (c.kind != CtrlKind::Text || value < 0) return UIE_BAD_ATTRIBUTE;
        // Zero means no limit, stored as QLineEdit's own maximum so GetIntAttribute can map it
        // back to 0.
        As<QLineEdit>(c)->setMaxLength(value == 0 ? kNoLengthLimit : value);
        return 0;
    case ATTR_INTERVAL:
        if (c.kind != CtrlKind::Timer || value <= 0) return UIE_BAD_ATTRIBUTE;
        c.timer->setInterval(value);
        return 0;
    default: return UIE_BAD_ATTRIBUTE;
    }
}

// Mirrors SetIntAttribute attribute by attribute; dimmed and visible come from the stored flags
// rather than the widget, so they also work for timers.
int GetIntAttribute(const UiControl& c, int attribute, int& value)
{
    switch (attribute) {
    case ATTR_DIMMED: value = c.dimmed ? 1 : 0; return 0;
    case ATTR_VISIBLE: value = c.visible ? 1 : 0; return 0;
    case ATTR_TEXT_COLOR: value = c.textColor; return 0;
    case ATTR_CTRL_VAL: return GetIntValue(c, value);
    case ATTR_PEN_COLOR:
        if (c.kind != CtrlKind::Canvas) return UIE_BAD_ATTRIBUTE;
        value = As<CanvasWidget>(c)->penColor;
        return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        if (!c.widget) return UIE_BAD_ATTRIBUTE;
        value = attribute == ATTR_WIDTH ? c.widget->width() : c.widget->height();
        return 0;
    case ATTR_MAX_ENTRY_LENGTH:
        if (c.kind != CtrlKind::Text) return UIE_BAD_ATTRIBUTE;
        // A limit of 32767 reads back as 0, whether it was set as 0 or as 32767.
        value = As<QLineEdit>(c)->maxLength() == kNoLengthLimit ? 0 : As<QLineEdit>(c)->maxLength();
        return 0;
    case ATTR_INTERVAL:
        if (c.kind != CtrlKind::Timer) return UIE_BAD_ATTRIBUTE;
        value = c.timer->interval();
        return 0;
    default: return UIE_BAD_ATTRIBUTE;
    }
}

// ---- building panels from the resource ---------------------------------------------------

void ConnectCommit(UiControl& c, int panel, int control)
{
    // Captures the handle and id, not the control, so a signal arriving after the panel is gone
    // finds nothing in Deliver.
    const auto commit = [panel, control] { Deliver(panel, control, EVENT_COMMIT); };
    // Programmatic changes run under a QSignalBlocker, so what reaches these is the operator.
    switch (c.kind) {
    case CtrlKind::Text: {
        auto* edit = As<QLineEdit>(c);
        // textEdited fires only for the operator's typing, never for setText, so the flag marks a
        // real unfinished edit.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [panel, control] {
            UiControl* x = nullptr;
            if (Lookup(panel, control, x) == 0) x->edited = true;
        });
        // Return always completes the entry; leaving the field does only after an edit.
        const auto finish = [panel, control](bool onReturn) {
            UiControl* x = nullptr;
            // Leaving the field without typing delivers nothing. The flag is cleared before the
            // commit, so when editingFinished follows returnPressed for the same entry it finds
            // the flag false and only one commit is sent.
            if (Lookup(panel, control, x) < 0 || (!onReturn && !x->edited)) return;
            x->edited = false;
            Deliver(panel, control, EVENT_COMMIT);
        };
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [finish] { finish(true); });
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [finish] { finish(false); });
        break;
    }
    // With keyboard tracking off, valueChanged fires once per finished entry or per arrow step.
    case CtrlKind::Numeric: QObject::connect(As<QSpinBox>(c), &QSpinBox::valueChanged, c.widget, commit); break;
    // clicked comes only from the operator, so setChecked from the program never commits.
    case CtrlKind::Switch: QObject::connect(As<QCheckBox>(c), &QCheckBox::clicked, c.widget, commit); break;
    case CtrlKind::Ring:
        // activated fires on each choice the operator makes, even when re-choosing the current
        // item.
        QObject::connect(As<QComboBox>(c), &QComboBox::activated, c.widget, commit);
        As<RingWidget>(c)->opened = [panel, control] { Deliver(panel, control, EVENT_RING_OPENED); };
        break;
    case CtrlKind::List:
        // Program changes to the selection are blocked, so this row change comes from the
        // operator.
        QObject::connect(As<QListWidget>(c), &QListWidget::currentRowChanged, c.widget, commit);
        break;
    case CtrlKind::Tab: QObject::connect(As<QTabWidget>(c), &QTabWidget::currentChanged, c.widget, commit); break;
    case CtrlKind::Button: QObject::connect(As<QPushButton>(c), &QPushButton::clicked, c.widget, commit); break;
    default: break;
    }
}

// The window's close button delivers a commit to the panel's close control (Exit on the
// main panel, Close on the others), so closing a window never skips what that command does.
class CloseFilter : public QObject {
public:
    // The filter is a child of the window, so it is deleted with it.
    CloseFilter(QObject* parent, int panel) : QObject(parent), panel_(panel) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        const UiPanel* p = FindUiPanel(panel_);
        // A panel without a close control, or one already discarded, closes the usual way.
        if (!p || p->closeControl.empty()) return false;
        // The close is refused here; the close control's callback decides whether the window hides
        // or goes.
        event->ignore();
        int panel = 0, control = 0;
        // The control is found by name across all panels, so the first match in handle order gets
        // the commit.
        if (FindCtrlByName(p->closeControl, &panel, &control) == 0) CommitCtrl(panel, control);
        // Returns true even when no control matches, so the window stays open.
        return true;
    }

private:
    int panel_;
};

// Declared ahead because BuildControl calls it again for each tab page.
void BuildSurface(int handle, QWidget* surface, const std::vector<ResourceGroup>& groups,
                  const std::vector<ResourceControl>& controls, const std::string& panelName);

QWidget* MakeWidget(const ResourceControl& rc, QWidget* surface)
{
    // Creates the widget for a control kind as a child of the surface, which owns it; a timer has
    // no widget and gets null.
    switch (rc.kind) {
    case CtrlKind::Text: {
        auto* edit = new QLineEdit(surface);
        // A resource length of 0 or less means no limit.
        edit->setMaxLength(rc.maxLength > 0 ? rc.maxLength : kNoLengthLimit);
        edit->setReadOnly(rc.readOnly);
        return edit;
    }
    case CtrlKind::Numeric: {
        auto* spin = new QSpinBox(surface);
        // A resource giving 0 for both bounds means unset and the range becomes 0..65535; any
        // other pair is used as given.
        const bool ranged = rc.minimum != 0 || rc.maximum != 0;
        spin->setRange(ranged ? rc.minimum : 0, ranged ? rc.maximum : kDefaultSpinMaximum);
        spin->setValue(rc.value);
        spin->setKeyboardTracking(false);  // one change per finished entry, not per keystroke
        return spin;
    }
    case CtrlKind::Switch: {
        auto* box = new QCheckBox(Q(rc.label), surface);
        box->setChecked(rc.value != 0);
        return box;
    }
    case CtrlKind::Ring: {
        auto* combo = new RingWidget(surface);
        // Each item's value rides as the combo's item data, read back by ItemValue.
        for (const ResourceItem& it : rc.items) combo->addItem(Q(it.label), it.value);
        return combo;
    }
    case CtrlKind::Indicator: return new LampWidget(surface);
    case CtrlKind::List: {
        auto* list = new QListWidget(surface);
        for (const ResourceItem& it : rc.items) {
            // Constructing the item with the list as parent appends it.
            auto* item = new QListWidgetItem(Q(it.label), list);
            item->setData(Qt::UserRole, it.value);
        }
        // Starts with the first item selected; a combo box selects its first item by itself.
        if (list->count() > 0) list->setCurrentRow(0);
        return list;
    }
    case CtrlKind::TextBox: {
        auto* box = new QPlainTextEdit(surface);
        box->setReadOnly(true);
        // No wrapping, so each stored line is exactly one displayed line.
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        return box;
    }
    case CtrlKind::Tab: return new QTabWidget(surface);
    case CtrlKind::Canvas: return new CanvasWidget(surface);
    case CtrlKind::Button: return new QPushButton(Q(rc.label), surface);
    case CtrlKind::Timer: return nullptr;
    case CtrlKind::Chart: return new ChartWidget(surface);
    }
    // Reached only for a kind value outside the listed ones.
    return nullptr;
}

bool HasOwnLabel(CtrlKind kind)
{
    // Switches and buttons show their label in their own text, a tab shows page names on its tabs,
    // and a timer has no widget, so these get no separate label.
    return kind != CtrlKind::Switch && kind != CtrlKind::Button && kind != CtrlKind::Tab &&
           kind != CtrlKind::Timer;
}

void BuildControl(int handle, QWidget* surface, const ResourceControl& rc, const std::string& panelName)
{
    // Built as a local, then moved into the panel's map; everything after the insert works on the
    // stored entry.
    UiControl c;
    c.id = rc.id;
    c.name = rc.name;
    c.kind = rc.kind;
    c.panel = handle;
    c.callback = rc.callback;
    c.callbackName = rc.callbackName;
    c.labelAt = rc.labelAt;
    c.labelWidth = rc.labelWidth;
    c.widget = MakeWidget(rc, surface);
    if (c.widget) {
        c.widget->setObjectName(Q(rc.name));
        // Geometry comes from the resource in surface coordinates, and the label is placed from it
        // right after, so this must come first.
        c.widget->setGeometry(rc.rect.x, rc.rect.y, rc.rect.width, rc.rect.height);
        if (HasOwnLabel(rc.kind)) {
            c.label = new LabelWidget(Q(rc.label), surface);
            PlaceLabel(c);
        }
    }
    if (rc.kind == CtrlKind::Timer) {
        c.timer = new QTimer(surface);
        // A precise timer keeps the configured interval instead of letting Qt coarsen it.
        c.timer->setTimerType(Qt::PreciseTimer);
        c.timer->setInterval(rc.intervalMs);
        const int control = rc.id;
        // Each tick looks the control up by handle and id, so a tick after DiscardPanel erased it
        // does nothing.
        QObject::connect(c.timer, &QTimer::timeout, c.timer, [handle, control] {
            UiControl* x = nullptr;
            if (Lookup(handle, control, x) == 0 && !x->dimmed) Deliver(handle, control, EVENT_TIMER_TICK);
        });
    }

    // Reference to the control as stored in the panel's map; with a repeated id emplace leaves the
    // existing entry in place.
    UiControl& stored = FindUiPanel(handle)->controls.emplace(rc.id, std::move(c)).first->second;
    // Dimmed and hidden go through the same setter as the program's calls, so widget, label and
    // stored flag agree from the start.
    SetIntAttribute(stored, ATTR_DIMMED, rc.dimmed);
    SetIntAttribute(stored, ATTR_VISIBLE, !rc.hidden);
    // Connected after the widget took its starting value, so building the control sends no commit.
    ConnectCommit(stored, handle, rc.id);

    if (rc.kind == CtrlKind::Tab) {
        auto* tabs = As<QTabWidget>(stored);
        for (std::size_t i = 0; i < rc.pages.size(); ++i) {
            // The page starts without a parent; addTab reparents it into the tab widget.
            auto* page = new QWidget;
            {
                // Blocked because adding the first page changes the current index, which would
                // otherwise fire the tab commit connected above.
                const QSignalBlocker block(tabs);
                tabs->addTab(page, Q(rc.pages[i].label));
            }
            // Each page becomes a panel of its own with its own handle, so its controls are
            // reached through the page handle, not the panel's.
            const int pageHandle = gNextHandle++;
            UiPanel& pp = UiPanels()[pageHandle];
            pp.handle = pageHandle;
            // For example page 1 of a tab control named Tabs on a panel named MAIN is named
            // MAIN.Tabs.1.
            pp.name = panelName + "." + rc.name + "." + std::to_string(i);
            pp.window = page;
            pp.parent = handle;
            pp.tabControl = rc.id;
            pp.pageIndex = static_cast<int>(i);
            // Recorded in page order, so pageHandles[i] is the panel of tab i.
            FindUiPanel(handle)->controls.at(rc.id).pageHandles.push_back(pageHandle);
            // Pages are built by the same function, so a page may hold tab controls of its own;
            // their page names still start with the top panel's name.
            BuildSurface(pageHandle, page, rc.pages[i].groups, rc.pages[i].controls, panelName);
        }
    }
    // Started only once the control is stored and its dimmed state applied.
    if (stored.timer) stored.timer->start();
}

void BuildSurface(int handle, QWidget* surface, const std::vector<ResourceGroup>& groups,
                  const std::vector<ResourceControl>& controls, const std::string& panelName)
{
    // Groups first: later siblings paint on top of earlier ones.
    for (const ResourceGroup& g : groups) {
        auto* box = new GroupFrame(Q(g.label), surface);
        box->setGeometry(g.rect.x, g.rect.y, g.rect.width, g.rect.height);
    }
    // Controls follow in resource order, so where they overlap a later control is drawn above an
    // earlier one.
    for (const ResourceControl& rc : controls) BuildControl(handle, surface, rc, panelName);
}

void UpdateTitle(UiPanel& p)
{
    // Only top-level panels show a title; a tab page's title is kept but never shown.
    if (p.parent == 0) p.window->setWindowTitle(Q(p.title + (p.expert ? kExpertTitleSuffix : "")));
}

// Panel resourceId of the resource text, parsed again only when the text, the callback
// table or the panels left over from the last parse differ.
int ReadResourcePanel(const std::string& text, int resourceId, ResourcePanel& panel, std::string& why)
{
    // The callback table counts as the same only when it is the very same array; an equal copy at
    // another address forces a new parse.
    const bool sameSource = text == gParsed.text && gCallbacks.data() == gParsed.callbacks.data() &&
                            gCallbacks.size() == gParsed.callbacks.size();
    // A panel already taken by an earlier load, or an id the file does not hold, also forces a new
    // parse.
    const bool parsed = sameSource && std::any_of(gParsed.panels.begin(), gParsed.panels.end(),
                                                  [&](const ResourcePanel& p) { return p.id == resourceId; });
    if (!parsed) {
        // The old cache is dropped before parsing, so a failed parse leaves nothing cached.
        gParsed = {};
        if (const int rc = ParseResourcePanels(text, gCallbacks, gParsed.panels, why); rc < 0) return rc;
        // Text and table are recorded only after a successful parse.
        gParsed.text = text;
        gParsed.callbacks = gCallbacks;
    }
    const int rc = PickResourcePanel(gParsed.panels, resourceId, panel, why);
    // Once no parsed panels remain, the stored copy of the text is released too.
    if (gParsed.panels.empty()) gParsed = {};
    return rc;
}

std::filesystem::path ProgramDir()
{
    // Qt's answer when an application exists; otherwise the Linux /proc link to the running
    // executable, and the working directory when that link cannot be read.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

// The installed data folder, found from the program's folder so that an installation
// under any prefix finds its own copy.
std::filesystem::path InstalledDataDir() { return (ProgramDir() / KESTA_DATA_FROM_PROGRAM).lexically_normal(); }

// A relative name beside the program (the build tree, or a copy a technician put there
// on purpose), otherwise in the installed data folder; beside the program when in neither.
std::filesystem::path FindBesideOrInstalled(const std::filesystem::path& name)
{
    const std::filesystem::path beside = ProgramDir() / name;
    const std::filesystem::path installed = InstalledDataDir() / name;
    std::error_code ec;
    // One error_code serves both checks, and a check that fails counts as not existing; so
    // installed is used only when it exists and beside does not.
    if (std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec)) return beside;
    return installed;
}

// ---- popups --------------------------------------------------------------------------

std::vector<std::string> AskFiles(std::string_view defaultDirectory, std::string_view defaultPattern,
                                  std::string_view typeList, std::string_view title, bool save, bool multi,
                                  bool restrictExtension)
{
    std::vector<std::string> paths;
    // An answerer's files function replaces the dialog, and a single-choice ask keeps only its
    // first path.
    if (gAnswerer && gAnswerer->files) {
        paths = gAnswerer->files(title, multi);
        if (!multi && paths.size() > 1) paths.resize(1);
    } else if (QCoreApplication::instance()) {
        // An empty type list falls back to the default pattern as the filter.
        paths = FileDialogAsk(defaultDirectory, defaultPattern, typeList.empty() ? defaultPattern : typeList, title,
                              save, multi, restrictExtension);
    }
    // Only an ask that produced a non-empty first path is remembered; a cancelled one remembers
    // nothing.
    if (!paths.empty() && !paths.front().empty()) RememberFiles(paths);
    return paths;
}

}  // namespace

// ---- shared state (toolkit/uistate.h) -----------------------------------------------------

std::map<int, UiPanel>& UiPanels()
{
    // A function-local static, created on first use, so it exists whenever any caller first needs
    // it.
    static std::map<int, UiPanel> panels;
    return panels;
}

UiPanel* FindUiPanel(int handle)
{
    // Null for an unknown or discarded handle; 0 is never a handle.
    const auto it = UiPanels().find(handle);
    return it == UiPanels().end() ? nullptr : &it->second;
}

const UiControl* FindUiControl(int panel, int control)
{
    UiControl* c = nullptr;
    // Null instead of an error code, for callers that only need the control or its absence.
    return Lookup(panel, control, c) == 0 ? c : nullptr;
}

int UiControlIntValue(const UiControl& c, int& value) { return GetIntValue(c, value); }

std::string UiControlLabel(const UiControl& c) { return LabelText(c); }

QWidget* UiPanelWindow(int panel)
{
    const UiPanel* p = FindUiPanel(panel);
    return p ? p->window : nullptr;
}

// True from QuitUserInterface until the RunUserInterface that consumes it returns.
bool UiQuitRequested() { return gQuitRequested; }

bool UiReadWholeFile(const std::filesystem::path& path, std::string& text, std::size_t maxBytes, std::string& why)
{
    // stdio, not a file stream: setting up the stream library's locale would cost every run
    // about half a megabyte of memory for nothing a whole-file read needs.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path.c_str(), why), std::fclose);
    // OpenRegularFile has already filled why.
    if (!file) return false;
    text.clear();
    char buffer[4096];
    // Reads in 4 KB chunks with the limit checked before each append, so text never grows past
    // maxBytes: a 5000-byte file under a 4096 limit fails on the second read. On failure text
    // keeps what was read so far.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        if (text.size() + n > maxBytes) {
            why = "larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        text.append(buffer, n);
    }
    // fread returns 0 both at end of file and on error, so ferror tells which.
    if (std::ferror(file.get()) == 0) return true;
    why = "cannot be read";
    return false;
}

// ---- engine and panels -------------------------------------------------------------------

void RegisterCallbacks(std::span<const CallbackBinding> table) { gCallbacks = table; }

int InitCVIRTE(void*, char** argv, int)
{
    // Counts argv up to its null terminator; the other two arguments are ignored.
    int argc = 0;
    while (argv && argv[argc]) ++argc;
    return InitCVIRTE(argc, argv);
}

int InitCVIRTE(int argc, char** argv)
{
    // Qt keeps references to argc and argv for the application's whole life.
    static int qtArgc = 0;
    // The strings that qtArgv points into; they must stay put while the application lives, hence
    // static.
    static std::vector<std::string> argStore;
    static std::vector<char*> qtArgv;

    // Returns 1 for success and 0 for failure; once an application exists, a further call succeeds
    // and does nothing.
    if (QCoreApplication::instance()) return 1;

    std::vector<std::string> args;
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    // Ensures there is always a program name as the first argument.
    if (args.empty()) args.emplace_back("KestaService");
    std::string error;
    // UiTakeRuntimeOptions may refuse the arguments; start-up then stops with its message.
    if (!UiTakeRuntimeOptions(args, error)) {
        std::fprintf(stderr, "KestaService: %s\n", error.c_str());
        return 0;
    }

    // A platform named in the environment or on the command line counts as a display, e.g.
    // QT_QPA_PLATFORM=offscreen.
    bool platformGiven = std::getenv("QT_QPA_PLATFORM") != nullptr;
    for (const std::string& a : args) platformGiven = platformGiven || a == "-platform" || a == "--platform";
    if (!platformGiven && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        // Qt would abort the process; a failed start-up returns cleanly instead.
        std::fprintf(stderr, "KestaService: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return 0;
    }

    // The arguments reach static storage only after every check passed, so a failed start-up
    // leaves the statics as they were.
    argStore = std::move(args);
    qtArgv.clear();
    // Pointers into argStore's strings, which data() gives as writable char pointers.
    for (std::string& a : argStore) qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    qtArgc = static_cast<int>(argStore.size());
    // Never deleted: panels that are not discarded live until the process ends.
    auto* app = new QApplication(qtArgc, qtArgv.data());
    // Closing every window does not end the program; only QuitUserInterface ends the loop.
    app->setQuitOnLastWindowClosed(false);
    return 1;
}

int LoadPanel(int parentPanel, std::string_view file, int resourceId)
{
    // Cleared first, so after a successful load GetLoadPanelError returns an empty string.
    gLoadError.clear();
    // Widgets need a full QApplication; a core-only application does not count.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        gLoadError = "the toolkit has not been started (InitCVIRTE)";
        return UIE_NO_ENGINE;
    }
    // The parent handle is validated but not stored; the new panel gets a window of its own either
    // way.
    if (parentPanel != 0 && !FindUiPanel(parentPanel)) {
        gLoadError = "no parent panel " + std::to_string(parentPanel);
        return UIE_BAD_PANEL;
    }
    std::filesystem::path path(file);
    // Relative names are looked up beside the program, then in the installed data folder; absolute
    // names are used as given.
    if (path.is_relative()) path = FindBesideOrInstalled(path);
    std::string text;
    ResourcePanel rp;
    // Reading fails on a missing, non-regular or unreadable file, or one over 16 MB; both failure
    // branches set gLoadError.
    if (std::string why; !UiReadWholeFile(path, text, kMaxResourceBytes, why)) {
        std::error_code ec;
        // A relative name found in neither folder gets a message naming both folders searched
        // instead of the open error of the beside path.
        if (std::filesystem::path(file).is_relative() && !std::filesystem::exists(path, ec))
            gLoadError = std::string(file) + ": found neither beside the program (" + ProgramDir().string() +
                         ") nor in " + InstalledDataDir().string();
        else
            gLoadError = path.string() + ": " + why;
    } else if (ReadResourcePanel(text, resourceId, rp, why) < 0) {
        gLoadError = path.string() + ": " + why;
    }
    if (!gLoadError.empty()) {
        std::fprintf(stderr, "KestaService: %s\n", gLoadError.c_str());
        // Every resource failure returns UIE_RESOURCE; the detail is only in GetLoadPanelError and
        // on stderr.
        return UIE_RESOURCE;
    }

    // The handle is taken only after the resource has been read and parsed, so a failed load uses
    // up no handle.
    const int handle = gNextHandle++;
    UiPanel& p = UiPanels()[handle];
    p.handle = handle;
    p.resourceId = resourceId;
    p.name = rp.name;
    p.title = rp.title;
    p.closeControl = rp.closeControl;
    // A top-level window with no Qt parent; DiscardPanel deletes it.
    p.window = new QWidget;
    p.window->setObjectName(Q(rp.name));
    // Fixed at the resource's size, so the operator cannot resize it.
    p.window->setFixedSize(rp.width, rp.height);
    p.window->installEventFilter(new CloseFilter(p.window, handle));
    UpdateTitle(p);
    // Built hidden; DisplayPanel shows it.
    BuildSurface(handle, p.window, rp.groups, rp.controls, rp.name);
    return handle;
}

int DisplayPanel(int panel)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    // Displaying a tab page selects its tab instead of showing a window.
    if (p->parent != 0) return SetActiveTabPage(p->parent, p->tabControl, p->pageIndex);
    // Records the program's request, read back as ATTR_PANEL_VISIBLE.
    p->shown = true;
    p->window->show();
    // The offscreen platform has no window stacking (and says so on every call).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        p->window->raise();
        p->window->activateWindow();
    }
    return 0;
}

int HidePanel(int panel)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    if (p->parent != 0) return 0;  // a tab page is shown and hidden with its panel
    p->shown = false;
    p->window->hide();
    return 0;
}

int DiscardPanel(int panel)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    // A tab page cannot be discarded on its own.
    if (p->parent != 0) return UIE_BAD_PANEL;  // pages go with their panel
    QWidget* window = p->window;
    // Collects the panel and every panel whose parent it is.
    std::vector<int> gone{panel};
    for (const auto& [h, pp] : UiPanels())
        if (pp.parent == panel) gone.push_back(h);
    // Timers are children of the window, which lives until deleteLater runs, so they are stopped
    // now.
    for (const int h : gone)
        for (auto& [id, c] : UiPanels().at(h).controls)
            if (c.timer) c.timer->stop();
    // Once the entries are erased, every call with these handles fails at once, even before the
    // window itself is deleted.
    for (const int h : gone) UiPanels().erase(h);
    window->hide();
    window->deleteLater();  // the caller may be one of its own controls' callbacks
    return 0;
}

int RunUserInterface()
{
    if (!QCoreApplication::instance()) return UIE_NO_ENGINE;
    if (!gQuitRequested) {
        // A fresh loop per call with the previous one saved, so a call made from a callback nests
        // and the outer loop is restored when the inner one ends.
        QEventLoop loop;
        QEventLoop* outer = gMainLoop;
        gMainLoop = &loop;
        // Started after gMainLoop is set, so any QuitUserInterface from then on exits this loop.
        UiStartRuntimeScript();
        loop.exec();
        gMainLoop = outer;
    }
    // The quit request is consumed here; the result is the code given to the last
    // QuitUserInterface, 0 before any.
    gQuitRequested = false;
    return gQuitCode;
}

int QuitUserInterface(int returnCode)
{
    // The flag also covers a quit requested before RunUserInterface is entered: that call then
    // returns at once with this code.
    gQuitRequested = true;
    gQuitCode = returnCode;
    // Exits only the innermost loop; an outer one keeps running.
    if (gMainLoop) gMainLoop->exit(returnCode);
    return 0;
}

void ProcessEventsFor(int ms)
{
    if (!QCoreApplication::instance()) return;
    // Zero or less only handles what is pending now, without waiting.
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // A local loop runs for the given time, so timers and callbacks keep firing while the caller
    // waits; the single shot is tied to the loop, so it cannot fire after the loop is gone.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- values ------------------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value)
{
    return WithCtrl(panel, control, [&](UiControl& c) { return SetIntValue(c, value); });
}

int SetCtrlVal(int panel, int control, double value)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        // Other kinds get the value rounded half away from zero, e.g. 2.5 sets 3.
        if (c.kind != CtrlKind::Text) return SetIntValue(c, RoundToInt(value));
        // A text field shows the number unrounded.
        SetFieldText(c, Q(FormatDouble(value)));
        return 0;
    });
}

int SetCtrlVal(int panel, int control, std::string_view text)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        // Other kinds take the text's leading whole number, so "3.9" sets 3, not 4.
        if (c.kind != CtrlKind::Text) return SetIntValue(c, ParseWhole(std::string(text)));
        SetFieldText(c, Q(text));
        return 0;
    });
}

int SetCtrlVal(int panel, int control, const char* text)
{
    // A null pointer counts as empty text: a text field is cleared and other kinds get 0.
    return SetCtrlVal(panel, control, std::string_view(text ? text : ""));
}

int GetCtrlVal(int panel, int control, int& value)
{
    return WithCtrl(panel, control, [&](UiControl& c) { return GetIntValue(c, value); });
}

int GetCtrlVal(int panel, int control, double& value)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        if (c.kind == CtrlKind::Text) {
            // Reads the field's leading number; text that starts with none reads as 0.
            value = std::strtod(S(As<QLineEdit>(c)->text()).c_str(), nullptr);
            return 0;
        }
        int v = 0;
        const int rc = GetIntValue(c, v);
        // Other kinds convert their whole number; on error value is left untouched.
        if (rc == 0) value = v;
        return rc;
    });
}

int GetCtrlVal(int panel, int control, std::string& text)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        if (c.kind == CtrlKind::Text) {
            // A text field gives its text exactly; other kinds give the decimal of their value,
            // e.g. a ring at value 7 gives "7".
            text = S(As<QLineEdit>(c)->text());
            return 0;
        }
        int v = 0;
        const int rc = GetIntValue(c, v);
        if (rc == 0) text = std::to_string(v);
        return rc;
    });
}

// ---- attributes ----------------------------------------------------------------------

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    // Scaling attributes are doubles, so an int for them is widened; every other attribute takes
    // the int path.
    if (IsDoubleAttribute(attribute)) return SetCtrlAttribute(panel, control, attribute, double(value));
    return WithCtrl(panel, control, [&](UiControl& c) { return SetIntAttribute(c, attribute, value); });
}

int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
    // A double for an int attribute is rounded half away from zero, e.g. a width of 120.5 becomes
    // 121.
    if (!IsDoubleAttribute(attribute)) return SetCtrlAttribute(panel, control, attribute, RoundToInt(value));
    return WithCtrl(panel, control, [&](UiControl& c) {
        if (c.kind != CtrlKind::Canvas) return UIE_BAD_ATTRIBUTE;
        // Zero, negative, NaN and infinite scalings are refused before anything changes.
        if (!std::isfinite(value) || value <= 0) return UIE_BAD_ARGUMENT;
        auto* canvas = As<CanvasWidget>(c);
        (attribute == ATTR_XSCALING ? canvas->xScaling : canvas->yScaling) = value;
        canvas->update();
        return 0;
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, std::string_view text)
{
    // The only text attribute a control has is its label.
    if (attribute != ATTR_LABEL_TEXT) return UIE_BAD_ATTRIBUTE;
    return WithCtrl(panel, control, [&](UiControl& c) { return SetLabelText(c, text); });
}

int GetCtrlAttribute(int panel, int control, int attribute, int& value)
{
    // A scaling read through the int form is rounded, e.g. 1.5 reads as 2.
    if (IsDoubleAttribute(attribute)) {
        double d = 0;
        const int rc = GetCtrlAttribute(panel, control, attribute, d);
        if (rc == 0) value = RoundToInt(d);
        return rc;
    }
    return WithCtrl(panel, control, [&](UiControl& c) { return GetIntAttribute(c, attribute, value); });
}

int GetCtrlAttribute(int panel, int control, int attribute, double& value)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        // The double form serves the int attributes too, widening their value.
        if (!IsDoubleAttribute(attribute)) {
            int v = 0;
            const int rc = GetIntAttribute(c, attribute, v);
            if (rc == 0) value = v;
            return rc;
        }
        if (c.kind != CtrlKind::Canvas) return UIE_BAD_ATTRIBUTE;
        const auto* canvas = As<CanvasWidget>(c);
        value = attribute == ATTR_XSCALING ? canvas->xScaling : canvas->yScaling;
        return 0;
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, std::string& text)
{
    if (attribute != ATTR_LABEL_TEXT) return UIE_BAD_ATTRIBUTE;
    return WithCtrl(panel, control, [&](UiControl& c) {
        text = LabelText(c);
        return 0;
    });
}

int SetPanelAttribute(int panel, int attribute, int value)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    if (attribute != ATTR_PANEL_EXPERT) return UIE_BAD_ATTRIBUTE;
    p->expert = value != 0;
    // The title is rebuilt so the expert suffix appears or disappears at once.
    UpdateTitle(*p);
    return 0;
}

int SetPanelAttribute(int panel, int attribute, std::string_view text)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE) return UIE_BAD_ATTRIBUTE;
    // The stored title never holds the suffix: ATTR_TITLE reads it back bare, while
    // ATTR_WINDOW_TITLE gives what the window shows.
    p->title = std::string(text);
    UpdateTitle(*p);
    return 0;
}

int GetPanelAttribute(int panel, int attribute, std::string& text)
{
    const UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    switch (attribute) {
    case ATTR_TITLE: text = p->title; return 0;
    case ATTR_WINDOW_TITLE: text = S(p->window->windowTitle()); return 0;
    default: return UIE_BAD_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, int& value)
{
    const UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    switch (attribute) {
    case ATTR_PANEL_EXPERT: value = p->expert ? 1 : 0; return 0;
    case ATTR_PANEL_VISIBLE: value = p->shown ? 1 : 0; return 0;
    default: return UIE_BAD_ATTRIBUTE;
    }
}

// ---- tab control --------------------------------------------------------------------

namespace {

// Checks that the control is a tab control and that the page index has a recorded page before f
// runs; f also gets the QTabWidget.
int WithTabPage(int panel, int tabControl, int pageIndex, const std::function<int(UiControl&, QTabWidget*)>& f)
{
    return WithCtrl(panel, tabControl, [&](UiControl& c) {
        if (c.kind != CtrlKind::Tab) return UIE_BAD_KIND;
        // pageHandles holds one handle per page built from the resource, so it bounds the index.
        if (pageIndex < 0 || pageIndex >= static_cast<int>(c.pageHandles.size())) return UIE_BAD_INDEX;
        return f(c, As<QTabWidget>(c));
    });
}

}  // namespace

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pageHandle)
{
    if (!pageHandle) return UIE_BAD_ARGUMENT;
    return WithTabPage(panel, tabControl, pageIndex, [&](UiControl& c, QTabWidget*) {
        *pageHandle = c.pageHandles[static_cast<std::size_t>(pageIndex)];
        return 0;
    });
}

int SetActiveTabPage(int panel, int tabControl, int pageIndex)
{
    return WithTabPage(panel, tabControl, pageIndex, [&](UiControl&, QTabWidget* tabs) {
        // Blocked so a page chosen by the program sends no commit; only the operator's tab clicks
        // do.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(pageIndex);
        return 0;
    });
}

int GetActiveTabPage(int panel, int tabControl, int* pageIndex)
{
    if (!pageIndex) return UIE_BAD_ARGUMENT;
    // Needs no index check; Qt reports -1 for a tab control with no pages.
    return WithCtrl(panel, tabControl, [&](UiControl& c) {
        if (c.kind != CtrlKind::Tab) return UIE_BAD_KIND;
        *pageIndex = As<QTabWidget>(c)->currentIndex();
        return 0;
    });
}

int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value)
{
    return WithTabPage(panel, tabControl, pageIndex, [&](UiControl& c, QTabWidget* tabs) {
        // The page's own panel entry holds its dimmed flag.
        UiPanel& page = *FindUiPanel(c.pageHandles[static_cast<std::size_t>(pageIndex)]);
        switch (attribute) {
        case ATTR_DIMMED:
            // The page's content is dimmed and its tab greyed; disabling the tab itself would
            // make Qt switch the active page, which only the program decides.
            page.dimmed = value != 0;
            page.window->setEnabled(!page.dimmed);
            tabs->tabBar()->setTabTextColor(pageIndex, page.dimmed ? kDimmedTabText : QColor());
            return 0;
        case ATTR_VISIBLE: {
            const QSignalBlocker block(tabs);
            // Blocked because hiding the current tab can move the current index, which would
            // otherwise arrive as an operator commit.
            tabs->setTabVisible(pageIndex, value != 0);
            return 0;
        }
        default: return UIE_BAD_ATTRIBUTE;
        }
    });
}

int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int& value)
{
    return WithTabPage(panel, tabControl, pageIndex, [&](UiControl& c, QTabWidget* tabs) {
        const UiPanel& page = *FindUiPanel(c.pageHandles[static_cast<std::size_t>(pageIndex)]);
        switch (attribute) {
        case ATTR_DIMMED: value = page.dimmed ? 1 : 0; return 0;
        // Visibility is read from Qt, not stored.
        case ATTR_VISIBLE: value = tabs->isTabVisible(pageIndex) ? 1 : 0; return 0;
        default: return UIE_BAD_ATTRIBUTE;
        }
    });
}

// ---- list box ------------------------------------------------------------------------

namespace {

template <class F>
int WithItems(int panel, int control, F&& f)
{
    // Only rings and lists have items; other kinds report UIE_BAD_KIND.
    return WithCtrl(panel, control, [&](UiControl& c) { return HasItems(c) ? f(c) : UIE_BAD_KIND; });
}

}  // namespace

int InsertListItem(int panel, int control, int index, std::string_view label, int value)
{
    return WithItems(panel, control, [&](UiControl& c) {
        const int n = ItemCount(c);
        // Index -1 appends and 0..count inserts before that position, so with 3 items both -1 and
        // 3 append; anything else is refused.
        if (index < -1 || index > n) return UIE_BAD_INDEX;
        InsertItem(c, index == -1 ? n : index, label, value);
        return 0;
    });
}

int ReplaceListItem(int panel, int control, int index, std::string_view label, int value)
{
    return WithItems(panel, control, [&](UiControl& c) {
        if (index < 0 || index >= ItemCount(c)) return UIE_BAD_INDEX;
        ReplaceItem(c, index, label, value);
        return 0;
    });
}

int DeleteListItem(int panel, int control, int index, int count)
{
    return WithItems(panel, control, [&](UiControl& c) {
        const int n = ItemCount(c);
        if (index < 0 || index >= n || count < -1) return UIE_BAD_INDEX;
        // count -1 deletes to the end, 0 deletes nothing, and a count past the end is cut to it,
        // so index 1 with count 10 on 4 items removes 3.
        const int last = count == -1 ? n : std::min(n, index + count);
        // Always removes at index, since each removal shifts the following items down.
        for (int i = index; i < last; ++i) RemoveItem(c, index);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int* count)
{
    if (!count) return UIE_BAD_ARGUMENT;
    return WithItems(panel, control, [&](UiControl& c) {
        *count = ItemCount(c);
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int* index)
{
    if (!index) return UIE_BAD_ARGUMENT;
    // Gives -1 when nothing is current.
    return WithItems(panel, control, [&](UiControl& c) {
        *index = CurrentItem(c);
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index)
{
    return WithItems(panel, control, [&](UiControl& c) {
        if (index < 0 || index >= ItemCount(c)) return UIE_BAD_INDEX;
        // The selection changes without a commit.
        SetCurrentItem(c, index);
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, std::string& label)
{
    return WithItems(panel, control, [&](UiControl& c) {
        if (index < 0 || index >= ItemCount(c)) return UIE_BAD_INDEX;
        label = ItemLabel(c, index);
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, int* value)
{
    if (!value) return UIE_BAD_ARGUMENT;
    return WithItems(panel, control, [&](UiControl& c) {
        if (index < 0 || index >= ItemCount(c)) return UIE_BAD_INDEX;
        *value = ItemValue(c, index);
        return 0;
    });
}

// ---- text box ------------------------------------------------------------------------

namespace {

template <class F>
int WithTextBox(int panel, int control, F&& f)
{
    // Only read-only text boxes qualify; their text lives in c.lines.
    return WithCtrl(panel, control,
                    [&](UiControl& c) { return c.kind == CtrlKind::TextBox ? f(c) : UIE_BAD_KIND; });
}

}  // namespace

int InsertTextBoxLine(int panel, int control, int index, std::string_view text)
{
    return WithTextBox(panel, control, [&](UiControl& c) {
        const int n = static_cast<int>(c.lines.size());
        // Same index rule as list items: -1 appends, 0..count inserts before that line.
        if (index < -1 || index > n) return UIE_BAD_INDEX;
        c.lines.insert(c.lines.begin() + (index == -1 ? n : index), std::string(text));
        // The whole box is rewritten after each insert.
        RenderTextBox(c);
        return 0;
    });
}

int ResetTextBox(int panel, int control, std::string_view text)
{
    return WithTextBox(panel, control, [&](UiControl& c) {
        c.lines.clear();
        // Splits on newline: a trailing newline adds no empty line and empty text clears the box,
        // e.g. a\nb\n gives two lines and a\n\nb three.
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t nl = text.find('\n', start);
            const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
            c.lines.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        RenderTextBox(c);
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int* count)
{
    if (!count) return UIE_BAD_ARGUMENT;
    return WithTextBox(panel, control, [&](UiControl& c) {
        *count = static_cast<int>(c.lines.size());
        return 0;
    });
}

int GetTextBoxLine(int panel, int control, int index, std::string& text)
{
    return WithTextBox(panel, control, [&](UiControl& c) {
        if (index < 0 || index >= static_cast<int>(c.lines.size())) return UIE_BAD_INDEX;
        text = c.lines[static_cast<std::size_t>(index)];
        return 0;
    });
}

// ---- canvas -------------------------------------------------------------------------

namespace {

template <class F>
int WithCanvas(int panel, int control, F&& f)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        return c.kind == CtrlKind::Canvas ? f(*As<CanvasWidget>(c)) : UIE_BAD_KIND;
    });
}

template <class F>
int WithChart(int panel, int control, F&& f)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        return c.kind == CtrlKind::Chart ? f(*As<ChartWidget>(c)) : UIE_BAD_KIND;
    });
}

}  // namespace

int CanvasDrawRect(int panel, int control, Rect rect, int drawMode)
{
    // The draw mode must lie between VAL_DRAW_FRAME and VAL_DRAW_FRAME_AND_INTERIOR inclusive,
    // checked before the control is looked up.
    if (drawMode < VAL_DRAW_FRAME || drawMode > VAL_DRAW_FRAME_AND_INTERIOR) return UIE_BAD_ARGUMENT;
    return WithCanvas(panel, control, [&](CanvasWidget& canvas) {
        canvas.drawRect(rect, drawMode);
        return 0;
    });
}

int CanvasDrawLine(int panel, int control, Point from, Point to)
{
    return WithCanvas(panel, control, [&](CanvasWidget& canvas) {
        canvas.drawLine(from, to);
        return 0;
    });
}

int GetCanvasOps(int panel, int control, std::vector<CanvasOp>& ops)
{
    return WithCanvas(panel, control, [&](CanvasWidget& canvas) {
        ops = canvas.ops();
        return 0;
    });
}

// ---- chart --------------------------------------------------------------------------

int ChartSetup(int panel, int control, const ChartLayout& layout)
{
    return WithChart(panel, control, [&](ChartWidget& chart) {
        chart.setup(layout);
        return 0;
    });
}

int ChartAppend(int panel, int control, double seconds, std::span<const double> values)
{
    // A false result from append becomes UIE_BAD_ARGUMENT.
    return WithChart(panel, control,
                     [&](ChartWidget& chart) { return chart.append(seconds, values) ? 0 : UIE_BAD_ARGUMENT; });
}

int ChartClear(int panel, int control)
{
    return WithChart(panel, control, [](ChartWidget& chart) {
        chart.clear();
        return 0;
    });
}

int ChartSetSpan(int panel, int control, double seconds)
{
    // The span is checked before the control is looked up: only positive finite values pass.
    if (!std::isfinite(seconds) || seconds <= 0) return UIE_BAD_ARGUMENT;
    return WithChart(panel, control, [&](ChartWidget& chart) {
        chart.setSpan(seconds);
        return 0;
    });
}

int ChartSetPaused(int panel, int control, int paused)
{
    return WithChart(panel, control, [&](ChartWidget& chart) {
        chart.setPaused(paused != 0);
        return 0;
    });
}

int ChartSetReview(int panel, int control, int review)
{
    return WithChart(panel, control, [&](ChartWidget& chart) {
        chart.setReview(review != 0);
        return 0;
    });
}

int ChartSetSeriesVisible(int panel, int control, int series, int visible)
{
    // A false result, as for an unknown series, becomes UIE_BAD_INDEX.
    return WithChart(panel, control,
                     [&](ChartWidget& chart) { return chart.setSeriesVisible(series, visible != 0) ? 0 : UIE_BAD_INDEX; });
}

int GetChartState(int panel, int control, ChartState& state)
{
    return WithChart(panel, control, [&](ChartWidget& chart) {
        state = chart.state();
        return 0;
    });
}

int GetChartPoints(int panel, int control, int series, std::vector<std::pair<double, double>>& points)
{
    return WithChart(panel, control, [&](ChartWidget& chart) { return chart.points(series, points) ? 0 : UIE_BAD_INDEX; });
}

// ---- popups -------------------------------------------------------------------------

int MessagePopup(std::string_view title, std::string_view message)
{
    // Recorded before it is shown, whichever way it is answered, so GetPopupHistory holds every
    // message.
    gPopups.push_back({std::string(title), std::string(message)});
    if (gAnswerer && gAnswerer->message) {
        gAnswerer->message(title, message);
        return 0;
    }
    if (!QCoreApplication::instance()) {
        // Without an application the message goes to stderr as title, colon, message.
        std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(message.size()), message.data());
        return 0;
    }
    // A long message (a list of files, say) shows its start; the whole text scrolls in the
    // details, so the box never grows past the screen.
    const QString text = Q(message);
    const QStringList lines = text.split('\n');
    QMessageBox box(QMessageBox::NoIcon, Q(title), text, QMessageBox::Ok);
    if (lines.size() > kPopupLinesShown) {
        box.setText(lines.mid(0, kPopupLinesShown).join('\n') + "\n...");
        box.setDetailedText(text);
    }
    // Modal: exec runs its own event loop until OK, so timers and callbacks keep running
    // meanwhile.
    box.exec();
    return 0;
}

int ConfirmPopup(std::string_view title, std::string_view message)
{
    if (gAnswerer) {
        // An answerer without a confirm function says yes; confirmations, unlike messages, are not
        // recorded.
        if (!gAnswerer->confirm) return 1;
        return gAnswerer->confirm(title, message) ? 1 : 0;
    }
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "%.*s: %.*s (yes)\n", int(title.size()), title.data(), int(message.size()),
                     message.data());
        // Without an application the answer is yes, printed so the choice shows in the output.
        return 1;
    }
    QMessageBox box(QMessageBox::Question, Q(title), Q(message), QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter declines.
    box.setDefaultButton(QMessageBox::No);
    // Any way of closing the box other than Yes counts as no.
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int FileSelectPopup(std::string_view defaultDirectory, std::string_view defaultPattern, std::string_view typeList,
                    std::string_view title, int buttonKind, int, int restrictExtension, int, int,
                    std::string& chosenPath)
{
    // Only the button kind and the extension flag are used; the other int arguments are ignored.
    const std::vector<std::string> paths = AskFiles(defaultDirectory, defaultPattern, typeList, title,
                                                    buttonKind == VAL_SAVE_BUTTON, false, restrictExtension != 0);
    // Returns 1 with a path and 0 when nothing was chosen, leaving chosenPath as it was.
    if (paths.empty() || paths.front().empty()) return 0;
    chosenPath = paths.front();
    return 1;
}

int MultiFileSelectPopup(std::string_view defaultDirectory, std::string_view defaultPattern,
                         std::string_view typeList, std::string_view title, int, int, int, int* count,
                         std::vector<std::string>& paths)
{
    if (!count) return UIE_BAD_ARGUMENT;
    // Returns the number of paths chosen, 0 when cancelled, and writes the same number to count.
    paths = AskFiles(defaultDirectory, defaultPattern, typeList, title, false, true, false);
    *count = static_cast<int>(paths.size());
    return *count;
}

// With an answerer installed, a missing message or files function still falls back to stderr or a
// dialog, but a missing confirm answers yes.
void SetPopupAnswerer(PopupAnswerer answerer) { gAnswerer = std::move(answerer); }
void ClearPopupAnswerer() { gAnswerer.reset(); }

const std::vector<PopupRecord>& GetPopupHistory() { return gPopups; }

// ---- operator actions ------------------------------------------------------------------

int CommitCtrl(int panel, int control)
{
    UiControl* c = nullptr;
    if (const int rc = Lookup(panel, control, c); rc < 0) return rc;
    // Acts as if the operator committed the control: its callback and the commit observer both
    // run.
    Deliver(panel, control, EVENT_COMMIT);
    return 0;
}

void SetCommitObserver(void (*observer)()) { gCommitObserver = observer; }

int FindCtrlByName(std::string_view name, int* panel, int* control)
{
    // Searches every panel and tab page in handle order and returns the first control with that
    // name; either output pointer may be null.
    for (const auto& [h, p] : UiPanels())
        for (const auto& [id, c] : p.controls)
            if (c.name == name) {
                if (panel) *panel = h;
                if (control) *control = id;
                return 0;
            }
    return UIE_BAD_CONTROL;
}

int SavePanelImage(int panel, std::string_view pngPath)
{
    const UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    // Polished first so a window never shown is grabbed with its style applied.
    p->window->ensurePolished();
    // UIE_FILE when the PNG cannot be written.
    return p->window->grab().save(Q(pngPath), "PNG") ? 0 : UIE_FILE;
}

int SaveCtrlImage(int panel, int control, std::string_view pngPath)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        // A timer has no widget to grab.
        if (!c.widget) return UIE_BAD_KIND;
        c.widget->ensurePolished();
        return c.widget->grab().save(Q(pngPath), "PNG") ? 0 : UIE_FILE;
    });
}

const std::string& GetLoadPanelError() { return gLoadError; }

// ---- utility ------------------------------------------------------------------------

int GetProjectDir(std::string& directory)
{
    // The program's folder, not the working directory; GetDir gives that.
    directory = ProgramDir().string();
    return 0;
}

std::FILE* OpenRegularFile(const char* path, std::string& why)
{
    // Not blocking on the open itself: opening a FIFO for reading waits for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Directories, FIFOs, devices and sockets are refused; the check uses the open descriptor, so
    // the file checked is the file read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // If fstat itself failed, st is still zeroed and the message is "not a regular file".
        why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd);
        return nullptr;
    }
    // A regular file never blocks; clearing the flag keeps later reads plain.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the FILE owns the descriptor and fclose closes it; on failure it is closed here.
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        why = std::strerror(errno);
        close(fd);
    }
    return f;
}

int GetDir(std::string& directory)
{
    std::error_code ec;
    // The working directory, which can differ from the program's folder.
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) return UIE_FILE;
    directory = cwd.string();
    return 0;
}

int GetUserDataDir(std::string& directory)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Empty means Qt found no writable data location.
    if (dir.isEmpty()) return UIE_FILE;
    directory = S(dir);
    return 0;
}

int CVI_GetSystemTime(int* hours, int* minutes, int* seconds)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a caller-owned struct instead of shared storage; each output pointer may
    // be null to skip that part.
    localtime_r(&now, &local);
    if (hours) *hours = local.tm_hour;
    if (minutes) *minutes = local.tm_min;
    if (seconds) *seconds = local.tm_sec;
    return 0;
}
