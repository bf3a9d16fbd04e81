// The application as a whole process: started offscreen with its own data folder, ended
// through "Esci" (the probe build), or refused before any window exists.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "app/startup.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "support/fake_programs.h"
#include "support/sample_registers.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::full_register;
using testing::write_file;

struct Outcome {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    std::string err;
};

Outcome run_process(const char* program, const fs::path& appdata, const QString& platform)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), QString::fromStdString(appdata.string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(program), {});
    Outcome outcome;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        outcome.err = "non terminato";
        return outcome;
    }
    outcome.status = process.exitStatus();
    outcome.code = process.exitCode();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

class Executable : public ::testing::Test {
protected:
    // The real program started while this process holds the data folder: it ends by itself
    // with the start-up message that the folder is open already, leaving the register as
    // `bytes`.
    void expect_refused_leaving(const std::string& bytes)
    {
        const Outcome outcome = run_process(VELMORA_EXECUTABLE, appdata.path(), QStringLiteral("offscreen"));
        EXPECT_EQ(outcome.status, QProcess::NormalExit);
        EXPECT_NE(outcome.code, 0);
        EXPECT_NE(outcome.err.find("errore durante l'avvio di Velmora EU: Velmora EU è già aperto con la cartella dati "),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(read_file(file), bytes);
    }

    TempDir appdata;
    fs::path data = appdata / "eu.quintavo.velmora" / "velmora-eu";
    fs::path file = data / "state.json";
};

TEST_F(Executable, FullRegisterComesUpAndEsciEndsItLeavingTheRegisterAsItWas)
{
    write_file(file, serialize_state(full_register(52)));
    const std::string bytes = read_file(file);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const Outcome outcome = run_process(VELMORA_PROBE, appdata.path(), QStringLiteral("offscreen"));
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.code, 0) << outcome.err;

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
    EXPECT_EQ(read_file(file), bytes);
    EXPECT_FALSE(fs::exists(data / "state.tmp"));
}

TEST_F(Executable, MissingPlatformPrintsTheStartUpMessage)
{
    const Outcome outcome = run_process(VELMORA_EXECUTABLE, appdata.path(), QStringLiteral("piattaforma-assente"));
    EXPECT_EQ(outcome.status, QProcess::NormalExit);  // ended by itself, no core dump
    EXPECT_NE(outcome.code, 0);
    const std::string head = "errore durante l'avvio di Velmora EU: ";
    const auto at = outcome.err.find(head);
    ASSERT_NE(at, std::string::npos) << outcome.err;
    // The platform's own description follows the message.
    EXPECT_NE(outcome.err.find("platform plugin", at + head.size()), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Executable, SecondCopyOnTheSameDataFolderSaysSoAndEnds)
{
    AppState state = full_register();
    state.events.resize(3);
    write_file(file, serialize_state(state));
    const std::string bytes = read_file(file);

    // This test process holds the data folder as a running copy would.
    auto first = app::start_session(data);
    ASSERT_TRUE(first.has_value());

    expect_refused_leaving(bytes);
}

// The data folder changed under a running copy: renamed aside with a copy put back in its
// place, or made only after the copy started without it. The real program is refused all the
// same and leaves the register as it is.
struct ChangedFolder {
    const char* name;
    std::function<void(const fs::path& data)> before_first;
    std::function<void(const fs::path& data)> after_first;
};

class SecondCopyAfterAChange : public Executable, public ::testing::WithParamInterface<ChangedFolder> {};

TEST_P(SecondCopyAfterAChange, IsRefused)
{
    GetParam().before_first(data);
    auto first = app::start_session(data);
    ASSERT_TRUE(first.has_value()) << first.error();
    GetParam().after_first(data);
    write_file(file, serialize_state(full_register(3)));
    const std::string bytes = read_file(file);

    expect_refused_leaving(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SecondCopyAfterAChange,
    ::testing::Values(
        ChangedFolder{"renamed_aside_and_put_back", [](const fs::path&) {},
                      [](const fs::path& data) {
                          ASSERT_FALSE(testing::set_aside_and_copy_back(data, data.parent_path() / "velmora-eu.copia"));
                      }},
        ChangedFolder{"made_after_the_first_start",
                      [](const fs::path& data) { write_file(data.parent_path(), "not a folder yet"); },
                      [](const fs::path& data) {
                          fs::remove(data.parent_path());
                          fs::create_directories(data);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// A request to end from outside ends the run as "Esci" does: a change whose save failed is
// saved at exit, and the process ends normally.
class StopSignal : public Executable, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(StopSignal, EndsTheRunLikeEsciWithTheSaveAtExit)
{
    write_file(appdata / "salvataggi-rifiutati", "");  // every save fails until it is gone
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), QString::fromStdString(appdata.path().string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(VELMORA_SIGNAL_PROBE), {});
    std::string out;
    // "pronto", then the status line of the check.
    while (std::count(out.begin(), out.end(), '\n') < 2) {
        ASSERT_TRUE(process.waitForReadyRead(120000)) << out << process.readAllStandardError().toStdString();
        out += process.readAllStandardOutput().toStdString();
    }
    EXPECT_NE(out.find("ERRORE: impossibile sincronizzare "), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(file));

    fs::remove(appdata / "salvataggi-rifiutati");
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), GetParam().first), 0);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    auto saved = read_state(read_file(file));
    ASSERT_TRUE(saved.has_value()) << (saved ? "" : saved.error());
    ASSERT_EQ(saved.value().events.size(), 1u);
    EXPECT_EQ(saved.value().events.front().input.system, "Assistente clienti");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                           std::pair{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.second); });

// Without a display to show it on, the refusal is its line on standard error alone, and
// the copy ends by itself: offscreen nobody could answer a window, so none waits.
TEST_F(Executable, SecondCopyWithoutADisplayWritesOnlyItsLine)
{
    auto first = app::start_session(data);
    ASSERT_TRUE(first.has_value());
    for (const char* platform : {"offscreen", "piattaforma-assente"}) {
        SCOPED_TRACE(platform);
        const Outcome outcome = run_process(VELMORA_EXECUTABLE, appdata.path(), QString::fromLatin1(platform));
        EXPECT_EQ(outcome.status, QProcess::NormalExit);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_TRUE(outcome.err.starts_with("errore durante l'avvio di Velmora EU: ")) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

}  // namespace
}  // namespace velmora
