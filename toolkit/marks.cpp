// Marks on controls (corrected, differs), the note they add to the tooltip, the context
// menu's own entry, and text entered as the operator pastes it.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QSignalBlocker>

#include "toolkit/engine.h"
#include "toolkit/kinds.h"
#include "toolkit/widgets.h"

namespace {

// Amber for a value the program changed, blue for one that differs: told apart at a glance,
// and both still readable with the field's black text.
constexpr QColor kCorrectedBackground{0xFF, 0xD5, 0x80};
constexpr QColor kDiffersBar{0x15, 0x65, 0xC0};
constexpr int kBarWidth = 3;  // fits the gap between a field and its side label

// Switches the field's Base colour to the corrected background while the mark is on, and otherwise
// back to the application's default Base for this widget, so turning the mark off undoes only this
// one palette role.
void showCorrected(const UiControl& c)
{
    QPalette pal = c.widget->palette();
    const bool on = (c.marks & VAL_MARK_CORRECTED) != 0;
    pal.setColor(QPalette::Base, on ? kCorrectedBackground : QApplication::palette(c.widget).color(QPalette::Base));
    c.widget->setPalette(pal);
}

// The bar is made the first time the differs mark turns on and is kept afterwards, only hidden. A
// control that has never been marked never gets one. It is a sibling of the widget, so
// PlaceMarkBar can place it in the same coordinates.
void showDiffers(UiControl& c)
{
    const bool on = (c.marks & VAL_MARK_DIFFERS) != 0;
    if (!on && !c.markBar) return;
    if (!c.markBar) {
        c.markBar = new QWidget(c.widget->parentWidget());
        c.markBar->setObjectName(c.widget->objectName() + "_MARK");
        c.markBar->setAutoFillBackground(true);
        QPalette pal = c.markBar->palette();
        pal.setColor(QPalette::Window, kDiffersBar);
        c.markBar->setPalette(pal);
    }
    PlaceMarkBar(c);
    // Shown only while the mark is on and the control is visible. ShowMarkVisibility applies the
    // same rule when the control's visibility changes.
    c.markBar->setVisible(on && c.visible);
}

// The note goes on its own line below the tooltip, with the newline only when both are non-empty.
// For example, tooltip "Rate" and note "Changed by limit" give "Rate\nChanged by limit". The label
// carries the same tip.
void showTooltip(const UiControl& c)
{
    QString tip = QtText(c.tooltip);
    if (!c.markNote.empty()) tip += (tip.isEmpty() ? "" : "\n") + QtText(c.markNote);
    c.widget->setToolTip(tip);
    if (c.label) c.label->setToolTip(tip);
}

// The control is looked up again from panel and control instead of being captured. A control gone
// by the time of the click just gets no menu. exec blocks, so the menu can be deleted right after
// it.
void showContextMenu(int panel, int control, const QPoint& at)
{
    UiControl* c = nullptr;
    if (LookupCtrl(panel, control, c) < 0) return;
    // A field keeps its own entries (cut, copy, paste, ...); the control's entry comes last.
    auto* edit = qobject_cast<QLineEdit*>(c->widget);
    QMenu* menu = edit ? edit->createStandardContextMenu() : new QMenu(c->widget);
    if (c->contextAction && !c->contextText.empty()) {
        if (!menu->isEmpty()) menu->addSeparator();
        // The entry keeps its own copy of the text, and RunCtrlContextAction refuses to run if the
        // control's text no longer matches it.
        const std::string text = c->contextText;
        menu->addAction(QtText(text), c->widget,
                        [panel, control, text] { RunCtrlContextAction(panel, control, text); });
    }
    // A non-field control whose action is unset ends up with an empty menu, which is not shown.
    if (!menu->isEmpty()) menu->exec(c->widget->mapToGlobal(at));
    delete menu;
}

}  // namespace

// The bar sits to the left of the widget with a one-pixel gap. A widget at x=100 gets a bar from
// x=96 to x=98. raise keeps it above its siblings.
void PlaceMarkBar(const UiControl& c)
{
    if (!c.markBar) return;
    const QRect r = c.widget->geometry();
    c.markBar->setGeometry(r.x() - kBarWidth - 1, r.y(), kBarWidth, r.height());
    c.markBar->raise();
}

// Bits other than the two marks are dropped. The XOR redraws only the marks that flipped: going
// from CORRECTED to DIFFERS redraws both, while setting the same marks again does nothing.
int SetControlMarks(UiControl& c, int marks)
{
    if (!c.widget) return UIE_BAD_ATTRIBUTE;
    marks &= VAL_MARK_CORRECTED | VAL_MARK_DIFFERS;
    if (marks == c.marks) return 0;
    const int changed = marks ^ c.marks;
    c.marks = marks;
    if (changed & VAL_MARK_CORRECTED) showCorrected(c);
    if (changed & VAL_MARK_DIFFERS) showDiffers(c);
    return 0;
}

void ShowMarkVisibility(UiControl& c)
{
    if (c.markBar) c.markBar->setVisible((c.marks & VAL_MARK_DIFFERS) != 0 && c.visible);
}

int SetControlMarkNote(UiControl& c, std::string_view note)
{
    if (!c.widget) return UIE_BAD_ATTRIBUTE;
    // An unchanged note skips rebuilding the tooltip.
    if (c.markNote == note) return 0;
    c.markNote = note;
    showTooltip(c);
    return 0;
}

void ClearCorrectedMark(UiControl& c)
{
    if (c.marks & VAL_MARK_CORRECTED) SetControlMarks(c, c.marks & ~VAL_MARK_CORRECTED);
}

// Only a Text control takes pasted text. It counts as an operator edit, so edited is set and the
// corrected mark is cleared.
int EnterCtrlText(int panel, int control, std::string_view text)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        const KindOps& k = KindOf(c);
        if (!k.setText || c.kind != CtrlKind::Text) return UIE_BAD_KIND;
        k.setText(c, text);
        c.edited = true;
        ClearCorrectedMark(c);
        return 0;
    });
}

// A null action or empty text clears both the entry and its action. The policy check makes the
// signal connect only once, so repeated calls add no duplicate menus. Clearing leaves the policy,
// so a field then shows only its own entries.
int SetCtrlContextAction(int panel, int control, std::string_view text, ContextActionPtr action)
{
    return WithCtrl(panel, control, [&](UiControl& c) {
        if (!c.widget) return UIE_BAD_KIND;
        const bool set = action != nullptr && !text.empty();
        c.contextText = set ? std::string(text) : std::string();
        c.contextAction = set ? action : nullptr;
        if (set && c.widget->contextMenuPolicy() != Qt::CustomContextMenu) {
            c.widget->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(c.widget, &QWidget::customContextMenuRequested, c.widget,
                             [panel, control](const QPoint& at) { showContextMenu(panel, control, at); });
        }
        return 0;
    });
}

// Returns the lookup's negative code, or UIE_BAD_ARGUMENT when the control has no action or its
// entry text differs from text.
int RunCtrlContextAction(int panel, int control, std::string_view text)
{
    UiControl* c = nullptr;
    if (const int rc = LookupCtrl(panel, control, c); rc < 0) return rc;
    if (!c->contextAction || c->contextText != text) return UIE_BAD_ARGUMENT;
    c->contextAction(panel, control);
    return 0;
}
