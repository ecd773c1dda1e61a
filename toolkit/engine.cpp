/*
 * Starts the Qt widget application from the command line, runs and quits nested event loops,
 * queues deferred calls, delivers control events to callbacks, and answers questions about time,
 * folders and files. Start-up comes first: without an application object the later calls return
 * UIE_NO_ENGINE or do nothing. A hook set before start-up can refuse the arguments, runs each time
 * the loop starts, and supplies the exit status. A quit request is kept in shared flags, so one
 * made before RunUserInterface makes it return at once.
 */
#include "toolkit/engine.h"

#include <QApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "model/regularFile.h"
#include "toolkit/registry.h"

namespace {

// The innermost loop RunUserInterface is running, or null; QuitUserInterface exits only this one.
QEventLoop* gMainLoop = nullptr;
bool gQuitRequested = false;
int gQuitCode = 0;
void (*gCommitObserver)() = nullptr;
RuntimeOptionsHook gRuntimeOptions;

}  // namespace

// ---- start-up ------------------------------------------------------------------------------

void SetRuntimeOptionsHook(RuntimeOptionsHook hook) { gRuntimeOptions = std::move(hook); }

int RuntimeExitStatus() { return gRuntimeOptions.exitStatus ? gRuntimeOptions.exitStatus() : 0; }

int InitCVIRTE(void*, char** argv, int)
{
    int argc = 0;
    while (argv && argv[argc]) ++argc;
    return InitCVIRTE(argc, argv);
}

int InitCVIRTE(int argc, char** argv)
{
    // Qt keeps references to argc and argv for the application's whole life.
    static int qtArgc = 0;
    static std::vector<std::string> argStore;
    static std::vector<char*> qtArgv;

    // A second start-up finds the widget application already made and succeeds without making
    // another.
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        if (qobject_cast<QApplication*>(existing)) return 1;
        // Panels need widgets: on a plain QCoreApplication every LoadPanel would fail later
        // with UIE_NO_ENGINE, far from the cause. Qt allows one application object per
        // process, so the only cure is not to make the other one first.
        std::fprintf(stderr,
                     "KestaService: the user interface needs a widget application (QApplication), "
                     "but a %s was made before start-up\n",
                     existing->metaObject()->className());
        return 0;
    }

    std::vector<std::string> args;
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    if (args.empty()) args.emplace_back("KestaService");
    // The hook sees the arguments before Qt does; when it refuses them, its reason goes to stderr
    // and start-up fails.
    if (std::string error; gRuntimeOptions.take && !gRuntimeOptions.take(args, error)) {
        std::fprintf(stderr, "KestaService: %s\n", error.c_str());
        return 0;
    }

    // A platform named in the environment or on the command line is left to Qt; otherwise an X11
    // or Wayland display must be set.
    bool platformGiven = std::getenv("QT_QPA_PLATFORM") != nullptr;
    for (const std::string& a : args) platformGiven = platformGiven || a == "-platform" || a == "--platform";
    if (!platformGiven && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        // Qt would abort the process; a failed start-up returns cleanly instead.
        std::fprintf(stderr, "KestaService: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return 0;
    }

    // The strings move into static storage and qtArgv points into them, so they must stay
    // unchanged while the application lives; the trailing null ends the list as C expects.
    argStore = std::move(args);
    qtArgv.clear();
    for (std::string& a : argStore) qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    qtArgc = static_cast<int>(argStore.size());
    // Never deleted: panels that are not discarded live until the process ends.
    auto* app = new QApplication(qtArgc, qtArgv.data());
    // Closing the last panel leaves the loop running; QuitUserInterface ends it.
    app->setQuitOnLastWindowClosed(false);
    return 1;
}

// ---- run and quit --------------------------------------------------------------------------

int RunUserInterface()
{
    if (!QCoreApplication::instance()) return UIE_NO_ENGINE;
    // A quit requested before this call returns its code without running a loop. The flag is then
    // cleared, so a later call runs again. Nested calls save and restore the outer loop, which
    // keeps running after the inner one quits.
    if (!gQuitRequested) {
        QEventLoop loop;
        QEventLoop* outer = gMainLoop;
        gMainLoop = &loop;
        if (gRuntimeOptions.start) gRuntimeOptions.start();
        loop.exec();
        gMainLoop = outer;
    }
    gQuitRequested = false;
    return gQuitCode;
}

int QuitUserInterface(int returnCode)
{
    // This also works before any loop runs, because the flag and code wait for RunUserInterface.
    gQuitRequested = true;
    gQuitCode = returnCode;
    if (gMainLoop) gMainLoop->exit(returnCode);
    return 0;
}

bool UiQuitRequested() { return gQuitRequested; }

void ProcessEventsFor(int ms)
{
    if (!QCoreApplication::instance()) return;
    // Zero or less handles only the events already waiting. Otherwise a local loop serves timers
    // and input for ms milliseconds; for example, 50 gives about 50 ms of event handling.
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int PostDeferredCall(DeferredCallbackPtr callback, void* callbackData)
{
    if (!QCoreApplication::instance()) return UIE_NO_ENGINE;
    if (!callback) return UIE_BAD_ARGUMENT;
    // The call is queued on the application object, so it runs on a later pass of the event loop,
    // not inside this call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [callback, callbackData] { callback(callbackData); }, Qt::QueuedConnection);
    return 0;
}

// ---- events --------------------------------------------------------------------------------

void DeliverEvent(int panel, int control, int event)
{
    UiControl* c = nullptr;
    // Unknown panels or controls are ignored; the commit observer still hears commits of controls
    // without a callback.
    if (LookupCtrl(panel, control, c) < 0) return;
    if (c->callback) c->callback(panel, control, event, nullptr, 0, 0);
    if (event == EVENT_COMMIT && gCommitObserver) gCommitObserver();
}

int CommitCtrl(int panel, int control)
{
    UiControl* c = nullptr;
    if (const int rc = LookupCtrl(panel, control, c); rc < 0) return rc;
    DeliverEvent(panel, control, EVENT_COMMIT);
    return 0;
}

void SetCommitObserver(void (*observer)()) { gCommitObserver = observer; }

// ---- time, files and folders ---------------------------------------------------------------

int CVI_GetSystemTime(int* hours, int* minutes, int* seconds)
{
    // localtime_r fills a local struct instead of a shared buffer; null out-pointers are skipped.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (hours) *hours = local.tm_hour;
    if (minutes) *minutes = local.tm_min;
    if (seconds) *seconds = local.tm_sec;
    return 0;
}

std::filesystem::path ProgramDir()
{
    // Without an application, the /proc/self/exe link gives the executable's folder; the working
    // folder stands in when the link cannot be read.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path InstalledDataDir() { return (ProgramDir() / KESTA_DATA_FROM_PROGRAM).lexically_normal(); }

std::filesystem::path InstalledModuleDir() { return (ProgramDir() / KESTA_MODULES_FROM_PROGRAM).lexically_normal(); }

std::filesystem::path FindBesideProgramOr(const std::filesystem::path& name, const std::filesystem::path& installedDir)
{
    const std::filesystem::path beside = ProgramDir() / name;
    const std::filesystem::path installed = installedDir / name;
    std::error_code ec;
    // The copy beside the program wins. The installed path is returned only when it exists and
    // nothing sits beside the program; otherwise the beside path is returned even if it is
    // missing.
    if (std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec)) return beside;
    return installed;
}

int GetProjectDir(std::string& directory)
{
    directory = ProgramDir().string();
    return 0;
}

int GetDir(std::string& directory)
{
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) return UIE_FILE;
    directory = cwd.string();
    return 0;
}

int GetUserDataDir(std::string& directory)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty()) return UIE_FILE;
    directory = StdText(dir);
    return 0;
}

bool UiReadWholeFile(const std::filesystem::path& path, std::string& text, std::size_t maxBytes, std::string& why)
{
    // stdio, not a file stream: setting up the stream library's locale would cost every run
    // about half a megabyte of memory for nothing a whole-file read needs.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path.c_str(), why), std::fclose);
    if (!file) return false;
    text.clear();
    char buffer[4096];
    // The limit is checked before each chunk is appended. For example, with maxBytes 5000 and a
    // 6000-byte file, the second read brings 1904 bytes, 4096 plus 1904 passes 5000, and the read
    // fails, leaving text partly filled.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        if (text.size() + n > maxBytes) {
            why = "larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        text.append(buffer, n);
    }
    // fread returns zero at both end of file and error, so ferror tells the two apart.
    if (std::ferror(file.get()) == 0) return true;
    why = "cannot be read";
    return false;
}
