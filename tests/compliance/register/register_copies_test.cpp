// Two copies, or a copy and another program, on one register file: what each save finds at
// "state.json" is merged, and every record ends up there once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "compliance/operations/inbox/inbox.h"
#include "compliance/operations/operation_check.h"
#include "compliance/register/record_digest.h"
#include "compliance/register/register_beside.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/sample_registers.h"
#include "support/sessions.h"
#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/write_step_probe.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::display_path;
using testing::read_file;
using testing::saved_register;
using testing::write_file;

constexpr std::uint64_t now = 1785628800;

using testing::names_in;

// The names in `folder` that start with `prefix`.
std::vector<std::string> named(const fs::path& folder, std::string_view prefix)
{
    std::vector<std::string> found;
    for (const std::string& name : names_in(folder)) {
        if (name.starts_with(prefix)) found.push_back(name);
    }
    return found;
}

// How many times each operation (by system name) is in `state`.
std::map<std::string, int> counted(const AppState& state)
{
    std::map<std::string, int> counts;
    for (const EventRecord& event : state.events) ++counts[event.input.system];
    return counts;
}

// The session start-up makes over `data`, without the lock: two of them stand for two copies
// on a share where locks do not work.
Session started_on(const fs::path& data)
{
    const RegisterLoad load = load_register(data);
    Session session;
    session.data_dir = data;
    session.state = load.state;
    session.keep_register_aside = load.keep_file_aside;
    session.register_seen = load.seen;
    return session;
}

EventRecord operation(const std::string& system, std::uint64_t at)
{
    EventRecord event;
    event.occurredAt = at;
    event.sourceFile = "inserimento manuale";
    event.input.system = system;
    event.verdict = "CONSENTITO";
    return event;
}

// Records an operation in `session`'s register and saves it, as a handler does: the save's
// outcome, or its status news.
MaybeError record(Session& session, const std::string& system, std::uint64_t at = now)
{
    session.state.events.push_back(operation(system, at));
    return save_state(session);
}

std::string added_text(std::size_t n)
{
    return n == 1 ? "Aggiunta al registro 1 registrazione scritta da un'altra copia di Velmora EU o da un altro "
                    "programma."
                  : "Aggiunte al registro " + std::to_string(n) +
                        " registrazioni scritte da un'altra copia di Velmora EU o da un altro programma.";
}

class RegisterCopies : public ::testing::Test {
protected:
    RegisterCopies() { EXPECT_EQ(ensure_data_folders(data), std::nullopt); }

    testing::TempDir temp;
    fs::path data = temp / "data";
    fs::path file = register_path(data);
};

using testing::WriteStepProbe;

// Two copies started on one data folder, each recording operations by hand in turns: every
// record is in "state.json" once, each copy's window shows the other's too, and the status line
// of a save that took in the other's says so with the count.
TEST_F(RegisterCopies, TwoCopiesSavingInTurnsKeepEveryRecordOnce)
{
    for (const bool a_first : {true, false}) {
        SCOPED_TRACE(a_first ? "A saves first" : "B saves first");
        fs::remove_all(data);
        ASSERT_EQ(ensure_data_folders(data), std::nullopt);
        Session a = started_on(data);
        Session b = started_on(data);
        testing::FakeWindow window_a;
        testing::FakeWindow window_b;
        const auto check = [](testing::FakeWindow& window, Session& session, const std::string& system) {
            window.op_system_ = system;
            window.op_ai_interaction_ = true;
            check_operation(&window, session, now);
        };
        Session& first = a_first ? a : b;
        Session& second = a_first ? b : a;
        testing::FakeWindow& first_window = a_first ? window_a : window_b;
        testing::FakeWindow& second_window = a_first ? window_b : window_a;

        check(first_window, first, "primo-1");
        EXPECT_EQ(first_window.status_text_, "CONTROLLA PRIMA — operazione controllata e registrata.");
        check(second_window, second, "secondo-1");
        EXPECT_EQ(second_window.status_text_,
                  "CONTROLLA PRIMA — operazione controllata e registrata. " + added_text(1));
        EXPECT_EQ(second_window.event_count_, 2);
        EXPECT_EQ(saved_register(data), second.state);

        // On in turns, one and then two operations at a time between the other's saves.
        check(first_window, first, "primo-2");
        EXPECT_EQ(first_window.status_text_,
                  "CONTROLLA PRIMA — operazione controllata e registrata. " + added_text(1));
        check(first_window, first, "primo-3");
        EXPECT_EQ(first_window.status_text_, "CONTROLLA PRIMA — operazione controllata e registrata.");
        check(second_window, second, "secondo-2");
        EXPECT_EQ(second_window.status_text_,
                  "CONTROLLA PRIMA — operazione controllata e registrata. " + added_text(2));

        const std::map<std::string, int> every = {
            {"primo-1", 1}, {"primo-2", 1}, {"primo-3", 1}, {"secondo-1", 1}, {"secondo-2", 1}};
        EXPECT_EQ(counted(saved_register(data)), every);
        EXPECT_EQ(saved_register(data), second.state);
        EXPECT_EQ(named(data, "state.conflict-"), std::vector<std::string>{});
        EXPECT_EQ(named(data, "state."), std::vector<std::string>{"state.json"});
    }
}

// Two copies with the automatic check on, on one data folder, polling in turns while files
// arrive (some polls of both in one second): every operation is in "state.json" once, and each
// copy's register is what the file holds after its own save.
TEST_F(RegisterCopies, TwoCopiesFeedingOnTheInboxRecordEveryOperationOnce)
{
    Session a = started_on(data);
    Session b = started_on(data);
    a.state.settings.monitoring = true;
    b.state.settings.monitoring = true;
    testing::FakeWindow window_a;
    testing::FakeWindow window_b;
    std::map<std::string, int> sent;
    std::uint64_t second = now;
    int file = 0;
    const auto arrive = [&](int count) {
        for (int i = 0; i < count; ++i, ++file) {
            const std::string system = "operazione-" + std::to_string(file);
            write_file(data / "inbox" / (system + ".json"), R"({"system": ")" + system + "\"}");
            sent[system] = 1;
        }
    };
    for (int round = 0; round < 30; ++round) {
        arrive(1 + round % 3);
        poll_inbox(&window_a, a, second);
        ASSERT_TRUE(a.state.settings.monitoring) << window_a.status_text_;
        EXPECT_EQ(saved_register(data), a.state);
        arrive(1 + round % 2);
        if (round % 2 == 1) ++second;
        poll_inbox(&window_b, b, second);
        ASSERT_TRUE(b.state.settings.monitoring) << window_b.status_text_;
        EXPECT_EQ(saved_register(data), b.state);
        second += 3;
    }
    poll_inbox(&window_a, a, second);
    EXPECT_EQ(counted(saved_register(data)), sent);
    EXPECT_EQ(named(data, "state."), std::vector<std::string>{"state.json"});
}

// Another copy's save lands between this copy's look at "state.json" and its replace (the
// moment the probe stands for): it is merged, nothing of it is lost, and this save still
// reports its own record in the file.
TEST_F(RegisterCopies, ASaveThatLandsInTheMomentBeforeTheReplaceIsMerged)
{
    struct Case {
        const char* label;
        int between;  // saves of the other copy in that moment, one in each of the first rounds
        std::string their_news;  // at the other copy's next save
    };
    // Where the system exchanges the two files in one step (POSIX), this copy's file takes the
    // place before it is looked at, and the other copy's later saves take its record in already.
    const Case cases[] = {{"one save between", 1, added_text(1)},
                          {"a save between each of three rounds", 3, testing::posix_system ? "" : added_text(1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(data);
        ASSERT_EQ(ensure_data_folders(data), std::nullopt);
        Session mine = started_on(data);
        Session theirs = started_on(data);
        ASSERT_EQ(record(mine, "mio-0"), std::nullopt);
        ASSERT_EQ(record(theirs, "altro-0", now + 1), std::nullopt);
        int made = 0;
        MaybeError saved;
        {
            bool inside = false;
            const WriteStepProbe between([&](platform::WriteStep step) {
                if (step != platform::WriteStep::replace || inside || made == c.between) return std::error_code();
                inside = true;
                ++made;
                const MaybeError other = record(theirs, "altro-" + std::to_string(made), now + 1 + made);
                EXPECT_EQ(other, std::nullopt);
                inside = false;
                return std::error_code();
            });
            saved = record(mine, "mio-1", now + 10);
        }
        ASSERT_EQ(saved, std::nullopt) << *saved;
        EXPECT_EQ(made, c.between);
        std::map<std::string, int> every = {{"mio-0", 1}, {"mio-1", 1}, {"altro-0", 1}};
        for (int i = 1; i <= c.between; ++i) every["altro-" + std::to_string(i)] = 1;
        EXPECT_EQ(counted(saved_register(data)), every);
        EXPECT_EQ(saved_register(data), mine.state);
        EXPECT_EQ(saved_news(mine, ""), added_text(static_cast<std::size_t>(c.between) + 1));
        EXPECT_EQ(named(data, "state."), std::vector<std::string>{"state.json"});

        // The other copy's next save takes in this one's records, once.
        ASSERT_EQ(record(theirs, "altro-ultimo", now + 20), std::nullopt);
        every["altro-ultimo"] = 1;
        EXPECT_EQ(counted(saved_register(data)), every);
        EXPECT_EQ(saved_news(theirs, ""), c.their_news);
    }
}

// What a save does with the file it finds at "state.json", by what happened to it since this
// copy read or wrote it. A file whose records this copy holds already adds nothing and says
// nothing; another's records are merged; an unreadable one is set aside; the next save then
// replaces the file this one wrote, quietly.
TEST_F(RegisterCopies, WhatASaveFindsAtTheRegister)
{
    const AppState theirs = [] {
        AppState state = testing::register_with_project("dell'altro");
        state.events.push_back(operation("dell'altro", now - 5));
        return state;
    }();
    struct Case {
        const char* label;
        bool there_at_start;
        std::function<void(const fs::path& file)> meanwhile;
        std::vector<std::string> systems;  // in "state.json" after the save
        std::string news;
        // The system gives its files no number (some network and cloud drives give every file
        // 0): the content tells whether the file is the one this copy read.
        bool unnumbered = false;
    };
    const auto copy_to_a_new_file = [](const fs::path& file) {
        const std::string bytes = read_file(file);
        const auto modified = fs::last_write_time(file);
        fs::remove(file);
        write_file(file, bytes);
        fs::last_write_time(file, modified);
    };
    const Case cases[] = {
        {"unchanged", true, [](const fs::path&) {}, {"letto", "mio"}, ""},
        {"none there, none since", false, [](const fs::path&) {}, {"mio"}, ""},
        {"removed", true, [](const fs::path& file) { fs::remove(file); }, {"letto", "mio"}, ""},
        {"touched", true,
         [](const fs::path& file) { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3)); },
         {"letto", "mio"}, ""},
        {"the same bytes written again in place", true, [](const fs::path& file) { write_file(file, read_file(file)); },
         {"letto", "mio"}, ""},
        // A file system that numbers its files anew (FAT dropped from the cache), or a tool
        // that writes a copy and renames it over: the same bytes in another file.
        {"the same bytes in a file numbered anew", true, copy_to_a_new_file, {"letto", "mio"}, ""},
        {"made since", false, [&](const fs::path& file) { write_file(file, serialize_state(theirs)); },
         {"dell'altro", "mio"}, added_text(1)},
        {"replaced", true,
         [&](const fs::path& file) {
             write_file(file.parent_path() / "altro.json", serialize_state(theirs));
             fs::rename(file.parent_path() / "altro.json", file);
         },
         {"letto", "dell'altro", "mio"}, added_text(1)},
        {"written over in place", true, [&](const fs::path& file) { write_file(file, serialize_state(theirs)); },
         {"letto", "dell'altro", "mio"}, added_text(1)},
        {"touched, no numbers", true,
         [](const fs::path& file) { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3)); },
         {"letto", "mio"}, "", true},
        {"written over in place, no numbers", true,
         [&](const fs::path& file) { write_file(file, serialize_state(theirs)); }, {"letto", "dell'altro", "mio"},
         added_text(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(data);
        ASSERT_EQ(ensure_data_folders(data), std::nullopt);
        if (c.there_at_start) {
            AppState read = default_state();
            read.events.push_back(operation("letto", now - 10));
            ASSERT_EQ(save_state(data, read), std::nullopt);
        }
        Session session = started_on(data);
        if (c.unnumbered) {
            ASSERT_TRUE(session.register_seen.file);
            session.register_seen.file->number = 0;
            session.register_seen.file->number_high = 0;
            session.register_seen.content = bytes_digest(read_file(file));
        }
        c.meanwhile(file);

        ASSERT_EQ(record(session, "mio"), std::nullopt);
        std::vector<std::string> systems;
        for (const EventRecord& event : saved_register(data).events) systems.push_back(event.input.system);
        EXPECT_EQ(systems, c.systems);
        EXPECT_EQ(saved_register(data), session.state);
        EXPECT_EQ(saved_news(session, ""), c.news);
        EXPECT_EQ(named(data, "state."), std::vector<std::string>{"state.json"});

        // The file just written is the one the next save replaces.
        ASSERT_EQ(record(session, "mio, poi"), std::nullopt);
        EXPECT_EQ(saved_register(data), session.state);
        EXPECT_EQ(saved_news(session, ""), "");
    }
}

// Text that is no register, written at "state.json" while a copy runs: set aside (as an
// unreadable register at start-up is), said in the status line, and this copy's register
// written in its place.
TEST_F(RegisterCopies, AnUnreadableFileFoundAtTheRegisterIsSetAside)
{
    Session session = started_on(data);
    ASSERT_EQ(record(session, "primo"), std::nullopt);
    write_file(file, "non è un registro");
    ASSERT_EQ(record(session, "secondo"), std::nullopt);
    EXPECT_EQ(saved_register(data), session.state);
    const std::vector<std::string> aside = named(data, "state.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(data / aside[0]), "non è un registro");
    EXPECT_EQ(saved_news(session, "Salvato."),
              "Salvato. ATTENZIONE: un registro non leggibile scritto in " + display_path(file) +
                  " da un altro programma è messo da parte in " + display_path(data / aside[0]) + ".");
}

// A save that takes another copy's register out of "state.json" and then fails before its
// merge is in place: nothing of the other's is lost, the session's register is as it was (a
// caller takes back what it added), and the next save puts the merge in place.
TEST_F(RegisterCopies, ASaveThatFailsAfterTakingAnotherRegisterOutLosesNothing)
{
    if (!testing::posix_system) GTEST_SKIP() << "Windows moves the other's file aside only once its own is whole";
    Session mine = started_on(data);
    Session theirs = started_on(data);
    ASSERT_EQ(record(mine, "mio-0"), std::nullopt);
    ASSERT_EQ(record(theirs, "altro-0", now + 1), std::nullopt);
    const AppState before = mine.state;
    MaybeError failed;
    {
        int flushes = 0;
        // The first round's write goes through; the merge's flush fails.
        const WriteStepProbe second_flush_fails([&](platform::WriteStep step) {
            if (step == platform::WriteStep::flush && ++flushes == 2) return std::make_error_code(std::errc::io_error);
            return std::error_code();
        });
        failed = record(mine, "mio-1", now + 2);
    }
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("impossibile sincronizzare ")) << *failed;
    mine.state.events.pop_back();
    EXPECT_EQ(mine.state, before);
    // Every record is in a file still.
    std::map<std::string, int> seen;
    for (const std::string& name : named(data, "state.")) {
        auto state = read_state(read_file(data / name));
        if (state) {
            for (const auto& [system, count] : counted(state.value())) seen[system] += count;
        }
    }
    EXPECT_GE(seen["altro-0"], 1);
    EXPECT_GE(seen["mio-1"], 1);

    ASSERT_EQ(record(mine, "mio-2", now + 3), std::nullopt);
    EXPECT_EQ(counted(saved_register(data)), (std::map<std::string, int>{{"mio-0", 1}, {"altro-0", 1}, {"mio-2", 1}}));
    EXPECT_EQ(named(data, "state."), std::vector<std::string>{"state.json"});
}

// A register saved beside "state.json" by an earlier version (747f1d1 kept a copy's whole
// register there when another copy had written "state.json"): the next start merges what it
// holds that the register lacks, once, saves, and renames it out of the way. A start that
// stopped before the rename merges it again, adding nothing.
TEST_F(RegisterCopies, ARegisterSavedBesideIsMergedAtTheNextStartOnce)
{
    AppState base = testing::register_with_project("Chatbot");
    base.events = {operation("comune", now - 100)};
    AppState in_place = base;
    in_place.events.push_back(operation("qui-1", now - 50));
    in_place.events.push_back(operation("qui-2", now - 10));
    AppState beside = base;
    beside.events.push_back(operation("a parte-1", now - 40));
    beside.events.push_back(operation("a parte-2", now - 30));
    beside.settings.monitoring = true;
    write_file(file, serialize_state(in_place));
    const fs::path conflict = data / "state.conflict-1785628000.json";
    write_file(conflict, serialize_state(beside));

    Session session = started_on(data);
    const std::string news = take_in_registers_beside(session, now);
    const fs::path merged = data / "state.merged-1785628000.json";
    EXPECT_EQ(news, "Aggiunte al registro 2 registrazioni salvate a parte in " + display_path(conflict) + ", ora " +
                        display_path(merged) + ".");
    std::vector<std::string> systems;
    for (const EventRecord& event : saved_register(data).events) systems.push_back(event.input.system);
    EXPECT_EQ(systems, (std::vector<std::string>{"comune", "qui-1", "a parte-1", "a parte-2", "qui-2"}));
    EXPECT_EQ(saved_register(data), session.state);
    EXPECT_FALSE(session.state.settings.monitoring);
    EXPECT_EQ(named(data, "state."), (std::vector<std::string>{"state.json", "state.merged-1785628000.json"}));
    EXPECT_EQ(read_file(merged), serialize_state(beside));

    // Found again (a start stopped before its rename): nothing added, nothing said.
    fs::copy_file(merged, conflict);
    Session again = started_on(data);
    EXPECT_EQ(take_in_registers_beside(again, now), "");
    EXPECT_EQ(saved_register(data), session.state);
    EXPECT_EQ(named(data, "state."),
              (std::vector<std::string>{"state.json", "state.merged-1785628000-2.json", "state.merged-1785628000.json"}));
    // And nothing more at a later start.
    Session later = started_on(data);
    EXPECT_EQ(take_in_registers_beside(later, now), "");
    EXPECT_EQ(saved_register(data), session.state);
}

// Several files beside, one of them unreadable: the readable ones are merged and said with
// their count; the unreadable one stays as it is and is named.
TEST_F(RegisterCopies, SeveralRegistersBesideAndAnUnreadableOne)
{
    write_file(file, serialize_state(testing::register_with_project("Chatbot")));
    for (int i = 1; i <= 2; ++i) {
        AppState beside = testing::register_with_project("Chatbot");
        beside.events.push_back(operation("a parte-" + std::to_string(i), now - i));
        write_file(data / ("state.conflict-178562800" + std::to_string(i) + ".json"), serialize_state(beside));
    }
    const fs::path unreadable = data / "state.conflict-1785628009.json";
    write_file(unreadable, "{");
    Session session = started_on(data);
    EXPECT_EQ(take_in_registers_beside(session, now),
              "Aggiunte al registro 2 registrazioni salvate a parte in 2 file state.conflict-*.json, ora "
              "state.merged-*.json. ATTENZIONE: " +
                  display_path(unreadable) + " non è leggibile: EOF while parsing an object at line 1 column 1.");
    EXPECT_EQ(counted(saved_register(data)), (std::map<std::string, int>{{"a parte-1", 1}, {"a parte-2", 1}}));
    EXPECT_EQ(named(data, "state.conflict-"), std::vector<std::string>{"state.conflict-1785628009.json"});
    EXPECT_EQ(read_file(unreadable), "{");
}

// The temporary files of saves at start: one left by a copy stopped in the middle of a save
// (unchanged for minutes) is merged when it holds a whole register and removed either way; one
// that changed a moment ago may be another copy's save in progress and stays as it is.
TEST_F(RegisterCopies, TemporaryFilesLeftByAStoppedSaveAreTakenInWhenOld)
{
    write_file(file, serialize_state(testing::register_with_project("Chatbot")));
    const auto made = [&](const std::string& name, const std::string& text, std::chrono::seconds age) {
        write_file(data / name, text);
        fs::last_write_time(data / name, fs::file_time_type::clock::now() - age);
    };
    AppState whole = testing::register_with_project("Chatbot");
    whole.events.push_back(operation("interrotto", now - 400));
    AppState legacy = testing::register_with_project("Chatbot");
    legacy.events.push_back(operation("di prima", now - 500));
    AppState recent = testing::register_with_project("Chatbot");
    recent.events.push_back(operation("in corso", now));
    const std::string cut = serialize_state(whole).substr(0, 40);
    made("state.0123456789abcdef.tmp", serialize_state(whole), std::chrono::minutes(10));
    made("state.tmp", serialize_state(legacy), std::chrono::minutes(10));
    made("state.fedcba9876543210.tmp", cut, std::chrono::minutes(10));
    made("state.00000000000000aa.tmp", serialize_state(recent), std::chrono::seconds(5));

    Session session = started_on(data);
    EXPECT_EQ(take_in_registers_beside(session, now_unix_seconds()),
              "Aggiunte al registro 2 registrazioni di un salvataggio interrotto.");
    EXPECT_EQ(counted(saved_register(data)), (std::map<std::string, int>{{"di prima", 1}, {"interrotto", 1}}));
    EXPECT_EQ(named(data, "state."), (std::vector<std::string>{"state.00000000000000aa.tmp", "state.json"}));
}

#ifndef _WIN32
// Two processes, each with its own session on one data folder, save at the same instant, round
// after round: every record reported saved is in "state.json" once the round is over, and at
// the end every record of both is there exactly once, with no file left beside it.
TEST_F(RegisterCopies, TwoCopiesSavingAtTheSameInstantLoseNothing)
{
    constexpr int rounds = 300;
    constexpr int copies = 2;
    int go[copies][2];
    int done[copies][2];
    pid_t children[copies];
    for (int c = 0; c < copies; ++c) {
        ASSERT_EQ(::pipe(go[c]), 0);
        ASSERT_EQ(::pipe(done[c]), 0);
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // Only its own ends (the parent's of the earlier children are all it has of theirs):
            // a child that kept another's would keep it from ever ending.
            for (int other = 0; other <= c; ++other) {
                ::close(go[other][1]);
                ::close(done[other][0]);
            }
            Session session = started_on(data);
            for (int round = 0; round < rounds; ++round) {
                char byte = 0;
                if (::read(go[c][0], &byte, 1) != 1) ::_exit(2);
                const MaybeError error =
                    record(session, "copia-" + std::to_string(c) + "-" + std::to_string(round), now + round);
                byte = error ? 'E' : 'K';
                if (::write(done[c][1], &byte, 1) != 1) ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(go[c][0]);
        ::close(done[c][1]);
    }
    std::map<std::string, int> saved;
    int failures = 0;
    // Rounds until one finds a record missing; the children then end as their pipe closes.
    const auto play = [&] {
        for (int round = 0; round < rounds; ++round) {
            for (int c = 0; c < copies; ++c) ASSERT_EQ(::write(go[c][1], "g", 1), 1);
            for (int c = 0; c < copies; ++c) {
                char byte = 0;
                ASSERT_EQ(::read(done[c][0], &byte, 1), 1);
                if (byte == 'K') {
                    saved["copia-" + std::to_string(c) + "-" + std::to_string(round)] = 1;
                } else {
                    ++failures;
                }
            }
            // Every record told saved so far is in the file, once.
            const std::map<std::string, int> in_file = counted(saved_register(data));
            for (const auto& [system, count] : saved) {
                ASSERT_EQ(in_file.count(system) ? in_file.at(system) : 0, 1) << system << " after round " << round;
            }
        }
    };
    play();
    for (int c = 0; c < copies; ++c) {
        ::close(go[c][1]);
        ::close(done[c][0]);
        int status = 0;
        ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(rounds * copies));
    EXPECT_EQ(counted(saved_register(data)), saved);
    EXPECT_EQ(named(data, "state."), std::vector<std::string>{"state.json"});
}
#endif

}  // namespace
}  // namespace velmora
