// Runs kesta-sim for a test: on its own pseudo-terminal, reachable through a link in a
// private temporary folder, with its request log beside it. Stopped when it goes out of scope.
#pragma once

#include <signal.h>

#include <cstdio>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#ifndef KESTA_SIM_PATH
#error "KESTA_SIM_PATH must name the kesta-sim executable"
#endif

struct SimProcess {
    QTemporaryDir dir;
    QProcess process;
    std::string link;
    std::string requestLog;
    std::string device;

    SimProcess() : link(dir.filePath("tty").toStdString()), requestLog(dir.filePath("requests.log").toStdString()) {}
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with extra options; true once it has printed its device.
    bool Start(const QStringList& options = {})
    {
        QStringList args = {"--link", QString::fromStdString(link), "--log", QString::fromStdString(requestLog)};
        args += options;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(KESTA_SIM_PATH), args);
        if (!process.waitForStarted(5000)) return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(5000)) return false;
        device = process.readLine().trimmed().toStdString();
        return !device.empty();
    }
    void Signal(int signal) const
    {
        if (process.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process.processId()), signal);
    }
    // Ends the simulator at once, as when the adapter is pulled out.
    // As an adapter pulled out: the simulator ends at once, and its device name goes with it.
    // A name left behind would point at whichever pseudo-terminal next takes its number (another
    // test's simulator, say), and the program watching for the device would take that one back.
    void Kill()
    {
        Signal(SIGKILL);
        process.waitForFinished(5000);
        std::remove(link.c_str());
    }
    void Stop()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(5000)) Kill();
    }
    // Every request the simulator has received so far, one hex line each ("05 04 0A").
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::ifstream in(requestLog);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};
