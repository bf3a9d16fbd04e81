#pragma once

// What the tests that walk the real window through its states share: the steps of the real
// handlers that bring the guided check to a state, and a fixture that gives each case a
// data folder and a user of its own.

#include <QList>
#include <QSize>
#include <QTest>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "compliance/guided/guided_check.h"
#include "compliance/guided/question_catalogue.h"
#include "compliance/register/session.h"
#include "compliance/window/view_refresh.h"
#include "support/answer_sets.h"
#include "support/test_files.h"
#include "ui_support.h"

namespace velmora::uitest {

// Brings the window, with a Session, to a state of a test's table.
using Setup = std::function<void(app::QtWindow&, Session&)>;

// A state of a test's table: its name, the page shown, and what brings the window there
// (nothing: the window as it opens).
struct PageState {
    const char* name;
    int page;
    Setup setup = [](app::QtWindow&, Session&) {};
};

inline void choose_use_and_role(app::QtWindow& w)
{
    w.set_intended_use("Selezione o gestione del personale");
    w.set_selected_role("Rappresentante autorizzato");
}

inline void answer(Session& s, const Answers& answers) { s.current_answers = {answers.begin(), answers.end()}; }

// A saved check of a high-risk system: the report panel.
inline void saved_check(app::QtWindow& w, Session& s)
{
    choose_use_and_role(w);
    start_guided_check(&w);
    answer(s, testing::answers_with(
                  {"eu_market", "is_ai", "control_literacy", "high_employment", "profiles_people", "control_human"}));
    compute_and_save(&w, s);
}

// A check whose answers contradict each other: it is not saved.
inline void contradicted_check(app::QtWindow& w, Session& s)
{
    choose_use_and_role(w);
    start_guided_check(&w);
    answer(s, testing::answers_with({"eu_market", "is_ai", "non_consensual_intimate_content"}));
    compute_and_save(&w, s);
}

// The check started and at the question with this index, every question answered YES or none.
inline void started_at(app::QtWindow& w, Session& s, std::size_t index, bool answered)
{
    choose_use_and_role(w);
    start_guided_check(&w);
    if (answered) answer(s, testing::all_yes());
    s.current_question = index;
    show_current_question(w, s);
}

// The rows of a data function: one for each state of the table, named by it, in the column
// "state" (its index).
template <class State>
void add_state_rows(const std::vector<State>& states)
{
    QTest::addColumn<int>("state");
    for (int i = 0; i < int(states.size()); ++i) QTest::newRow(states[std::size_t(i)].name) << i;
}

// One row for each size and state, named "WxH state", in the columns "size" and "state".
template <class State>
void add_size_and_state_rows(const QList<QSize>& sizes, const std::vector<State>& states)
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("state");
    for (QSize size : sizes)
        for (int i = 0; i < int(states.size()); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(
                QString::fromLatin1(states[std::size_t(i)].name))))
                << size << i;
}

// The real window in folders made anew for each case.
class WindowStates {
protected:
    std::shared_ptr<app::QtWindow> window;
    std::unique_ptr<testing::TempDir> temp;
    std::unique_ptr<testing::ScopedEnv> env;

    QQuickWindow* win() const { return quick(*window); }

    // A fresh data folder and a user's folder of this name; no programs on the PATH.
    void make_folders(const char* user_folder)
    {
        temp = std::make_unique<testing::TempDir>();
        env = std::make_unique<testing::ScopedEnv>();
        env->set("APPDATA", (*temp / "data").string());
        env->set("USERPROFILE", (*temp / user_folder).string());
        env->set("PATH", (*temp / "bin").string());
    }

    void remove_folders()
    {
        window.reset();
        env.reset();
        temp.reset();
    }

    void settle()
    {
        QTest::qWait(0);
        QQuickTest::qWaitForPolish(win());
        QTest::qWait(0);
        QQuickTest::qWaitForPolish(win());
    }

    // The window at this size, brought to the state (a setup and a page) by the real
    // handlers, on its page.
    template <class State>
    void open_in(QSize size, const State& s)
    {
        window = open_window(size.width(), size.height());
        Session session;
        session.data_dir = *temp / "data";
        refresh_view(*window, session);
        s.setup(*window, session);
        window->set_current_page(s.page);
        settle();
    }
};

}  // namespace velmora::uitest
