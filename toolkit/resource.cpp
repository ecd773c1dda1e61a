/*
 * Turns the JSON panel resource into ResourcePanel descriptions and checks them.
 * ParseResourcePanels parses the text and runs one Reader over every panel in file order, so the
 * set of names seen and the counter for resource-only control numbers are shared by all panels; it
 * then refuses the file if any supplied callback binding is carried by no control.
 * PickResourcePanel afterwards moves one panel out of that list, once every known control homed on
 * it and its close control are found in it. Reading stops at the first error, and that message
 * alone is reported.
 */
#include "toolkit/resource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeySequence>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

namespace {

// Both directions of the kind and word mapping scan this table; a kind missing here reads back as
// "?" and cannot be written in a resource.
constexpr std::array<std::pair<CtrlKind, std::string_view>, 13> kKindNames = {{
    {CtrlKind::Text, "text"},
    {CtrlKind::Numeric, "numeric"},
    {CtrlKind::Switch, "switch"},
    {CtrlKind::Ring, "ring"},
    {CtrlKind::Indicator, "indicator"},
    {CtrlKind::List, "list"},
    {CtrlKind::TextBox, "textbox"},
    {CtrlKind::Tab, "tab"},
    {CtrlKind::Canvas, "canvas"},
    {CtrlKind::Button, "button"},
    {CtrlKind::Timer, "timer"},
    {CtrlKind::Chart, "chart"},
    {CtrlKind::Banner, "banner"},
}};

// The platform's own sequences for the commands every desktop program has.
constexpr std::array<std::pair<std::string_view, QKeySequence::StandardKey>, 4> kStandardShortcuts = {{
    {"Open", QKeySequence::Open},
    {"Save", QKeySequence::Save},
    {"Quit", QKeySequence::Quit},
    {"HelpContents", QKeySequence::HelpContents},
}};

// Stretch words say which size grows, while follow words say which way the item moves; "both" sets
// both bits, giving 3.
constexpr std::array<std::pair<std::string_view, int>, 3> kStretchWords = {{
    {"width", kAnchorWidth},
    {"height", kAnchorHeight},
    {"both", kAnchorWidth | kAnchorHeight},
}};

constexpr std::array<std::pair<std::string_view, int>, 3> kFollowWords = {{
    {"right", kAnchorWidth},
    {"bottom", kAnchorHeight},
    {"both", kAnchorWidth | kAnchorHeight},
}};

constexpr std::array<std::pair<LabelPlace, std::string_view>, 3> kLabelPlaces = {{
    {LabelPlace::Top, "top"},
    {LabelPlace::Left, "left"},
    {LabelPlace::Right, "right"},
}};

// Which panel a known control's home belongs to.
constexpr int panelOfHome(CtrlHome home)
{
    // Both switch-tab pages count as PANEL_MAIN, because readPages passes the holding panel's id
    // down to the page controls.
    switch (home) {
    case CtrlHome::Main:
    case CtrlHome::DigitalPage:
    case CtrlHome::ResistorPage: return PANEL_MAIN;
    case CtrlHome::Diag: return PANEL_DIAG;
    case CtrlHome::About: return PANEL_ABOUT;
    }
    return 0;
}

// A panel id outside these three gets no home, so any known control placed on it fails the home
// check in readControl.
constexpr std::optional<CtrlHome> topHomeOfPanel(int panelId)
{
    switch (panelId) {
    case PANEL_MAIN: return CtrlHome::Main;
    case PANEL_DIAG: return CtrlHome::Diag;
    case PANEL_ABOUT: return CtrlHome::About;
    default: return std::nullopt;
    }
}

// Homes of MAIN_SWITCH_TAB's pages by page index; readPages requires exactly this many pages for
// that tab.
constexpr std::array kSwitchTabPageHomes = {CtrlHome::DigitalPage, CtrlHome::ResistorPage};

// Places and sizes in pixels. Far larger than any screen: a panel a hundred thousand pixels
// wide made Qt's painting crash, and one three million high never finished loading.
constexpr int kMaxPixels = 10000;
constexpr std::string_view kPlaceRange = "must place x and y within 0 to 10000 px, and be 1 to 10000 px wide and high";
constexpr std::string_view kSizeRange = "must be 1 to 10000 px";

// A place may be 0 but a size must be at least 1: rect [0, 0, 1, 1] passes, [0, 0, 0, 5] fails.
bool inPlace(int v) { return v >= 0 && v <= kMaxPixels; }
bool inSize(int v) { return v >= 1 && v <= kMaxPixels; }

// Walks one resource file; collects the errors of the first fault it meets.
struct Reader {
    std::span<const CallbackBinding> callbacks;
    // Every control name read so far across all panels and pages, so a name used twice anywhere in
    // the file fails.
    std::set<std::string> names;
    // Advances once per control that is not in the known list, in reading order.
    int nextResourceOnly = kFirstResourceOnlyControl;
    std::string error;

    // Later calls leave an earlier message in place; the false result lets callers write return
    // fail(...).
    bool fail(std::string message)
    {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // Reads an optional member of type int, bool or text; a member of another type fails.
    template <class T>
    bool read(const QJsonObject& o, const char* key, T& out, const std::string& where)
    {
        const QJsonValue v = o.value(key);
        // An absent member leaves out untouched, so the caller's default stands: with no
        // "labelAt", readControl keeps "top".
        if (v.isUndefined()) return true;
        if constexpr (std::is_same_v<T, int>) {
            if (!v.isDouble()) return fail(where + ": \"" + key + "\" must be a number");
            out = v.toInt();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!v.isBool()) return fail(where + ": \"" + key + "\" must be true or false");
            out = v.toBool();
        } else {
            if (!v.isString()) return fail(where + ": \"" + key + "\" must be a text");
            out = v.toString().toStdString();
        }
        return true;
    }

    bool readIntPair(const QJsonObject& o, const char* key, int& a, int& b, const std::string& where)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) return true;
        const QJsonArray arr = v.toArray();
        // toArray gives an empty array for a non-array value, so the isArray test and the size
        // test together cover both cases.
        if (!v.isArray() || arr.size() != 2 || !arr[0].isDouble() || !arr[1].isDouble())
            return fail(where + ": \"" + key + "\" must be two numbers");
        a = arr[0].toInt();
        b = arr[1].toInt();
        return true;
    }

    bool readRect(const QJsonValue& v, ResourceRect& r, const std::string& where)
    {
        const QJsonArray arr = v.toArray();
        if (!v.isArray() || arr.size() != 4) return fail(where + ": \"rect\" must be [x, y, width, height]");
        for (const QJsonValue& n : arr)
            if (!n.isDouble()) return fail(where + ": \"rect\" must hold numbers");
        r = {arr[0].toInt(), arr[1].toInt(), arr[2].toInt(), arr[3].toInt()};
        // Ranges are checked only after all four numbers are known to be numbers.
        if (!inPlace(r.x) || !inPlace(r.y) || !inSize(r.width) || !inSize(r.height))
            return fail(where + ": \"rect\" " + std::string(kPlaceRange));
        return true;
    }

    // "stretch" and "follow": which of the window's extra width and height the item takes.
    bool readAnchors(const QJsonObject& o, int& stretch, int& follow, const std::string& where)
    {
        // The key chooses both the word table and the output below, so a follow word such as
        // "right" is refused under "stretch".
        const std::pair<const char*, std::span<const std::pair<std::string_view, int>>> members[] = {
            {"stretch", kStretchWords}, {"follow", kFollowWords}};
        for (const auto& [key, words] : members) {
            std::string word;
            if (!read(o, key, word, where)) return false;
            // An absent member or an empty text leaves that anchor at its previous value.
            if (word.empty()) continue;
            int& out = std::string_view(key) == "stretch" ? stretch : follow;
            const auto it = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == word; });
            if (it == words.end()) return fail(where + ": unknown \"" + key + "\" \"" + word + "\"");
            out = it->second;
        }
        return true;
    }

    bool readGroups(const QJsonObject& o, std::vector<ResourceGroup>& groups, const std::string& where)
    {
        const QJsonValue v = o.value("groups");
        if (v.isUndefined()) return true;
        if (!v.isArray()) return fail(where + ": \"groups\" must be a list");
        for (const QJsonValue& g : v.toArray()) {
            if (!g.isObject()) return fail(where + ": a group must be an object");
            ResourceGroup group;
            // The label is read first so that the rect and anchor messages can name the group.
            if (!read(g.toObject(), "label", group.label, where + " group")) return false;
            const std::string at = where + " group \"" + group.label + "\"";
            // A group must have a rect: an absent one is not an array and fails in readRect.
            if (!readRect(g.toObject().value("rect"), group.rect, at) ||
                !readAnchors(g.toObject(), group.stretch, group.follow, at))
                return false;
            groups.push_back(std::move(group));
        }
        return true;
    }

    bool readItems(const QJsonObject& o, std::vector<ResourceItem>& items, const std::string& where)
    {
        const QJsonValue v = o.value("items");
        if (v.isUndefined()) return true;
        if (!v.isArray()) return fail(where + ": \"items\" must be a list");
        for (const QJsonValue& it : v.toArray()) {
            const QJsonArray pair = it.toArray();
            // Each entry is a number and a text, as in [1, "Low"].
            if (!it.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isString())
                return fail(where + ": each item must be [value, \"label\"]");
            items.push_back({pair[0].toInt(), pair[1].toString().toStdString()});
        }
        return true;
    }

    bool readControls(const QJsonObject& o, std::vector<ResourceControl>& out, std::optional<CtrlHome> home,
                      int panelId, const std::string& where)
    {
        const QJsonValue v = o.value("controls");
        if (v.isUndefined()) return true;
        if (!v.isArray()) return fail(where + ": \"controls\" must be a list");
        for (const QJsonValue& c : v.toArray()) {
            if (!c.isObject()) return fail(where + ": a control must be an object");
            ResourceControl control;
            if (!readControl(c.toObject(), control, home, panelId, where)) return false;
            out.push_back(std::move(control));
        }
        return true;
    }

    bool readControl(const QJsonObject& o, ResourceControl& c, std::optional<CtrlHome> home, int panelId,
                     const std::string& where)
    {
        if (!o.value("name").isString() || o.value("name").toString().isEmpty())
            return fail(where + ": a control has no name");
        c.name = o.value("name").toString().toStdString();
        const std::string at = "control " + c.name;
        // Because names spans the whole file, the same control name on two panels also fails.
        if (!names.insert(c.name).second) return fail(at + " appears twice");

        std::string kindName;
        if (!read(o, "kind", kindName, at)) return false;
        if (!CtrlKindFromName(kindName, c.kind)) return fail(at + ": unknown kind \"" + kindName + "\"");

        // A control the program knows must have its known kind and home and takes its fixed id;
        // any other control takes the next resource-only number, so the first two such controls in
        // file order get kFirstResourceOnlyControl and the one after it.
        if (const ControlInfo* known = FindKnownControl(c.name)) {
            // A DigitalPage control placed directly on MAIN passes the panel test but fails on
            // home Main; on a tab page other than the switch tab, home is empty, so every known
            // control fails there.
            if (panelOfHome(known->home) != panelId || !home || *home != known->home)
                return fail(at + " is not on its panel or tab page");
            if (known->kind != c.kind)
                return fail(at + " must be of kind \"" + std::string(CtrlKindName(known->kind)) + "\"");
            c.id = known->id;
        } else {
            c.id = nextResourceOnly++;
        }

        // Only a timer may omit rect; for any other kind an absent rect fails in readRect.
        if (c.kind != CtrlKind::Timer || o.contains("rect"))
            if (!readRect(o.value("rect"), c.rect, at)) return false;

        std::string labelAt = "top";
        if (!read(o, "label", c.label, at) || !read(o, "labelAt", labelAt, at) ||
            !read(o, "labelWidth", c.labelWidth, at) || !read(o, "callback", c.callbackName, at) ||
            !read(o, "hidden", c.hidden, at) || !read(o, "dimmed", c.dimmed, at) ||
            !read(o, "readOnly", c.readOnly, at) || !read(o, "maxLength", c.maxLength, at) ||
            !readIntPair(o, "range", c.minimum, c.maximum, at) || !read(o, "value", c.value, at) ||
            !read(o, "interval", c.intervalMs, at) || !readItems(o, c.items, at) ||
            !read(o, "tooltip", c.tooltip, at) || !read(o, "shortcut", c.shortcut, at) ||
            !read(o, "collapse", c.collapse, at) || !readAnchors(o, c.stretch, c.follow, at))
            return false;
        // No sequence is filled here, so the text is checked without needing the toolkit started.
        if (!c.shortcut.empty() && !ShortcutSequence(c.shortcut, nullptr))
            return fail(at + ": unknown shortcut \"" + c.shortcut + "\"");

        bool placeKnown = false;
        // The words are distinct, so at most one place matches.
        for (const auto& [place, word] : kLabelPlaces)
            if (word == labelAt) c.labelAt = place, placeKnown = true;
        if (!placeKnown) return fail(at + ": unknown label place \"" + labelAt + "\"");
        // A label width of 0 is allowed, unlike a control's own width.
        if (!inPlace(c.labelWidth)) return fail(at + ": \"labelWidth\" must be 0 to 10000 px");
        if (c.maxLength < 0) return fail(at + ": \"maxLength\" must not be negative");
        // Without "range" both bounds stay 0 and pass; [5, 1] fails.
        if (c.minimum > c.maximum) return fail(at + ": \"range\" must run from low to high");
        if (c.kind == CtrlKind::Timer && c.intervalMs <= 0) return fail(at + ": a timer needs a positive interval");
        // A timer that calls nothing would leave the program deaf to the line without a word.
        if (c.kind == CtrlKind::Timer && c.callbackName.empty()) return fail(at + ": a timer needs a callback");

        if (!c.callbackName.empty()) {
            // The loop does not stop at a match, so with duplicate binding names the last one
            // wins.
            for (const CallbackBinding& b : callbacks)
                if (b.name == c.callbackName) c.callback = b.function;
            if (!c.callback) return fail(at + ": unknown callback \"" + c.callbackName + "\"");
        }

        // A tab's result is that of reading its pages; any other kind with a "pages" member is
        // refused.
        if (c.kind == CtrlKind::Tab) return readPages(o, c, panelId, at);
        if (o.contains("pages")) return fail(at + ": only a tab has pages");
        return true;
    }

    bool readPages(const QJsonObject& o, ResourceControl& tab, int panelId, const std::string& at)
    {
        const QJsonArray pages = o.value("pages").toArray();
        // A missing or non-array "pages" becomes an empty array and fails the same way as an empty
        // list.
        if (!o.value("pages").isArray() || pages.isEmpty()) return fail(at + ": a tab needs a list of pages");
        // Only the switch tab gives its pages homes; its page count was checked above, so index i
        // stays within kSwitchTabPageHomes.
        const bool switchTab = tab.id == MAIN_SWITCH_TAB;
        if (switchTab && pages.size() != static_cast<qsizetype>(kSwitchTabPageHomes.size()))
            return fail(at + " must have exactly two pages");
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (!pages[i].isObject()) return fail(at + ": a page must be an object");
            const QJsonObject p = pages[i].toObject();
            const std::string where = at + " page " + std::to_string(i);
            ResourcePage page;
            std::optional<CtrlHome> home;
            if (switchTab) home = kSwitchTabPageHomes[static_cast<std::size_t>(i)];
            if (!read(p, "label", page.label, where) || !readGroups(p, page.groups, where) ||
                !readControls(p, page.controls, home, panelId, where))
                return false;
            tab.pages.push_back(std::move(page));
        }
        return true;
    }

    bool readPanel(const QJsonObject& o, ResourcePanel& panel)
    {
        // The id is the one required member, and error messages name the panel by it.
        if (!o.value("id").isDouble()) return fail("a panel has no number \"id\"");
        panel.id = o.value("id").toInt();
        const std::string at = "panel " + std::to_string(panel.id);
        if (!read(o, "name", panel.name, at) || !read(o, "title", panel.title, at) ||
            !read(o, "width", panel.width, at) || !read(o, "height", panel.height, at) ||
            !read(o, "close", panel.closeControl, at) || !readGroups(o, panel.groups, at) ||
            !readControls(o, panel.controls, topHomeOfPanel(panel.id), panel.id, at))
            return false;
        // Width and height default to 0, so a panel that omits either one fails here.
        if (!inSize(panel.width) || !inSize(panel.height))
            return fail(at + ": \"width\" and \"height\" " + std::string(kSizeRange));
        return true;
    }
};

// Descends into tab pages, so a page control counts as present on the panel that holds the tab.
void collectNames(const std::vector<ResourceControl>& controls, std::set<std::string_view>& names)
{
    for (const ResourceControl& c : controls) {
        names.insert(c.name);
        for (const ResourcePage& p : c.pages) collectNames(p.controls, names);
    }
}

// Gathers callback names from every control, pages included, for the check that every binding is
// used.
void collectCallbacks(const std::vector<ResourceControl>& controls, std::set<std::string_view>& bound)
{
    for (const ResourceControl& c : controls) {
        if (!c.callbackName.empty()) bound.insert(c.callbackName);
        for (const ResourcePage& p : c.pages) collectCallbacks(p.controls, bound);
    }
}

}  // namespace

// Standard names are matched first, exactly and case-sensitively; otherwise the text must parse to
// exactly one chord: "Ctrl+W" passes, "Ctrl+K, Ctrl+C" gives two keys and is refused, and an
// unparsable key gives Key_unknown.
bool ShortcutSequence(std::string_view shortcut, QKeySequence* sequence)
{
    for (const auto& [name, key] : kStandardShortcuts)
        if (name == shortcut) {
            if (sequence) *sequence = QKeySequence(key);
            return true;
        }
    const QKeySequence keys = QKeySequence::fromString(
        QString::fromUtf8(shortcut.data(), static_cast<qsizetype>(shortcut.size())), QKeySequence::PortableText);
    if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown) return false;
    if (sequence) *sequence = keys;
    return true;
}

std::string_view CtrlKindName(CtrlKind kind)
{
    for (const auto& [k, word] : kKindNames)
        if (k == kind) return word;
    return "?";
}

bool CtrlKindFromName(std::string_view name, CtrlKind& kind)
{
    for (const auto& [k, word] : kKindNames)
        if (word == name) {
            kind = k;
            return true;
        }
    return false;
}

// Reads the whole file even for one panel, so names and resource-only numbers come out as they
// would from ParseResourcePanels.
int ParseResource(std::string_view json, int resourceId, std::span<const CallbackBinding> callbacks,
                  ResourcePanel& panel, std::string& error)
{
    std::vector<ResourcePanel> panels;
    if (const int rc = ParseResourcePanels(json, callbacks, panels, error); rc < 0) return rc;
    return PickResourcePanel(panels, resourceId, panel, error);
}

int ParseResourcePanels(std::string_view json, std::span<const CallbackBinding> callbacks,
                        std::vector<ResourcePanel>& panels, std::string& error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    // A parse failure gives a null document; the offset is that reported by QJsonParseError.
    if (doc.isNull()) {
        error = "not valid JSON at offset " + std::to_string(parseError.offset) + ": " +
                parseError.errorString().toStdString();
        return UIE_RESOURCE;
    }
    if (!doc.isObject() || !doc.object().value("panels").isArray()) {
        error = "no list of \"panels\"";
        return UIE_RESOURCE;
    }

    // Every panel is read, in file order, so a resource-only control gets the same number
    // whichever panel is loaded first.
    Reader reader{callbacks, {}, kFirstResourceOnlyControl, {}};
    // Panel ids seen so far; a repeated id refuses the whole file.
    std::set<int> ids;
    panels.clear();
    for (const QJsonValue& v : doc.object().value("panels").toArray()) {
        ResourcePanel p;
        if (!v.isObject() || !reader.readPanel(v.toObject(), p)) {
            // A non-object entry never reaches the Reader, whose error is then still empty, so the
            // generic message is used.
            error = reader.error.empty() ? "a panel must be an object" : reader.error;
            // The list is emptied on every failure, so a caller never gets part of a file.
            panels.clear();
            return UIE_RESOURCE;
        }
        if (!ids.insert(p.id).second) {
            error = "panel " + std::to_string(p.id) + " appears twice";
            panels.clear();
            return UIE_RESOURCE;
        }
        panels.push_back(std::move(p));
    }
    // A callback bound to nothing is a command the program can never run (without the
    // timer's, it would never even read the serial line), so the resource is refused.
    std::set<std::string_view> bound;
    // Collected across all panels, since a binding may be carried by any control in the file.
    for (const ResourcePanel& p : panels) collectCallbacks(p.controls, bound);
    for (const CallbackBinding& b : callbacks)
        if (!bound.contains(b.name)) {
            error = "no control carries the callback \"" + std::string(b.name) + "\"";
            panels.clear();
            return UIE_RESOURCE;
        }
    return UIE_NO_ERROR;
}

int PickResourcePanel(std::vector<ResourcePanel>& panels, int resourceId, ResourcePanel& panel, std::string& error)
{
    // Ids are unique after ParseResourcePanels, so at most one panel matches.
    const auto wanted =
        std::find_if(panels.begin(), panels.end(), [&](const ResourcePanel& p) { return p.id == resourceId; });
    if (wanted == panels.end()) {
        error = "panel " + std::to_string(resourceId) + " is absent";
        return UIE_RESOURCE;
    }

    std::set<std::string_view> present;
    collectNames(wanted->controls, present);
    // Each known control whose home maps to this panel, switch-tab pages included, must appear
    // somewhere in it.
    for (const ControlInfo& known : KnownControls())
        if (panelOfHome(known.home) == resourceId && !present.contains(known.name)) {
            error = "panel " + std::to_string(resourceId) + " lacks control " + std::string(known.name);
            return UIE_RESOURCE;
        }
    if (!wanted->closeControl.empty() && !present.contains(wanted->closeControl)) {
        error = "panel " + std::to_string(resourceId) + ": close control " + wanted->closeControl + " is absent";
        return UIE_RESOURCE;
    }

    // present holds views into *wanted's names, so every check using it must finish before the
    // panel is moved out.
    panel = std::move(*wanted);
    // The picked panel leaves the list, so picking the same id again reports it absent.
    panels.erase(wanted);
    return UIE_NO_ERROR;
}
