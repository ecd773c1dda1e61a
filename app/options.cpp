/*
 * Checks the command line before the toolkit starts. A QCommandLineParser is given the program's
 * own options and every Qt option by name, so Qt's flags pass as known instead of failing as
 * unknown. The result decides between printing help or version on stdout with status 0, printing a
 * usage error on stderr with status 2, or returning nothing so that start-up goes on. The help
 * text is laid out so that help2man can build a manual page from it.
 */
#include "app/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <iterator>

namespace {

// funAbout.cpp takes its version from the same KESTA_VERSION macro, so --version and the About box
// print the same text.
constexpr const char* kVersion = KESTA_VERSION;  // the project version of the build

// Printed before the help text and inside every usage error; its closing newline starts the next
// text on its own line.
constexpr const char* kUsage = "Usage: KestaService [--script FILE] [QT-OPTION...]\n";

// What help2man turns into the manual page: the usage, a one-line description, then
// paragraphs whose first line ends with a colon become the page's sections.
// clang-format off
constexpr const char* kHelp =
    "Configure and diagnose Varno, Kesta, Ludra and Pomex cruise-control and speed-limiter\n"
    "controllers over an RS-232 serial line: read a controller's configuration, edit it,\n"
    "write it back, verify it by CRC, and watch live test data.\n"
    "\n"
    "Options:\n"
    "  --script FILE     run the operator script FILE once the program is up, then leave\n"
    "                    as the Exit button does (see the README, \"Operator scripts\")\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Qt's own options are taken as well, for example -platform offscreen, -style NAME,\n"
    "-reverse, -qwindowgeometry WxH+X+Y.\n"
    "\n"
    "Exit status:\n"
    "  0                 the program was left normally (and every script line succeeded)\n"
    "  2                 the command line was not understood\n"
    "  3                 a line of the operator script failed\n"
    "  255               start-up failed: no display, or the panel resource is missing\n"
    "                    or damaged (stderr says which)\n"
    "\n"
    "Environment:\n"
    "  KESTA_COM<n>      the serial device that port n of the COM port field opens;\n"
    "                    without it port n is /dev/ttyS<n-1>. A USB adapter on COM1:\n"
    "                    KESTA_COM1=/dev/ttyUSB0 KestaService\n"
    "  QT_QPA_PLATFORM   offscreen runs without a display (useful with --script)\n"
    "  XDG_CONFIG_HOME   the folder of the program's settings (default ~/.config)\n"
    "  XDG_DATA_HOME     the folder of the backups (default ~/.local/share)\n"
    "\n"
    "Files:\n"
    "  default.svt       the default settings, in the current folder: read at start-up,\n"
    "                    written by \"Save as default\"\n"
    "  settings          $XDG_CONFIG_HOME/KestaService/KestaService.conf (by default\n"
    "                    ~/.config/KestaService/KestaService.conf): the program's own\n"
    "                    settings (port assignments, the file dialogs' recent files)\n"
    "  backups           $XDG_DATA_HOME/KestaService/backups/ (by default\n"
    "                    ~/.local/share/KestaService/backups/): a settings file (.svt) of\n"
    "                    every configuration read from a controller\n"
    "  panel resource    KestaService.uir beside the program when there is one there,\n"
    "                    otherwise in ../share/kestaservice/ from the program's folder\n"
    "                    (/usr/share/kestaservice/ when installed as a package)\n"
    "  operator's guide  docs/guide.md beside the program, otherwise guide.md in\n"
    "                    ../share/doc/kestaservice/ from the program's folder; F1 on the\n"
    "                    main panel shows it\n"
    "\n"
    "The user needs read and write access to the serial device (on Debian: membership of\n"
    "the group dialout).\n";
// clang-format on

// Qt's own options (QGuiApplication, QApplication and the X11 platform), which Qt takes
// out of the command line when the application starts. With a value or without.
// clang-format off
constexpr const char* kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "style", "stylesheet",
    "display", "geometry", "title", "icon", "name", "visual",  // X11
};
// clang-format on
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "testability", "nograb", "dograb"};

// The error follows the usual shape for command-line tools: the reason, the usage line, then a
// pointer to --help. toLocal8Bit gives the message in the terminal's encoding, and the temporary
// byte array lives until fprintf returns.
void printUsageError(const QString& why)
{
    std::fprintf(stderr, "KestaService: %s\n%sTry 'KestaService --help' for more information.\n",
                 why.toLocal8Bit().constData(), kUsage);
}

}  // namespace

std::optional<int> KestaService_CheckOptions(const std::vector<std::string>& args)
{
    QCommandLineParser parser;
    // Qt's options come with one dash (-style), ours with two; both forms mean the same.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // One option with two names, so -h and --help set the same flag.
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    // Declared only so that --script FILE is accepted with its value; the value is not read here.
    parser.addOption(QCommandLineOption(QStringLiteral("script"), QString(), QStringLiteral("FILE")));
    // Each Qt option is declared with a value where it takes one. Without this, -style NAME would
    // fail as unknown, and NAME would be left over as a positional argument.
    for (const char* name : kQtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
    for (const char* name : kQtFlagOptions) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    QStringList list;
    // Each argument is decoded from the local 8-bit encoding with its explicit size, so it is
    // taken whole.
    for (const std::string& a : args) list << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
    // parse treats the first entry as the program's name and skips it, so an empty vector still
    // gets one.
    if (list.isEmpty()) list << QStringLiteral("KestaService");

    // Fails on an unknown option or a value-taking option with nothing after it, e.g. a bare
    // -style; errorText says which.
    if (!parser.parse(list)) {
        printUsageError(parser.errorText());
        return kUsageExitStatus;
    }
    // Help is tested first, so it wins when both --help and --version are given. Neither needs a
    // display, since the toolkit has not started.
    if (parser.isSet(help)) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("KestaService %s\n", kVersion);
        return 0;
    }
    // No option takes a positional argument, so the first stray word is reported: 'KestaService
    // foo' prints unexpected argument 'foo' and gives status 2.
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        printUsageError(QStringLiteral("unexpected argument '%1'").arg(extra.first()));
        return kUsageExitStatus;
    }
    // KestaService_Main goes on to start the toolkit only when it gets this empty result.
    return std::nullopt;
}
