/*
 * Serialises the whole user interface into one indented JSON document for scripts and tests. It
 * covers every control by name, with the common attributes and what its kind adds, and each
 * top-level window's visibility, title and size. It also covers the popups shown so far, the
 * controller session, the status banner and the last write review. The per-kind part comes from
 * the KindOps table, so a kind extends the dump through its own dump hook.
 */
#include "automation/inspect.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <vector>

#include "protocol/mMessage.h"
#include "protocol/session.h"
#include "toolkit/kinds.h"

namespace {

// What every control has, then what its kind adds.
QJsonObject dumpControl(const UiControl& c)
{
    QJsonObject o;
    o["kind"] = QtText(CtrlKindName(c.kind));
    o["dimmed"] = c.dimmed;
    o["visible"] = c.visible;
    o["label"] = QtText(ControlLabel(c));
    o["color"] = c.textColor;
    // A control with no callback gets JSON null rather than an empty string, so a script can tell
    // an unbound control from a bound one.
    o["callback"] = c.callbackName.empty() ? QJsonValue() : QJsonValue(QtText(c.callbackName));
    o["tooltip"] = QtText(c.tooltip);
    QJsonArray marks;
    // Each mark bit adds one word: both bits give both words, and no bit gives an empty array.
    if (c.marks & VAL_MARK_CORRECTED) marks.append("corrected");
    if (c.marks & VAL_MARK_DIFFERS) marks.append("differs");
    o["marks"] = marks;
    if (!c.markNote.empty()) o["markNote"] = QtText(c.markNote);
    if (!c.contextText.empty()) o["contextAction"] = QtText(c.contextText);

    const KindOps& kind = KindOf(c);
    // A kind with a text getter dumps text; any other dumps an integer, and a control whose
    // integer read fails gets no value key at all.
    if (int value = 0; kind.getText)
        o["value"] = QtText(kind.getText(c));
    else if (GetIntValue(c, value) == 0)
        o["value"] = value;
    if (kind.dump) kind.dump(c, o);
    return o;
}

QJsonArray textList(const std::vector<std::string>& lines)
{
    QJsonArray list;
    for (const std::string& line : lines) list.append(QtText(line));
    return list;
}

// The review of the last write offered: its rows, and what it warned of.
QJsonObject dumpReview(const WriteReview& review)
{
    QJsonArray rows;
    // A row counts as a correction only when the corrections vector reaches its index; a shorter
    // vector makes the remaining rows false.
    for (std::size_t i = 0; i < review.changes.size(); ++i) {
        const FieldChange& c = review.changes[i];
        rows.append(QJsonObject{{"label", QtText(c.label)},
                                {"before", QtText(c.before)},
                                {"after", QtText(c.after)},
                                {"unit", QtText(c.unit)},
                                {"correction", i < review.corrections.size() && review.corrections[i]}});
    }
    return QJsonObject{{"rows", rows}, {"drift", textList(review.drift)}, {"problems", textList(review.problems)}};
}

}  // namespace

std::string DumpPanels()
{
    // The dump reads the widgets of every panel, also of those never shown.
    std::vector<int> handles;
    // The handles are collected first, so the loop that calls FindUiPanel on each does not walk
    // the panel map while doing so.
    for (const auto& [h, p] : UiPanels()) handles.push_back(h);
    for (const int h : handles) FindUiPanel(h);

    QJsonObject controls, panels;
    for (const auto& [h, p] : UiPanels()) {
        // Controls of every panel share one object keyed by name, so a name used on two panels
        // keeps whichever control is visited last.
        for (const auto& [id, c] : p.controls) controls[QtText(c.name)] = dumpControl(c);
        // Only top-level panels (parent 0) get an entry under panels; tab pages contribute their
        // controls only.
        if (p.parent == 0) {
            std::string title;
            GetPanelAttribute(h, ATTR_WINDOW_TITLE, title);
            panels[QtText(p.name)] = QJsonObject{{"visible", p.shown},
                                                 {"title", QtText(title)},
                                                 {"width", p.window->width()},
                                                 {"height", p.window->height()}};
        }
    }
    QJsonArray popups;
    for (const PopupRecord& r : GetPopupHistory())
        popups.append(QJsonObject{{"title", QtText(r.title)}, {"text", QtText(r.text)}});
    // Where the conversation with the controller stands, as a script would ask it.
    constexpr const char* kRequests[] = {"none", "read", "write", "read-back", "verify"};
    // kRequests is indexed by the numeric value of SES_Request, so its order must follow that
    // enumeration.
    const QJsonObject session{{"state", QtText(SES_StateName(SES_State()))},
                              {"request", kRequests[static_cast<int>(SES_Request())]}};
    // The main panel's status banner, as a technician reads it.
    const QJsonObject connection = controls["MAIN_STATUS_CONNECTION"].toObject();
    // The banner is read back from the controls just dumped; its text keeps only the first line of
    // the banner control's value.
    const QJsonObject outcome = controls["MAIN_STATUS_BANNER"].toObject();
    const QJsonObject banner{{"connection", connection["value"]},
                             {"text", outcome["value"].toString().section('\n', 0, 0)},
                             {"state", outcome["tone"]},
                             {"details", outcome["details"]}};
    const QJsonObject root{{"controls", controls}, {"panels", panels}, {"popups", popups},
                           {"session", session},   {"banner", banner}, {"review", dumpReview(MSG_LastReview())}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}
