// The reference for start-up and footprint: the least a Qt Widgets program with a window and
// a periodic timer can be. The benchmark starts it the way it starts KestaService (offscreen,
// from the same empty directory) with the main panel's size, so that both programs show a
// window of one size; it ends by itself after the time given.
//
//   bench-minimal-qt [RUN_MS [WIDTH HEIGHT]]      (default 100 ms, Qt's default size)
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

// The main panel's timer interval in the panel resource, so that both programs tick alike.
constexpr int kTickMs = 10;
constexpr int kDefaultRunMs = 100;

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int runMs = argc > 1 ? std::atoi(argv[1]) : kDefaultRunMs;

    // As in KestaService, the timer runs from the moment its window exists, before the window
    // is shown.
    QWidget window;
    if (argc > 3) window.setFixedSize(std::atoi(argv[2]), std::atoi(argv[3]));
    QTimer tick(&window);
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(kTickMs);
    window.show();

    QTimer::singleShot(runMs > 0 ? runMs : kDefaultRunMs, &app, &QCoreApplication::quit);
    return app.exec();
}
