// Loaded into a Qt program with LD_PRELOAD: writes the CLOCK_MONOTONIC time (ns) of the first
// tick of a QTimer whose window is shown into the file named by KESTA_PROBE_OUT. The same
// probe goes into KestaService and into the minimal Qt program, so both are timed alike.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class FirstTick : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (done_ || event->type() != QEvent::Timer) return false;
        const auto* timer = qobject_cast<QTimer*>(watched);
        if (!timer || static_cast<QTimerEvent*>(event)->timerId() != timer->timerId()) return false;
        const auto* owner = qobject_cast<QWidget*>(timer->parent());
        if (!owner || !owner->window()->isVisible()) return false;
        done_ = true;
        Report();
        return false;
    }

private:
    static void Report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const char* path = std::getenv("KESTA_PROBE_OUT");
        if (!path) return;
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lld\n",
                                    static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        (void)!write(fd, line, static_cast<std::size_t>(n));
        close(fd);
    }

    bool done_ = false;
};

void InstallProbe()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstTick(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
