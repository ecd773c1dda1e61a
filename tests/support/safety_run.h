// One run of the real program against kesta-sim on COM1, driven by an operator script, with
// what it leaves behind: the dumps, the simulator's requests, the backups.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/records.h"
#include "tests/model/file_builders.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

using Lines = std::vector<std::string>;

inline std::uint16_t Kmh(int kmh) { return static_cast<std::uint16_t>(kmh * kSpeedUnitsPerKmh); }

// One run of the program with a simulator on COM1; backups go to DIR/data.
struct SafetyRun {
    std::filesystem::path dir;
    SimProcess sim;
    ProgramRun run;

    explicit SafetyRun(const std::string& name) : dir(FreshDir(name)) {}
    ~SafetyRun() { std::filesystem::remove_all(dir); }

    bool Start(const QStringList& simOptions = {})
    {
        if (!sim.Start(simOptions)) return false;
        setenv("KESTA_COM1", sim.link.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        return true;
    }
    void Run(const std::string& script)
    {
        std::ofstream(dir / "run.txt") << "set MAIN_COM_PORT 1\n" << script;
        run = RunProgram(BuildDir() + "/KestaService", {"--script", (dir / "run.txt").string()}, dir);
    }
    QJsonObject Dump(const std::string& name) const
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(dir / name))).object();
    }
    // The message log of a dump, newest first, without time stamps.
    Lines Log(const std::string& dumpName) const
    {
        Lines lines;
        for (const QJsonValue& v :
             Dump(dumpName)["controls"].toObject()["MAIN_MESSAGE_LOG"].toObject()["lines"].toArray())
            lines.push_back(v.toString().toStdString().substr(9));
        return lines;
    }
    // The images of the configuration writes the simulator received, in order.
    std::vector<files::Bytes> Writes() const
    {
        std::vector<files::Bytes> writes;
        for (const std::string& line : sim.Requests()) {
            if (!line.starts_with("62 ") && !line.starts_with("51 ")) continue;
            files::Bytes frame;
            std::istringstream in(line);
            for (unsigned b = 0; in >> std::hex >> b;) frame.push_back(static_cast<std::uint8_t>(b));
            writes.emplace_back(frame.begin() + 1, frame.end() - 3);
        }
        return writes;
    }
    std::vector<std::filesystem::path> Backups() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir / "data" / "KestaService" / "backups", ec))
            found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};

inline std::uint16_t Word(const files::Bytes& image, std::size_t at)
{
    return static_cast<std::uint16_t>((image[at] << 8) | image[at + 1]);
}

inline bool Contains(const Lines& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}
