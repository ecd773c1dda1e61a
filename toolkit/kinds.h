// Control kinds: for each kind, one row of what the toolkit does with a control of it:
// make its widget, connect the operator's actions, read and write its value, its own
// attributes, its caption, its items, what a dump shows of it, and the value an operator
// may enter. The rows are in kinds.cpp, one section per kind. A new kind is one row and
// one section there (and its name in the resource reader).
#pragma once

#include <string>
#include <string_view>

#include "toolkit/registry.h"

class QJsonObject;
class QWidget;

// The items of a ring or a list, indices from 0. Changes fire no callback.
struct ItemOps {
    int (*count)(const UiControl& c);
    int (*value)(const UiControl& c, int i);
    std::string (*label)(const UiControl& c, int i);
    int (*current)(const UiControl& c);  // -1: no item is selected
    void (*select)(const UiControl& c, int i);
    // Insert and remove keep an item selected while there is one.
    void (*insert)(const UiControl& c, int i, std::string_view label, int value);
    void (*replace)(const UiControl& c, int i, std::string_view label, int value);
    void (*remove)(const UiControl& c, int i);
};

// An unset member means the kind does not offer it.
struct KindOps {
    CtrlKind kind;
    // Makes the control's widget (or timer) on surface as the resource describes it.
    void (*make)(UiControl& c, const ResourceControl& rc, QWidget* surface) = nullptr;
    // A label widget beside the control; kinds without one show their caption themselves.
    bool ownLabel = false;
    // Connects what the operator does to events of the control (panel, control).
    void (*connect)(UiControl& c, int panel, int control) = nullptr;
    // The value as a whole number (the ring's and list's: the selected item's value).
    int (*getInt)(const UiControl& c, int& value) = nullptr;
    int (*setInt)(UiControl& c, int value) = nullptr;
    // Kinds whose value is text: reading and writing it as text.
    std::string (*getText)(const UiControl& c) = nullptr;
    void (*setText)(UiControl& c, std::string_view text) = nullptr;
    // Attributes only this kind has: 0, or UIE_BAD_ATTRIBUTE for one it does not have.
    int (*setAttr)(UiControl& c, int attribute, int value) = nullptr;
    int (*getAttr)(const UiControl& c, int attribute, int& value) = nullptr;
    int (*setDoubleAttr)(UiControl& c, int attribute, double value) = nullptr;
    int (*getDoubleAttr)(const UiControl& c, int attribute, double& value) = nullptr;
    // The text the control shows on itself (a switch's, a button's), for kinds without a label.
    std::string (*caption)(const UiControl& c) = nullptr;
    void (*setCaption)(UiControl& c, std::string_view text) = nullptr;
    const ItemOps* items = nullptr;
    // What a dump shows of the control beyond what every control has.
    void (*dump)(const UiControl& c, QJsonObject& out) = nullptr;
    // Takes a whole number as the operator would enter it; false with the reason in why.
    bool (*enter)(UiControl& c, int value, std::string& why) = nullptr;
};

const KindOps& KindOf(CtrlKind kind);
inline const KindOps& KindOf(const UiControl& c) { return KindOf(c.kind); }

// The value as a whole number, read and written through the kind's row (writing fires no
// callback); UIE_BAD_KIND for a kind that holds none.
int GetIntValue(const UiControl& c, int& value);
int SetIntValue(UiControl& c, int value);

// ---- helpers every kind's caller shares --------------------------------------------------

// Decimal whole number the way the C library reads one: leading blanks, a sign, digits up
// to the first other character; no digits gives 0. Out-of-range values saturate.
int ParseWhole(std::string_view text);

// The control's label text (or caption), and a new one; UIE_BAD_ATTRIBUTE when it has neither.
std::string ControlLabel(const UiControl& c);
int SetControlLabel(UiControl& c, std::string_view text);
// Puts the label where the resource says, beside the widget as it is now.
void PlaceLabel(const UiControl& c);
// Shows a text box's lines (c.lines) anew.
void ShowTextBoxLines(const UiControl& c);

// ---- marks (marks.cpp) -----------------------------------------------------------------

// Sets the VAL_MARK_* bits and shows them; UIE_BAD_ATTRIBUTE for a control without a widget.
int SetControlMarks(UiControl& c, int marks);
// The line below the tooltip ("": none).
int SetControlMarkNote(UiControl& c, std::string_view note);
// The operator edited the control: the corrected mark goes.
void ClearCorrectedMark(UiControl& c);
// Puts the differs mark beside the widget as it is now, and shows or hides it with the control.
void PlaceMarkBar(const UiControl& c);
void ShowMarkVisibility(UiControl& c);
