/*
 * Builds each kind of panel control on a Qt widget and describes each kind with one row of a table
 * of operations. A row can make the widget, connect its signals to event delivery, read and write
 * its integer or text value, and handle its attributes, caption, items and dump. A row can also
 * enter a value as the operator would. The public functions at the end find the row for a control
 * and call through it, and they answer UIE_BAD_KIND or UIE_BAD_ATTRIBUTE where the row leaves an
 * operation out. Program-side changes run under QSignalBlocker, and commits are delivered by
 * control handle rather than by widget.
 */
#include "toolkit/kinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "toolkit/chart.h"
#include "toolkit/engine.h"
#include "toolkit/widgets.h"

namespace {

constexpr int kLabelGap = 4;           // pixels between a field and its side label
constexpr int kLabelHeight = 16;       // a top label's height above its field
// The field's length limit is set to this value when no limit is wanted, and textGetAttr reads
// this value back as 0.
constexpr int kNoLengthLimit = 32767;  // QLineEdit's own maximum
constexpr int kDefaultSpinMaximum = 65535;

// A button's or switch's text marks its mnemonic with "&" ("&&" for an "&" itself); callers
// read and write the plain text.
QString withoutMnemonic(const QString& text)
{
    // A doubled "&" gives one "&", and a single "&" gives the character after it. So "Save &&
    // &Exit" reads "Save & Exit". A lone "&" at the very end is dropped.
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && ++i == text.size()) break;
        plain += text[i];
    }
    return plain;
}

// Programmatic changes run under a QSignalBlocker, so what reaches a connection is the operator.
auto commit(int panel, int control)
{
    // The lambda captures only the panel and control numbers, so the control is looked up at
    // delivery time, not through a pointer held by the widget.
    return [panel, control] { DeliverEvent(panel, control, EVENT_COMMIT); };
}

// ---- shared by the kinds with items ----------------------------------------------------

int findItemByValue(const ItemOps& items, const UiControl& c, int value)
{
    // Gives the index of the first item with that value, or -1 when no item has it.
    for (int i = 0; i < items.count(c); ++i)
        if (items.value(c, i) == value) return i;
    return -1;
}

// A non-empty list always has a selected item, as the callers read "the value" of a list.
void keepSelection(const ItemOps& items, const UiControl& c)
{
    // Called after insert and remove, which can leave a list or combo with no current item.
    if (items.current(c) < 0 && items.count(c) > 0) items.select(c, 0);
}

int selectedValue(const ItemOps& items, const UiControl& c, int& v)
{
    const int i = items.current(c);
    // An empty list, or one with no current item, reads as 0, and the call always reports success.
    v = i < 0 ? 0 : items.value(c, i);
    return 0;
}

void dumpItems(const ItemOps& items, const UiControl& c, QJsonObject& o)
{
    QJsonArray labels, values;
    for (int i = 0; i < items.count(c); ++i) {
        labels.append(QtText(items.label(c, i)));
        values.append(items.value(c, i));
    }
    o["items"] = labels;
    o["values"] = values;
}

// ---- text --------------------------------------------------------------------------------

bool allowedInEntry(QChar ch, int chars)
{
    // Any character outside ASCII becomes '\0', which only VAL_ENTRY_ANY accepts. Digits pass for
    // every set.
    const char c = ch.unicode() < 128 ? static_cast<char>(ch.unicode()) : '\0';
    if (chars == VAL_ENTRY_ANY || (c >= '0' && c <= '9')) return true;
    // The sets build on one another through fallthrough. Real allows e/E, then '.', then '+', '-'
    // and space. Decimal allows '.' and the signs. Whole allows only the signs and space. Hex
    // allows a-f and A-F but no sign. An unknown set allows only digits.
    switch (chars) {
    case VAL_ENTRY_HEX: return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    case VAL_ENTRY_REAL:
        if (c == 'e' || c == 'E') return true;
        [[fallthrough]];
    case VAL_ENTRY_DECIMAL:
        if (c == '.') return true;
        [[fallthrough]];
    case VAL_ENTRY_WHOLE: return c == '+' || c == '-' || c == ' ';
    default: return false;
    }
}

// Refuses an edit that adds a character outside the field's set, and nothing else: a text the
// program wrote ("NO LIMIT") or one pasted by a script can still be shortened and cleared, and
// every text it lets through is acceptable, so Return and leaving the field still complete it.
class EntryValidator : public QValidator {
public:
    // The text already in the field becomes the baseline, so the strays it already contains are
    // not held against the first edit.
    EntryValidator(QLineEdit* edit, int chars) : QValidator(edit), m_last(edit->text()), m_chars(chars) {}
    void setChars(int chars) { m_chars = chars; }
    // The program's own text, taken as it is.
    void accept(const QString& text) { m_last = text; }

    // The line edit asks with the text as the edit would leave it; the text before the edit is
    // the last one let through.
    State validate(QString& input, int&) const override
    {
        // Only an edit that adds strays is refused. In a whole-number field, "NO LIMIT" has 7
        // strays (the space is allowed). Deleting the "T" gives 6 and passes, while typing "x"
        // gives 8 and is refused. A refused edit leaves the baseline unchanged.
        if (strays(input) > strays(m_last)) return Invalid;
        m_last = input;
        return Acceptable;
    }

private:
    qsizetype strays(const QString& text) const
    {
        return std::count_if(text.begin(), text.end(), [this](QChar ch) { return !allowedInEntry(ch, m_chars); });
    }

    // Mutable because QValidator::validate is const, yet each accepted text must become the next
    // baseline.
    mutable QString m_last;
    int m_chars;
};

void textMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    auto* edit = new QLineEdit(surface);
    // A maximum length of zero or less in the resource means no limit.
    edit->setMaxLength(rc.maxLength > 0 ? rc.maxLength : kNoLengthLimit);
    edit->setReadOnly(rc.readOnly);
    c.widget = edit;
}

void textConnect(UiControl& c, int panel, int control)
{
    auto* edit = As<QLineEdit>(c);
    // textEdited fires only for the operator's edits, so text that the program sets does not mark
    // the field as edited.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [panel, control] {
        UiControl* x = nullptr;
        if (LookupCtrl(panel, control, x) < 0) return;
        x->edited = true;
        ClearCorrectedMark(*x);
    });
    // Return always completes the entry; leaving the field does only after an edit.
    const auto finish = [panel, control](bool onReturn) {
        UiControl* x = nullptr;
        // The control is looked up anew each time. Nothing happens if it is gone. Leaving a field
        // that was not edited commits nothing.
        if (LookupCtrl(panel, control, x) < 0 || (!onReturn && !x->edited)) return;
        // Clearing the flag before delivery means that if editingFinished also fires for the same
        // Return, the unedited check stops a second commit.
        x->edited = false;
        DeliverEvent(panel, control, EVENT_COMMIT);
    };
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [finish] { finish(true); });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [finish] { finish(false); });
}

std::string textGet(const UiControl& c) { return StdText(As<QLineEdit>(c)->text()); }

// The Diagnostics panel is rewritten at every timer tick, mostly with what it already shows;
// a field that shows the text already is left alone instead of being laid out and repainted.
void textSet(UiControl& c, std::string_view text)
{
    auto* edit = As<QLineEdit>(c);
    const QString q = QtText(text);
    // The comparison uses the text as Qt holds it, so setting the same text again causes no layout
    // or repaint work.
    if (edit->text() == q) return;
    const QSignalBlocker block(c.widget);
    // setText is not checked by the validator, so the program's text becomes the baseline. Without
    // this, the next operator edit would be compared with stale text.
    if (auto* v = dynamic_cast<EntryValidator*>(const_cast<QValidator*>(edit->validator()))) v->accept(q);
    edit->setText(q);
}

int textGetInt(const UiControl& c, int& v)
{
    // Leading digits are parsed with strtol: "12abc" gives 12, and an empty or non-numeric text
    // gives 0.
    v = ParseWhole(textGet(c));
    return 0;
}

int textSetInt(UiControl& c, int v)
{
    textSet(c, std::to_string(v));
    return 0;
}

int textSetAttr(UiControl& c, int attribute, int value)
{
    if (attribute == ATTR_ENTRY_CHARS) {
        // The entry sets are checked as a range from VAL_ENTRY_ANY to VAL_ENTRY_HEX. The validator
        // is created only the first time a set is chosen.
        if (value < VAL_ENTRY_ANY || value > VAL_ENTRY_HEX) return UIE_BAD_ARGUMENT;
        c.entryChars = value;
        auto* edit = As<QLineEdit>(c);
        if (auto* v = dynamic_cast<EntryValidator*>(const_cast<QValidator*>(edit->validator())))
            v->setChars(value);
        else
            edit->setValidator(new EntryValidator(edit, value));
        return 0;
    }
    // A length of 0 means no limit. A negative length is refused as a bad attribute, not as a bad
    // argument.
    if (attribute != ATTR_MAX_ENTRY_LENGTH || value < 0) return UIE_BAD_ATTRIBUTE;
    As<QLineEdit>(c)->setMaxLength(value == 0 ? kNoLengthLimit : value);
    return 0;
}

int textGetAttr(const UiControl& c, int attribute, int& value)
{
    if (attribute == ATTR_ENTRY_CHARS) {
        value = c.entryChars;
        return 0;
    }
    if (attribute != ATTR_MAX_ENTRY_LENGTH) return UIE_BAD_ATTRIBUTE;
    const int length = As<QLineEdit>(c)->maxLength();
    // A field whose limit is exactly 32767 also reads back as 0, the same as no limit.
    value = length == kNoLengthLimit ? 0 : length;
    return 0;
}

// ---- numeric -----------------------------------------------------------------------------

void numericMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    auto* spin = new QSpinBox(surface);
    // A resource whose minimum and maximum are both zero counts as unranged and gets 0 to 65535.
    const bool ranged = rc.minimum != 0 || rc.maximum != 0;
    spin->setRange(ranged ? rc.minimum : 0, ranged ? rc.maximum : kDefaultSpinMaximum);
    spin->setValue(rc.value);
    spin->setKeyboardTracking(false);  // one change per finished entry, not per keystroke
    c.widget = spin;
}

void numericConnect(UiControl& c, int panel, int control)
{
    QObject::connect(As<QSpinBox>(c), &QSpinBox::valueChanged, c.widget, commit(panel, control));
}

int numericGetInt(const UiControl& c, int& v)
{
    v = As<QSpinBox>(c)->value();
    return 0;
}

int numericSetInt(UiControl& c, int v)
{
    // A value outside the field's range widens it instead of being clamped away.
    auto* spin = As<QSpinBox>(c);
    // For example, a field with range 0..100 that is given 150 gets the range 0..150 and shows
    // 150. The limits only widen and never narrow again.
    spin->setRange(std::min(spin->minimum(), v), std::max(spin->maximum(), v));
    spin->setValue(v);
    return 0;
}

// The operator can only enter what the field's range allows.
bool numericEnter(UiControl& c, int v, std::string& why)
{
    const auto* spin = As<QSpinBox>(c);
    // Unlike SetIntValue, an operator entry outside the range is refused, for example "Gain takes
    // 0 to 100", and the range is left as it is.
    if (v < spin->minimum() || v > spin->maximum()) {
        why = c.name + " takes " + std::to_string(spin->minimum()) + " to " + std::to_string(spin->maximum());
        return false;
    }
    return SetIntValue(c, v) == 0;
}

// ---- switch ------------------------------------------------------------------------------

void switchMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    auto* box = new QCheckBox(QtText(rc.label), surface);
    box->setChecked(rc.value != 0);
    c.widget = box;
}

void switchConnect(UiControl& c, int panel, int control)
{
    // clicked fires for the operator's clicks but not for setChecked, so a value set by the
    // program commits nothing.
    QObject::connect(As<QCheckBox>(c), &QCheckBox::clicked, c.widget, commit(panel, control));
}

int switchGetInt(const UiControl& c, int& v)
{
    v = As<QCheckBox>(c)->isChecked() ? 1 : 0;
    return 0;
}

int switchSetInt(UiControl& c, int v)
{
    As<QCheckBox>(c)->setChecked(v != 0);
    return 0;
}

std::string switchCaption(const UiControl& c) { return StdText(withoutMnemonic(As<QCheckBox>(c)->text())); }
void switchSetCaption(UiControl& c, std::string_view text)
{
    // Every '&' is doubled so that the text shows literally and gets no mnemonic. switchCaption
    // undoes this: "A & B" is stored as "A && B" and read back as "A & B".
    As<QCheckBox>(c)->setText(QtText(text).replace('&', "&&"));
}

bool switchEnter(UiControl& c, int v, std::string& why)
{
    // Only 0 and 1 are accepted from the operator, although switchSetInt treats any non-zero value
    // as on.
    if (v != 0 && v != 1) {
        why = c.name + " is a switch: 0 or 1";
        return false;
    }
    return SetIntValue(c, v) == 0;
}

// ---- ring --------------------------------------------------------------------------------

// A ring that tells its callback when the operator opens its list of choices, so that a
// list that changes on its own (the serial devices) can be brought up to date first.
class RingWidget : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> opened;

    void showPopup() override
    {
        // The callback runs before the popup is built, so items it inserts or removes already
        // appear in the list that opens.
        if (opened) opened();
        QComboBox::showPopup();
    }
};

void ringMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    auto* combo = new RingWidget(surface);
    for (const ResourceItem& it : rc.items) combo->addItem(QtText(it.label), it.value);
    c.widget = combo;
}

void ringConnect(UiControl& c, int panel, int control)
{
    // activated fires only when the operator picks a choice, even if it is the current one.
    // Selections made by the program stay silent.
    QObject::connect(As<QComboBox>(c), &QComboBox::activated, c.widget, commit(panel, control));
    As<RingWidget>(c)->opened = [panel, control] { DeliverEvent(panel, control, EVENT_RING_OPENED); };
}

// The lambdas follow ItemOps' order: count, value, label, current, select, insert, replace,
// remove. The value is kept as the item's data.
const ItemOps kRingItems = {
    [](const UiControl& c) { return As<QComboBox>(c)->count(); },
    [](const UiControl& c, int i) { return As<QComboBox>(c)->itemData(i).toInt(); },
    [](const UiControl& c, int i) { return StdText(As<QComboBox>(c)->itemText(i)); },
    [](const UiControl& c) { return As<QComboBox>(c)->currentIndex(); },
    [](const UiControl& c, int i) {
        const QSignalBlocker block(c.widget);
        As<QComboBox>(c)->setCurrentIndex(i);
    },
    [](const UiControl& c, int i, std::string_view label, int value) {
        {
            // The blocker is released before keepSelection, whose select takes its own blocker, so
            // no change of the current item reaches a connection.
            const QSignalBlocker block(c.widget);
            As<QComboBox>(c)->insertItem(i, QtText(label), value);
        }
        keepSelection(*KindOf(c).items, c);
    },
    [](const UiControl& c, int i, std::string_view label, int value) {
        const QSignalBlocker block(c.widget);
        As<QComboBox>(c)->setItemText(i, QtText(label));
        As<QComboBox>(c)->setItemData(i, value);
    },
    [](const UiControl& c, int i) {
        {
            const QSignalBlocker block(c.widget);
            As<QComboBox>(c)->removeItem(i);
        }
        keepSelection(*KindOf(c).items, c);
    },
};

int ringGetInt(const UiControl& c, int& v) { return selectedValue(kRingItems, c, v); }

int ringSetInt(UiControl& c, int v)
{
    // A value with no choice gets one labelled with the number, so it reads back unchanged.
    int i = findItemByValue(kRingItems, c, v);
    // For a ring with the values 1, 2 and 3, setting 7 appends a choice labelled "7" with value 7
    // and selects it, so GetIntValue then reads 7.
    if (i < 0) {
        i = kRingItems.count(c);
        kRingItems.insert(c, i, std::to_string(v), v);
    }
    kRingItems.select(c, i);
    return 0;
}

void ringDump(const UiControl& c, QJsonObject& o) { dumpItems(kRingItems, c, o); }

// The operator picks one of the choices; a value without one cannot be entered.
bool ringEnter(UiControl& c, int v, std::string& why)
{
    // The operator path never adds choices, so only values the ring already holds can be entered.
    if (findItemByValue(kRingItems, c, v) < 0) {
        why = c.name + " has no choice " + std::to_string(v);
        return false;
    }
    return SetIntValue(c, v) == 0;
}

// ---- indicator ---------------------------------------------------------------------------

void indicatorMake(UiControl& c, const ResourceControl&, QWidget* surface) { c.widget = new LampWidget(surface); }

int indicatorGetInt(const UiControl& c, int& v)
{
    v = As<LampWidget>(c)->isOn() ? 1 : 0;
    return 0;
}

int indicatorSetInt(UiControl& c, int v)
{
    As<LampWidget>(c)->setOn(v != 0);
    return 0;
}

bool indicatorEnter(UiControl& c, int v, std::string&) { return SetIntValue(c, v) == 0; }

// ---- list --------------------------------------------------------------------------------

void listMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    auto* list = new QListWidget(surface);
    for (const ResourceItem& it : rc.items) {
        auto* item = new QListWidgetItem(QtText(it.label), list);
        item->setData(Qt::UserRole, it.value);
    }
    // A list that starts with items has its first row selected, which matches keepSelection.
    if (list->count() > 0) list->setCurrentRow(0);
    c.widget = list;
}

void listConnect(UiControl& c, int panel, int control)
{
    // currentRowChanged fires for every change of the current row, including one the program makes
    // outside a blocker. SetIntValue and the item operations block it.
    QObject::connect(As<QListWidget>(c), &QListWidget::currentRowChanged, c.widget, commit(panel, control));
}

const ItemOps kListItems = {
    [](const UiControl& c) { return As<QListWidget>(c)->count(); },
    [](const UiControl& c, int i) { return As<QListWidget>(c)->item(i)->data(Qt::UserRole).toInt(); },
    [](const UiControl& c, int i) { return StdText(As<QListWidget>(c)->item(i)->text()); },
    [](const UiControl& c) { return As<QListWidget>(c)->currentRow(); },
    [](const UiControl& c, int i) {
        const QSignalBlocker block(c.widget);
        As<QListWidget>(c)->setCurrentRow(i);
    },
    [](const UiControl& c, int i, std::string_view label, int value) {
        {
            const QSignalBlocker block(c.widget);
            auto* item = new QListWidgetItem(QtText(label));
            item->setData(Qt::UserRole, value);
            As<QListWidget>(c)->insertItem(i, item);
        }
        keepSelection(*KindOf(c).items, c);
    },
    [](const UiControl& c, int i, std::string_view label, int value) {
        const QSignalBlocker block(c.widget);
        As<QListWidget>(c)->item(i)->setText(QtText(label));
        As<QListWidget>(c)->item(i)->setData(Qt::UserRole, value);
    },
    [](const UiControl& c, int i) {
        {
            const QSignalBlocker block(c.widget);
            // takeItem hands the item back without deleting it, so it is deleted here.
            delete As<QListWidget>(c)->takeItem(i);
        }
        keepSelection(*KindOf(c).items, c);
    },
};

int listGetInt(const UiControl& c, int& v) { return selectedValue(kListItems, c, v); }

int listSetInt(UiControl& c, int v)
{
    const int i = findItemByValue(kListItems, c, v);
    // Unlike a ring, a list does not add a missing value. It reports UIE_BAD_INDEX and keeps its
    // selection.
    if (i < 0) return UIE_BAD_INDEX;
    kListItems.select(c, i);
    return 0;
}

void listDump(const UiControl& c, QJsonObject& o) { dumpItems(kListItems, c, o); }

// The operator picks a list's item by its place, not by its value.
bool listEnter(UiControl& c, int v, std::string& why)
{
    if (v < 0 || v >= kListItems.count(c)) {
        why = c.name + " has no item " + std::to_string(v);
        return false;
    }
    // select runs under its own blocker, so entering a row moves the selection without a commit.
    // For example, 2 selects the third row.
    kListItems.select(c, v);
    return true;
}

// ---- text box ----------------------------------------------------------------------------

void textBoxMake(UiControl& c, const ResourceControl&, QWidget* surface)
{
    auto* box = new QPlainTextEdit(surface);
    // The box is read-only and does not wrap. Its contents come from the control's lines through
    // ShowTextBoxLines.
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.widget = box;
}

void textBoxDump(const UiControl& c, QJsonObject& o)
{
    QJsonArray lines;
    // The dump reads the control's stored lines, not the widget, so it shows what was last set
    // even before it is shown.
    for (const std::string& l : c.lines) lines.append(QtText(l));
    o["lines"] = lines;
}

// ---- tab ---------------------------------------------------------------------------------

void tabMake(UiControl& c, const ResourceControl&, QWidget* surface) { c.widget = new QTabWidget(surface); }

void tabConnect(UiControl& c, int panel, int control)
{
    QObject::connect(As<QTabWidget>(c), &QTabWidget::currentChanged, c.widget, commit(panel, control));
}

void tabDump(const UiControl& c, QJsonObject& o)
{
    const int active = As<QTabWidget>(c)->currentIndex();
    QJsonArray pages;
    // Each page is reported by its page panel's dimmed flag, in the order of the control's page
    // handles.
    for (const int page : c.pageHandles) pages.append(QJsonObject{{"dimmed", FindUiPanel(page)->dimmed}});
    o["active"] = active;
    // The active page is also reported as the tab control's value.
    o["value"] = active;
    o["pages"] = pages;
}

// The operator enters the page to show.
bool tabEnter(UiControl& c, int v, std::string& why)
{
    // The bound is the number of page handles the control records, not the tab widget's own count.
    if (v < 0 || v >= static_cast<int>(c.pageHandles.size())) {
        why = c.name + " has no page " + std::to_string(v);
        return false;
    }
    const QSignalBlocker block(c.widget);
    As<QTabWidget>(c)->setCurrentIndex(v);
    return true;
}

// ---- canvas ------------------------------------------------------------------------------

void canvasMake(UiControl& c, const ResourceControl&, QWidget* surface) { c.widget = new CanvasWidget(surface); }

int canvasSetAttr(UiControl& c, int attribute, int value)
{
    if (attribute != ATTR_PEN_COLOR) return UIE_BAD_ATTRIBUTE;
    // Only the low 24 bits are kept, so 0x12FF0000 is stored as 0xFF0000.
    As<CanvasWidget>(c)->penColor = value & 0xFFFFFF;
    return 0;
}

int canvasGetAttr(const UiControl& c, int attribute, int& value)
{
    if (attribute != ATTR_PEN_COLOR) return UIE_BAD_ATTRIBUTE;
    value = As<CanvasWidget>(c)->penColor;
    return 0;
}

// ATTR_XSCALING, ATTR_YSCALING: pixels per drawing unit.
int canvasSetScaling(UiControl& c, int attribute, double value)
{
    // NaN, infinities, zero and negative scales are refused, so a drawing unit always maps to a
    // positive, finite number of pixels.
    if (!std::isfinite(value) || value <= 0) return UIE_BAD_ARGUMENT;
    auto* canvas = As<CanvasWidget>(c);
    (attribute == ATTR_XSCALING ? canvas->xScaling : canvas->yScaling) = value;
    canvas->update();
    return 0;
}

int canvasGetScaling(const UiControl& c, int attribute, double& value)
{
    const auto* canvas = As<CanvasWidget>(c);
    value = attribute == ATTR_XSCALING ? canvas->xScaling : canvas->yScaling;
    return 0;
}

void canvasDump(const UiControl& c, QJsonObject& o)
{
    QJsonArray list;
    for (const CanvasOp& op : As<CanvasWidget>(c)->ops()) {
        // A rectangle is given as [top, left, height, width], and a line as two [x, y] points.
        if (op.kind == CanvasOp::Kind::Rect)
            list.append(QJsonObject{{"op", "rect"},
                                    {"color", op.color},
                                    {"rect", QJsonArray{op.rect.top, op.rect.left, op.rect.height, op.rect.width}}});
        else
            list.append(QJsonObject{{"op", "line"},
                                    {"color", op.color},
                                    {"from", QJsonArray{op.from.x, op.from.y}},
                                    {"to", QJsonArray{op.to.x, op.to.y}}});
    }
    o["ops"] = list;
}

// ---- button ------------------------------------------------------------------------------

void buttonMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    c.widget = new QPushButton(QtText(rc.label), surface);
}

void buttonConnect(UiControl& c, int panel, int control)
{
    QObject::connect(As<QPushButton>(c), &QPushButton::clicked, c.widget, commit(panel, control));
}

std::string buttonCaption(const UiControl& c) { return StdText(withoutMnemonic(As<QPushButton>(c)->text())); }
void buttonSetCaption(UiControl& c, std::string_view text)
{
    As<QPushButton>(c)->setText(QtText(text).replace('&', "&&"));
}

// ---- timer -------------------------------------------------------------------------------

void timerMake(UiControl& c, const ResourceControl& rc, QWidget* surface)
{
    // The timer is given its interval here but is not started here.
    c.timer = new QTimer(surface);
    c.timer->setTimerType(Qt::PreciseTimer);
    c.timer->setInterval(rc.intervalMs);
}

// A dimmed timer keeps running but delivers no ticks.
void timerConnect(UiControl& c, int panel, int control)
{
    QObject::connect(c.timer, &QTimer::timeout, c.timer, [panel, control] {
        UiControl* x = nullptr;
        // The timer runs for as long as the control is not dimmed. A tick for a control that can
        // no longer be found is dropped.
        if (LookupCtrl(panel, control, x) == 0 && !x->dimmed) DeliverEvent(panel, control, EVENT_TIMER_TICK);
    });
}

int timerSetAttr(UiControl& c, int attribute, int value)
{
    // An interval of zero or less is refused, so the timer never fires continuously.
    if (attribute != ATTR_INTERVAL || value <= 0) return UIE_BAD_ATTRIBUTE;
    c.timer->setInterval(value);
    return 0;
}

int timerGetAttr(const UiControl& c, int attribute, int& value)
{
    if (attribute != ATTR_INTERVAL) return UIE_BAD_ATTRIBUTE;
    value = c.timer->interval();
    return 0;
}

// ---- chart -------------------------------------------------------------------------------

void chartMake(UiControl& c, const ResourceControl&, QWidget* surface) { c.widget = new ChartWidget(surface); }

void chartDump(const UiControl& c, QJsonObject& o)
{
    const ChartState state = As<ChartWidget>(c)->state();
    QJsonArray series;
    for (const ChartSeriesState& s : state.series)
        series.append(QJsonObject{{"name", QtText(s.name)}, {"points", s.points}, {"visible", s.visible}});
    o["series"] = series;
    o["paused"] = state.paused;
    o["review"] = state.review;
    o["span"] = state.spanSeconds;
    o["plot"] = QtText(state.plot);
}

// ---- banner ------------------------------------------------------------------------------

// A status line to be read from across the bench: bold text as large as its height allows,
// on a strong colour that says at a glance how things stand. The first line of its text is
// the headline; further lines are details, shown smaller under it and whole in the tooltip.
struct ToneLook {
    const char* name;  // as a dump shows it
    const char* background;
    const char* text;
};
// The rows are indexed by tone value, and each row's name is what bannerDump reports.
constexpr std::array<ToneLook, 5> kTones = {{
    {"none", "#d9d9d9", "#202020"},
    {"info", "#1f5fa8", "#ffffff"},
    {"good", "#1e7b34", "#ffffff"},
    {"warning", "#f2a900", "#000000"},
    {"bad", "#c0261f", "#ffffff"},
}};
// Tones are checked when set (VAL_TONE_NONE..VAL_TONE_BAD), and this assertion ties that range to
// the number of rows, so indexing kTones by a stored tone stays in range.
static_assert(kTones.size() == VAL_TONE_BAD + 1, "one look per tone");
constexpr const char* kToneProperty = "bannerTone";
constexpr int kBannerPadding = 8;        // pixels left and right of the text
constexpr int kBannerSmallestText = 13;  // pixels: the headline shrinks to fit, not below
constexpr const char* kDetailsSeparator = "; ";

// The tone is kept as a property on the label rather than in the control, and bannerMake starts it
// at VAL_TONE_NONE.
int bannerTone(const UiControl& c) { return c.widget->property(kToneProperty).toInt(); }

void bannerShow(const UiControl& c)
{
    auto* label = As<QLabel>(c);
    const ToneLook& look = kTones[static_cast<std::size_t>(bannerTone(c))];
    const bool details = c.lines.size() > 1;
    const int height = std::max(1, c.place.height);
    // One line fills about half the height; with details, the headline takes a little less
    // and the details line about a quarter.
    // Smaller, down to a floor, where the text would run past the banner's edge.
    const QString first = c.lines.empty() ? QString() : QtText(c.lines.front());
    // The room is the wider of the label's current width and its placed width, less the padding on
    // both sides, and at least 1 pixel.
    const int room = std::max(1, std::max(label->width(), c.place.width) - 2 * kBannerPadding);
    // For a 40-pixel banner, the headline starts at 20 px alone, or 17 px with details, and never
    // below 10 px.
    int headline = std::max(10, height * (details ? 44 : 52) / 100);
    QFont font = label->font();
    font.setBold(true);
    // The size shrinks one pixel at a time until the headline fits, stopping at 13 px. A headline
    // that starts at 13 px or less is never shrunk.
    for (; headline > kBannerSmallestText; --headline) {
        font.setPixelSize(headline);
        if (QFontMetrics(font).horizontalAdvance(first) <= room) break;
    }
    // For a 40-pixel banner the details use 10 px, and never less than 9 px.
    const int small = std::max(9, height * 27 / 100);
    label->setStyleSheet(QString("QLabel { background: %1; color: %2; padding: 0 %3px; }")
                             .arg(look.background, look.text)
                             .arg(kBannerPadding));
    QString html =
        QString("<div style=\"font-size:%1px; font-weight:bold\">%2</div>").arg(headline).arg(first.toHtmlEscaped());
    QStringList rest;
    for (std::size_t i = 1; i < c.lines.size(); ++i) rest.push_back(QtText(c.lines[i]));
    if (details)
        html += QString("<div style=\"font-size:%1px\">%2</div>")
                    .arg(small)
                    .arg(rest.join(kDetailsSeparator).toHtmlEscaped());
    label->setText(html);
    // A long line may be cut at the banner's edge; hovering shows it whole, with every detail.
    const QString headlineText = c.lines.empty() ? QString() : QtText(c.lines.front());
    // With details, the tooltip shows the headline and each detail on its own line. Without
    // details, it shows the headline, a blank line and the control's tooltip, or only that tooltip
    // when there is no headline.
    label->setToolTip(details ? headlineText + "\n" + rest.join('\n')
                              : (headlineText.isEmpty() ? QString() : headlineText + "\n\n") + QtText(c.tooltip));
}

void bannerMake(UiControl& c, const ResourceControl&, QWidget* surface)
{
    auto* label = new QLabel(surface);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    // The tone must be set before bannerShow, which reads it to choose the colours.
    label->setProperty(kToneProperty, VAL_TONE_NONE);
    c.widget = label;
    bannerShow(c);
}

std::string bannerGet(const UiControl& c)
{
    std::string text;
    for (const std::string& line : c.lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

void bannerSet(UiControl& c, std::string_view text)
{
    std::vector<std::string> lines;
    // Splitting always gives at least one line, so an empty text stores one empty headline.
    for (const QString& line : QtText(text).split('\n')) lines.push_back(StdText(line));
    // Unchanged lines skip the restyle and relayout of bannerShow.
    if (lines == c.lines) return;
    c.lines = std::move(lines);
    bannerShow(c);
}

int bannerSetAttr(UiControl& c, int attribute, int value)
{
    // A tone outside VAL_TONE_NONE..VAL_TONE_BAD is refused, and the stored tone keeps its old
    // value.
    if (attribute != ATTR_BANNER_TONE || value < VAL_TONE_NONE || value > VAL_TONE_BAD) return UIE_BAD_ATTRIBUTE;
    if (bannerTone(c) == value) return 0;
    c.widget->setProperty(kToneProperty, value);
    bannerShow(c);
    return 0;
}

int bannerGetAttr(const UiControl& c, int attribute, int& value)
{
    if (attribute != ATTR_BANNER_TONE) return UIE_BAD_ATTRIBUTE;
    value = bannerTone(c);
    return 0;
}

void bannerDump(const UiControl& c, QJsonObject& o)
{
    o["tone"] = kTones[static_cast<std::size_t>(bannerTone(c))].name;
    QJsonArray details;
    // The details are every line after the first.
    for (std::size_t i = 1; i < c.lines.size(); ++i) details.append(QtText(c.lines[i]));
    o["details"] = details;
}

// ---- the table ---------------------------------------------------------------------------

// One row per kind, in the order of CtrlKind; what a row leaves out, the kind does not offer.
// clang-format off
constexpr std::array<KindOps, 13> kKinds = {{
    {.kind = CtrlKind::Text, .make = textMake, .ownLabel = true, .connect = textConnect, .getInt = textGetInt,
     .setInt = textSetInt, .getText = textGet, .setText = textSet, .setAttr = textSetAttr, .getAttr = textGetAttr},
    {.kind = CtrlKind::Numeric, .make = numericMake, .ownLabel = true, .connect = numericConnect,
     .getInt = numericGetInt, .setInt = numericSetInt, .enter = numericEnter},
    {.kind = CtrlKind::Switch, .make = switchMake, .ownLabel = false, .connect = switchConnect, .getInt = switchGetInt,
     .setInt = switchSetInt, .caption = switchCaption, .setCaption = switchSetCaption, .enter = switchEnter},
    {.kind = CtrlKind::Ring, .make = ringMake, .ownLabel = true, .connect = ringConnect, .getInt = ringGetInt,
     .setInt = ringSetInt, .items = &kRingItems, .dump = ringDump, .enter = ringEnter},
    {.kind = CtrlKind::Indicator, .make = indicatorMake, .ownLabel = true, .getInt = indicatorGetInt,
     .setInt = indicatorSetInt, .enter = indicatorEnter},
    {.kind = CtrlKind::List, .make = listMake, .ownLabel = true, .connect = listConnect, .getInt = listGetInt,
     .setInt = listSetInt, .items = &kListItems, .dump = listDump, .enter = listEnter},
    {.kind = CtrlKind::TextBox, .make = textBoxMake, .ownLabel = true, .dump = textBoxDump},
    {.kind = CtrlKind::Tab, .make = tabMake, .ownLabel = false, .connect = tabConnect, .dump = tabDump,
     .enter = tabEnter},
    {.kind = CtrlKind::Canvas, .make = canvasMake, .ownLabel = true, .setAttr = canvasSetAttr,
     .getAttr = canvasGetAttr, .setDoubleAttr = canvasSetScaling, .getDoubleAttr = canvasGetScaling,
     .dump = canvasDump},
    {.kind = CtrlKind::Button, .make = buttonMake, .ownLabel = false, .connect = buttonConnect,
     .caption = buttonCaption, .setCaption = buttonSetCaption},
    {.kind = CtrlKind::Timer, .make = timerMake, .ownLabel = false, .connect = timerConnect, .setAttr = timerSetAttr,
     .getAttr = timerGetAttr},
    {.kind = CtrlKind::Chart, .make = chartMake, .ownLabel = true, .dump = chartDump},
    {.kind = CtrlKind::Banner, .make = bannerMake, .ownLabel = false, .getText = bannerGet, .setText = bannerSet,
     .setAttr = bannerSetAttr, .getAttr = bannerGetAttr, .dump = bannerDump},
}};
// clang-format on

// Row i is the row of kind i, and the last kind has its row.
constexpr bool rowsInKindOrder()
{
    // KindOf indexes the table by the kind's number, so this check makes a table in the wrong
    // order fail to compile.
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i].kind != static_cast<CtrlKind>(i)) return false;
    // The table must also end with Banner.
    return kKinds.back().kind == CtrlKind::Banner;
}
static_assert(rowsInKindOrder(), "one row per control kind, in the order of CtrlKind");

}  // namespace

const KindOps& KindOf(CtrlKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

int ParseWhole(std::string_view text)
{
    // strtol skips leading whitespace and stops at the first character that is not a digit. An
    // overflowing value is clamped, so "99999999999" gives INT_MAX.
    const long v = std::strtol(std::string(text).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

int GetIntValue(const UiControl& c, int& value)
{
    const KindOps& k = KindOf(c);
    // Kinds without a getInt row, such as Button or Chart, report UIE_BAD_KIND.
    return k.getInt ? k.getInt(c, value) : UIE_BAD_KIND;
}

int SetIntValue(UiControl& c, int value)
{
    const KindOps& k = KindOf(c);
    if (!k.setInt) return UIE_BAD_KIND;
    // Without the blocker, setters such as setValue and setCurrentRow would emit change signals
    // and deliver a commit as if the operator had acted.
    const QSignalBlocker block(c.widget);
    return k.setInt(c, value);
}

std::string ControlLabel(const UiControl& c)
{
    // A separate label widget comes first. Otherwise the kind's own caption is used, and a kind
    // with neither reads as "".
    if (c.label) return StdText(c.label->text());
    const KindOps& k = KindOf(c);
    return k.caption ? k.caption(c) : std::string();
}

int SetControlLabel(UiControl& c, std::string_view text)
{
    const KindOps& k = KindOf(c);
    if (c.label) {
        c.label->setText(QtText(text));
        // The new text can change the label's width, so it is placed again.
        PlaceLabel(c);
    } else if (k.setCaption) {
        k.setCaption(c, text);
    } else {
        return UIE_BAD_ATTRIBUTE;
    }
    return 0;
}

void PlaceLabel(const UiControl& c)
{
    // The mark bar is placed even for a control with no separate label.
    PlaceMarkBar(c);
    if (!c.label) return;
    const QRect r = c.widget->geometry();
    const int textWidth = c.label->sizeHint().width();
    switch (c.labelAt) {
    case LabelPlace::Top:
        // For a field at (100, 50) sized 80×20, the label is 16 px high at y 32 and at least as
        // wide as the field.
        c.label->setGeometry(r.x(), r.y() - kLabelHeight - 2, std::max(r.width(), textWidth), kLabelHeight);
        break;
    case LabelPlace::Left: {
        // The label ends 4 px left of the field. With a label width of 60 it starts at x 100−4−60
        // = 36, and its width is never below 1.
        const int w = std::max(c.labelWidth, 1);
        c.label->setGeometry(r.x() - kLabelGap - w, r.y(), w, r.height());
        c.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    case LabelPlace::Right:
        // QRect::right() is the last pixel inside the widget, so +1 is the first pixel past it.
        // With x 100 and width 80, the label starts at 99+1+4 = 184.
        c.label->setGeometry(r.right() + 1 + kLabelGap, r.y(), std::max(c.labelWidth, textWidth), r.height());
        c.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
}

void ShowTextBoxLines(const UiControl& c)
{
    QStringList lines;
    for (const std::string& l : c.lines) lines.push_back(QtText(l));
    // The whole text is replaced at once under the blocker, from the control's stored lines joined
    // with newlines.
    const QSignalBlocker block(c.widget);
    As<QPlainTextEdit>(c)->setPlainText(lines.join('\n'));
}
