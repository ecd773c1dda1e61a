// The reference for start-up and footprint: the least a Qt Widgets program with a window and
// a periodic timer can be. The benchmark starts it the way it starts KestaService (offscreen,
// from the same empty directory) with the main panel's size, so that both programs show a
// window of one size; it ends by itself after the time given.
//
// Given a widget list as well, it is the second reference: the same window with Qt's stock
// widgets where the main panel has its controls, each with its text, and nothing else (no
// resource checks, no records, no serial port). What that costs over the empty window is what
// any program pays to show those controls with Qt, the floor under KestaService's own figure.
//
//   bench-minimal-qt [RUN_MS [WIDTH HEIGHT [WIDGET_LIST]]]   (default 100 ms, Qt's default size)
//
// WIDGET_LIST has a line per widget: KIND X Y WIDTH HEIGHT TEXT, where KIND is one of edit,
// spin, combo, check, button, label, lamp, list, textbox, tab, canvas; a combo's items and a
// tab's pages are its TEXT split at "|".
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

// The main panel's timer interval in the panel resource, so that both programs tick alike.
constexpr int kTickMs = 10;
constexpr int kDefaultRunMs = 100;

QWidget* makeWidget(const QString& kind, const QString& text, QWidget* parent)
{
    if (kind == "edit") return new QLineEdit(text, parent);
    if (kind == "spin") return new QSpinBox(parent);
    if (kind == "check") return new QCheckBox(text, parent);
    if (kind == "button") return new QPushButton(text, parent);
    if (kind == "label" || kind == "lamp") return new QLabel(text, parent);
    if (kind == "textbox") return new QPlainTextEdit(text, parent);
    if (kind == "list") return new QListWidget(parent);
    if (kind == "combo") {
        auto* combo = new QComboBox(parent);
        combo->addItems(text.split('|'));
        return combo;
    }
    if (kind == "tab") {
        auto* tab = new QTabWidget(parent);
        for (const QString& page : text.split('|')) tab->addTab(new QWidget, page);
        return tab;
    }
    return new QWidget(parent);
}

// Lays the listed widgets out on window; false when the list cannot be read.
bool addWidgets(const char* path, QWidget& window)
{
    QFile list(QString::fromLocal8Bit(path));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).chopped(1);
        const QStringList f = line.split(' ');
        if (f.size() < 5) continue;
        QWidget* w = makeWidget(f[0], f.mid(5).join(' '), &window);
        w->setGeometry(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int runMs = argc > 1 ? std::atoi(argv[1]) : kDefaultRunMs;

    // As in KestaService, the timer runs from the moment its window exists, before the window
    // is shown.
    QWidget window;
    if (argc > 3) window.setFixedSize(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc > 4 && !addWidgets(argv[4], window)) return 2;
    QTimer tick(&window);
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(kTickMs);
    window.show();

    QTimer::singleShot(runMs > 0 ? runMs : kDefaultRunMs, &app, &QCoreApplication::quit);
    return app.exec();
}
