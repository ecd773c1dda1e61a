// Panels: loading them from the resource (with the parsed resource kept for the next
// panel), making their widgets on first use, showing, hiding and discarding them, their
// attributes, and the close filter.
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "toolkit/engine.h"
#include "toolkit/kinds.h"
#include "toolkit/widgets.h"

namespace {

// ATTR_PANEL_EXPERT shows itself in the window title, so the technician knows the
// extra fields are on purpose.
constexpr const char* kExpertTitleSuffix = " - expert view";
// The real resource is about 22 KB; anything near this is no panel resource.
constexpr std::size_t kMaxResourceBytes = 16u << 20;
// Room a window manager takes around a window (borders, title bar), kept free when a window
// opens smaller than its panel on a small screen.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 40;

std::span<const CallbackBinding> gCallbacks;

// The panels of the resource text read last, each kept until it is loaded: the file holds
// every panel, and reading all of it was a fifth of the time each of the three panels took
// to load at start-up.
struct ParsedResource {
    std::string text;
    std::span<const CallbackBinding> callbacks;
    std::vector<ResourcePanel> panels;
};
ParsedResource gParsed;
std::string gLoadError;

// The window's close button delivers a commit to the panel's close control (Exit on the
// main panel, Close on the others), so closing a window never skips what that command does.
class CloseFilter : public QObject {
public:
    CloseFilter(QObject* parent, int panel) : QObject(parent), panel_(panel) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        const UiPanel* p = FindUiPanel(panel_);
        if (!p || p->closeControl.empty()) return false;
        event->ignore();
        int panel = 0, control = 0;
        if (FindCtrlByName(p->closeControl, &panel, &control) == 0) CommitCtrl(panel, control);
        return true;
    }

private:
    int panel_;
};

// ---- the record: everything the registry answers without widgets --------------------------

UiControl recordOf(const ResourceControl& rc, int handle)
{
    UiControl c;
    c.id = rc.id;
    c.name = rc.name;
    c.kind = rc.kind;
    c.panel = handle;
    c.callback = rc.callback;
    c.callbackName = rc.callbackName;
    c.labelAt = rc.labelAt;
    c.labelWidth = rc.labelWidth;
    c.place = rc.rect;
    c.stretch = rc.stretch;
    c.follow = rc.follow;
    c.collapse = rc.collapse;
    c.dimmed = rc.dimmed;
    c.visible = !rc.hidden;
    return c;
}

// The records of the surface's groups and controls, and of a tab's pages with their handles,
// given in the order the widgets are made in, so that a page has the same handle whenever
// its panel is built.
void registerSurface(int handle, const std::vector<ResourceGroup>& groups, const std::vector<ResourceControl>& controls,
                     const std::string& panelName)
{
    UiPanel& s = *FindUiPanel(handle, UiNeed::Record);
    for (const ResourceGroup& g : groups) s.groups.push_back({nullptr, g});
    for (const ResourceControl& rc : controls) {
        UiControl& c = s.controls.emplace(rc.id, recordOf(rc, handle)).first->second;
        // Only a tab has pages (the resource reader sees to that).
        for (std::size_t i = 0; i < rc.pages.size(); ++i) {
            const int pageHandle = NewPanelHandle();
            UiPanel& pp = UiPanels()[pageHandle];
            pp.handle = pageHandle;
            pp.name = panelName + "." + rc.name + "." + std::to_string(i);
            pp.parent = handle;
            pp.tabControl = rc.id;
            pp.pageIndex = static_cast<int>(i);
            c.pageHandles.push_back(pageHandle);
            registerSurface(pageHandle, rc.pages[i].groups, rc.pages[i].controls, panelName);
        }
    }
}

// A timer ticks from the load on, shown or not: a panel with one is built at its load.
bool hasTimer(const std::vector<ResourceControl>& controls)
{
    return std::any_of(controls.begin(), controls.end(), [](const ResourceControl& rc) {
        return rc.kind == CtrlKind::Timer ||
               std::any_of(rc.pages.begin(), rc.pages.end(),
                           [](const ResourcePage& page) { return hasTimer(page.controls); });
    });
}

// ---- the widgets ---------------------------------------------------------------------------

void buildSurface(int handle, QWidget* surface, const std::vector<ResourceGroup>& groups,
                  const std::vector<ResourceControl>& controls);

// A tab's pages are panels of their own, each with its controls.
void buildPages(const ResourceControl& rc, const UiControl& tab)
{
    auto* tabs = As<QTabWidget>(tab);
    for (std::size_t i = 0; i < rc.pages.size(); ++i) {
        auto* page = new QWidget;
        {
            const QSignalBlocker block(tabs);
            tabs->addTab(page, QtText(rc.pages[i].label));
        }
        UiPanel& pp = *FindUiPanel(tab.pageHandles[i], UiNeed::Record);
        pp.window = page;
        pp.surface = page;
        buildSurface(pp.handle, page, rc.pages[i].groups, rc.pages[i].controls);
    }
}

// The shortcut commits the control as a click does, and like a click does nothing while the
// control is dimmed; the tooltip names it, so the operator learns it where they look.
void addTooltipAndShortcut(UiControl& c, const ResourceControl& rc, int handle)
{
    QString tip = QtText(rc.tooltip);
    QKeySequence keys;
    if (!rc.shortcut.empty() && ShortcutSequence(rc.shortcut, &keys) && !keys.isEmpty()) {
        auto* shortcut = new QShortcut(keys, c.widget);
        const int control = rc.id;
        QObject::connect(shortcut, &QShortcut::activated, c.widget, [handle, control] {
            UiControl* x = nullptr;
            if (LookupCtrl(handle, control, x) == 0 && x->widget->isEnabled())
                DeliverEvent(handle, control, EVENT_COMMIT);
        });
        tip += (tip.isEmpty() ? "" : "\n") + QStringLiteral("Shortcut: ") + keys.toString(QKeySequence::NativeText);
    }
    c.tooltip = StdText(tip);
    c.widget->setToolTip(tip);
    if (c.label) c.label->setToolTip(tip);
}

void buildControl(int handle, QWidget* surface, const ResourceControl& rc)
{
    const KindOps& kind = KindOf(rc.kind);
    UiControl& c = FindUiPanel(handle, UiNeed::Record)->controls.at(rc.id);
    kind.make(c, rc, surface);
    if (c.widget) {
        c.widget->setObjectName(QtText(rc.name));
        c.widget->setGeometry(rc.rect.x, rc.rect.y, rc.rect.width, rc.rect.height);
        if (kind.ownLabel) {
            c.label = new LabelWidget(QtText(rc.label), surface);
            PlaceLabel(c);
        }
        addTooltipAndShortcut(c, rc, handle);
    }
    // As the record has them: the resource's, or what the program set before the panel
    // was built.
    SetCtrlAttribute(handle, rc.id, ATTR_DIMMED, c.dimmed ? 1 : 0);
    SetCtrlAttribute(handle, rc.id, ATTR_VISIBLE, c.visible ? 1 : 0);
    if (kind.connect) kind.connect(c, handle, rc.id);
    if (!rc.pages.empty()) buildPages(rc, c);
    if (c.timer) c.timer->start();
}

void buildSurface(int handle, QWidget* surface, const std::vector<ResourceGroup>& groups,
                  const std::vector<ResourceControl>& controls)
{
    UiPanel& s = *FindUiPanel(handle, UiNeed::Record);
    // Groups first: later siblings paint on top of earlier ones.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        auto* box = new GroupFrame(QtText(groups[i].label), surface);
        box->setGeometry(groups[i].rect.x, groups[i].rect.y, groups[i].rect.width, groups[i].rect.height);
        s.groups[i].frame = box;
    }
    for (const ResourceControl& rc : controls) buildControl(handle, surface, rc);
    UiLayoutSurface(s);
}

// The panel's size, or what the screen has room for when it is smaller (a laptop, or a
// large scale factor): the window opens on the screen and scrolls.
QSize fittingSize(int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {width, height};
    const QRect room = screen->availableGeometry();
    return {std::max(1, std::min(width, room.width() - kFrameWidth)),
            std::max(1, std::min(height, room.height() - kFrameHeight))};
}

void updateTitle(UiPanel& p)
{
    if (p.parent == 0) p.window->setWindowTitle(QtText(p.title + (p.expert ? kExpertTitleSuffix : "")));
}

// Panel resourceId of the resource text, parsed again only when the text, the callback
// table or the panels left over from the last parse differ.
int readResourcePanel(const std::string& text, int resourceId, ResourcePanel& panel, std::string& why)
{
    const bool sameSource = text == gParsed.text && gCallbacks.data() == gParsed.callbacks.data() &&
                            gCallbacks.size() == gParsed.callbacks.size();
    const bool parsed = sameSource && std::any_of(gParsed.panels.begin(), gParsed.panels.end(),
                                                  [&](const ResourcePanel& p) { return p.id == resourceId; });
    if (!parsed) {
        gParsed = {};
        if (const int rc = ParseResourcePanels(text, gCallbacks, gParsed.panels, why); rc < 0) return rc;
        gParsed.text = text;
        gParsed.callbacks = gCallbacks;
    }
    const int rc = PickResourcePanel(gParsed.panels, resourceId, panel, why);
    if (gParsed.panels.empty()) gParsed = {};
    return rc;
}

}  // namespace

void RegisterCallbacks(std::span<const CallbackBinding> table) { gCallbacks = table; }

const std::string& GetLoadPanelError() { return gLoadError; }

int LoadPanel(int parentPanel, std::string_view file, int resourceId)
{
    gLoadError.clear();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        gLoadError = QCoreApplication::instance()
                         ? "the application has no widgets (a QCoreApplication, not a QApplication)"
                         : "the toolkit has not been started (InitCVIRTE)";
        return UIE_NO_ENGINE;
    }
    if (parentPanel != 0 && !FindUiPanel(parentPanel, UiNeed::Record)) {
        gLoadError = "no parent panel " + std::to_string(parentPanel);
        return UIE_BAD_PANEL;
    }
    std::filesystem::path path(file);
    if (path.is_relative()) path = FindBesideProgramOr(path, InstalledDataDir());
    std::string text;
    ResourcePanel rp;
    if (std::string why; !UiReadWholeFile(path, text, kMaxResourceBytes, why)) {
        std::error_code ec;
        if (std::filesystem::path(file).is_relative() && !std::filesystem::exists(path, ec))
            gLoadError = std::string(file) + ": found neither beside the program (" + ProgramDir().string() +
                         ") nor in " + InstalledDataDir().string();
        else
            gLoadError = path.string() + ": " + why;
    } else if (readResourcePanel(text, resourceId, rp, why) < 0) {
        gLoadError = path.string() + ": " + why;
    }
    if (!gLoadError.empty()) {
        std::fprintf(stderr, "KestaService: %s\n", gLoadError.c_str());
        return UIE_RESOURCE;
    }

    const int handle = NewPanelHandle();
    UiPanel& p = UiPanels()[handle];
    p.handle = handle;
    p.resourceId = resourceId;
    p.name = rp.name;
    p.title = rp.title;
    p.closeControl = rp.closeControl;
    p.width = rp.width;
    p.height = rp.height;
    const QSize open = fittingSize(rp.width, rp.height);
    p.openWidth = open.width();
    p.openHeight = open.height();
    registerSurface(handle, rp.groups, rp.controls, rp.name);
    const bool ticks = hasTimer(rp.controls);
    // The widgets wait for the first look-up that needs them: About and Diagnostics are
    // seldom opened, and making their widgets took a tenth of the start-up.
    p.unbuilt = std::make_unique<const ResourcePanel>(std::move(rp));
    if (ticks) UiBuildPanel(p);
    return handle;
}

void UiBuildPanel(UiPanel& p)
{
    const std::unique_ptr<const ResourcePanel> rp = std::move(p.unbuilt);
    if (!rp) return;
    const int handle = p.handle;
    p.window = new QWidget;
    p.window->setObjectName(QtText(rp->name));
    p.window->installEventFilter(new CloseFilter(p.window, handle));
    // A window smaller than its panel scrolls; a larger one gives the extra space to the
    // controls the resource lets stretch.
    auto* scroll = new QScrollArea(p.window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // the Tab key goes from control to control, as before
    auto* surface = new PanelSurface;
    surface->setMinimumSize(rp->width, rp->height);
    scroll->setWidget(surface);
    auto* column = new QVBoxLayout(p.window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    p.surface = surface;
    p.window->resize(p.openWidth, p.openHeight);
    updateTitle(p);
    buildSurface(handle, surface, rp->groups, rp->controls);
    surface->resized = [handle] {
        if (const UiPanel* q = FindUiPanel(handle)) UiLayoutSurface(*q);
    };
}

int DisplayPanel(int panel)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    if (p->parent != 0) return SetActiveTabPage(p->parent, p->tabControl, p->pageIndex);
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
    const UiPanel* p = FindUiPanel(panel, UiNeed::Record);
    if (!p) return UIE_BAD_PANEL;
    if (p->parent != 0) return UIE_BAD_PANEL;  // pages go with their panel
    QWidget* window = p->window;               // none when the panel was never built
    // The pages of its tabs, and those of tabs on its pages.
    std::vector<int> gone{panel};
    for (std::size_t i = 0; i < gone.size(); ++i)
        for (const auto& [h, pp] : UiPanels())
            if (pp.parent == gone[i]) gone.push_back(h);
    for (const int h : gone)
        for (auto& [id, c] : UiPanels().at(h).controls)
            if (c.timer) c.timer->stop();
    for (const int h : gone) UiPanels().erase(h);
    if (!window) return 0;
    window->hide();
    window->deleteLater();  // the caller may be one of its own controls' callbacks
    return 0;
}

int SetPanelAttribute(int panel, int attribute, int value)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    if (attribute != ATTR_PANEL_EXPERT) return UIE_BAD_ATTRIBUTE;
    p->expert = value != 0;
    updateTitle(*p);
    return 0;
}

int SetPanelAttribute(int panel, int attribute, std::string_view text)
{
    UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE) return UIE_BAD_ATTRIBUTE;
    p->title = std::string(text);
    updateTitle(*p);
    return 0;
}

int GetPanelAttribute(int panel, int attribute, std::string& text)
{
    const UiPanel* p = FindUiPanel(panel);
    if (!p) return UIE_BAD_PANEL;
    switch (attribute) {
    case ATTR_TITLE: text = p->title; return 0;
    case ATTR_WINDOW_TITLE: text = StdText(p->window->windowTitle()); return 0;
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
