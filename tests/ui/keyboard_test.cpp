// The window with the keys alone: a page's view moves with Page Up/Down, Space, Home/End and
// the arrows, whether no control or a side-column button has the focus, while a focused
// control keeps the keys it uses itself; the report is read with a caret that the view
// follows; a drop-down's list opens on the entry shown, wherever the pointer rests.

#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "compliance/operations/inbox/inbox.h"
#include "support/sample_registers.h"
#include "window_states.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

// Pages that run past the window at its smallest size.
const std::vector<PageState>& long_pages()
{
    static const std::vector<PageState> table = {
        {"home", 0},
        {"guided intro", 1},
        {"operation", 2},
        {"automatic", 3},
        {"regulations", 5},
        {"guide", 6},
    };
    return table;
}

const char* const side_entries[] = {"Home",     "Controllo guidato", "Controlla operazione",
                                    "Controllo automatico", "Registro", "Normativa",
                                    "Guida",    "Feedback",          "Versione Aziende"};

// Where a key takes the view, from where it was.
enum class Move { page_down, step_down, foot, page_up, step_up, top, none };

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool from_foot;
    Move move;
};

const KeyCase page_keys[] = {
    {"Page Down", Qt::Key_PageDown, Qt::NoModifier, false, Move::page_down},
    {"Space", Qt::Key_Space, Qt::NoModifier, false, Move::page_down},
    {"Down", Qt::Key_Down, Qt::NoModifier, false, Move::step_down},
    {"End", Qt::Key_End, Qt::NoModifier, false, Move::foot},
    {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, false, Move::foot},
    {"Page Up", Qt::Key_PageUp, Qt::NoModifier, true, Move::page_up},
    {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, true, Move::page_up},
    {"Up", Qt::Key_Up, Qt::NoModifier, true, Move::step_up},
    {"Home", Qt::Key_Home, Qt::NoModifier, true, Move::top},
    {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, true, Move::top},
};

// Whether the view went from `before` to `after` as the move says, in a view `view` high that
// scrolls from 0 to `foot`. A page's worth keeps some of the last view in sight; a step is a
// small part of a view.
bool moved_as(Move move, double before, double after, double view, double foot)
{
    const double down = after - before;
    switch (move) {
    case Move::page_down:
        return (down > view / 2 || after == foot) && down > 0 && down < view;
    case Move::page_up:
        return (-down > view / 2 || after == 0) && -down > 0 && -down < view;
    case Move::step_down:
        return down > 0 && down < view / 4;
    case Move::step_up:
        return -down > 0 && -down < view / 4;
    case Move::foot:
        return after == foot;
    case Move::top:
        return after == 0;
    case Move::none:
        return after == before;
    }
    return false;
}

QString describe_move(double before, double after) { return QStringLiteral("%1 -> %2").arg(before).arg(after); }

// Lists longer than their boxes: the operations at their cap of 100 lines, 30 guided checks,
// 14 refused files (10 shown).
std::vector<std::string> refused_files(int count, int first = 0)
{
    std::vector<std::string> rejected;
    for (int i = first + count - 1; i >= first; --i)
        rejected.push_back("operazione-" + std::to_string(i) + ".json — il campo system è obbligatorio");
    return rejected;
}

void long_lists(QtWindow& w, velmora::Session& s)
{
    s.state = velmora::testing::full_register(30);
    s.rejected_summary = velmora::format_rejected_files(refused_files(14));
    velmora::refresh_view(w, s);
}

}  // namespace

class KeyboardTest : public QObject, WindowStates {
    Q_OBJECT

    QQuickItem* page(int number) const { return page_in_slot(win()->contentItem(), number); }
    static QQuickItem* flickable_of(QQuickItem* view) { return view->property("contentItem").value<QQuickItem*>(); }
    static double y_of(QQuickItem* flick) { return flick->property("contentY").toDouble(); }
    static double foot_of(QQuickItem* flick)
    {
        return std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    }
    void set_y(QQuickItem* flick, double y)
    {
        flick->setProperty("contentY", y);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(win(), k, m);
        settle();
    }

private slots:
    void initTestCase()
    {
        Warnings::install();
        enable_hover();
    }
    void init() { make_folders("Utente"); }
    void cleanup()
    {
        remove_folders();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    void page_view_follows_the_keys_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("side_button");
        for (int i = 0; i < int(long_pages().size()); ++i) {
            const char* name = long_pages()[std::size_t(i)].name;
            QTest::newRow(qPrintable(QStringLiteral("%1, nothing focused").arg(name))) << i << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, side button focused").arg(name))) << i << true;
        }
    }

    // Each key of the table from the top or the foot of the page: the view moves as the key
    // says, whether the keys reach the window with no control focused or pass a button that
    // does not use them.
    void page_view_follows_the_keys()
    {
        QFETCH(int, state);
        QFETCH(bool, side_button);
        const PageState& c = long_pages()[std::size_t(state)];
        open_in(QSize(900, 650), c);
        QQuickItem* flick = flickable_of(page(c.page));
        const double foot = foot_of(flick);
        QVERIFY2(foot > 40, "the page fits the window: nothing to scroll");
        QStringList calls;
        record_every_callback(*window, calls);
        if (side_button) {
            QQuickItem* entry = find_button(win()->contentItem(), QString::fromUtf8(side_entries[c.page]));
            click(win(), entry);
            settle();
            QVERIFY(entry->hasActiveFocus());
            calls.clear();
        } else {
            // A page opened after the start one takes the focus, before its first control, if
            // it has one; here no control has it, as when the focused control has gone.
            QQuickItem* p = page(c.page);
            if (c.page != 0 && p->isAncestorOf(p->nextItemInFocusChain(true)))
                QTRY_VERIFY(p == win()->activeFocusItem() || p->isAncestorOf(win()->activeFocusItem()));
            QQuickItem* scope = find_named(win()->contentItem(), QStringLiteral("keys_scope"));
            for (QQuickItem* f = win()->activeFocusItem(); f && f != scope; f = f->parentItem()) f->setFocus(false);
            scope->forceActiveFocus();
            settle();
        }
        QQuickItem* focused_before = win()->activeFocusItem();

        QStringList faults;
        QStringList pressed;
        for (const KeyCase& k : page_keys) {
            // Space presses a focused button, as ever.
            const bool button_key = side_button && k.key == Qt::Key_Space;
            const double before = k.from_foot ? foot : 0;
            set_y(flick, before);
            key(k.key, k.modifiers);
            const double after = y_of(flick);
            if (!moved_as(button_key ? Move::none : k.move, before, after, flick->height(), foot))
                faults << QStringLiteral("%1: %2").arg(QString::fromLatin1(k.name), describe_move(before, after));
            if (button_key) pressed << QStringLiteral("navigate(%1)").arg(c.page);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(calls, pressed);
        // The keys moved the view, never the focus.
        QCOMPARE(win()->activeFocusItem(), focused_before);
    }

    void focused_control_keeps_its_keys_data()
    {
        QTest::addColumn<int>("page_number");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<int>>("kept_keys");
        const QList<int> arrows = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
        QTest::newRow("text field") << 2 << "system_name"
                                    << (arrows + QList<int>{Qt::Key_Home, Qt::Key_End, Qt::Key_Space});
        QTest::newRow("drop-down") << 1 << "use_selector_slot" << QList<int>{Qt::Key_Down, Qt::Key_Up};
        QTest::newRow("button") << 0 << "Apri checker ufficiale UE" << QList<int>{Qt::Key_Space};
    }

    // A key the focused control uses does what it does there and leaves the page where it
    // is; Page Down, which none of them uses, still moves the page.
    void focused_control_keeps_its_keys()
    {
        QFETCH(int, page_number);
        QFETCH(QString, control);
        QFETCH(QList<int>, kept_keys);
        open_in(QSize(900, 650), PageState{"", page_number});
        QStringList calls;
        record_every_callback(*window, calls);
        QQuickItem* p = page(page_number);
        QQuickItem* item = find_named(p, control);
        if (item && item->inherits("QQuickLoader")) item = item->property("item").value<QQuickItem*>();
        if (!item) item = find_button(p, control);
        QVERIFY(item);
        item->forceActiveFocus(Qt::TabFocusReason);
        settle();
        QQuickItem* flick = flickable_of(p);
        const double foot = foot_of(flick);
        QVERIFY(foot > 40);
        // The control in view, with room to scroll either way.
        const double middle = std::clamp(item->mapToItem(flick->property("contentItem").value<QQuickItem*>(),
                                                         QPointF(0, 0)).y() - 100,
                                         1.0, foot - 1);

        QStringList faults;
        for (int k : kept_keys) {
            set_y(flick, middle);
            key(Qt::Key(k));
            if (y_of(flick) != middle)
                faults << QStringLiteral("key %1 moved the page: %2").arg(k).arg(describe_move(middle, y_of(flick)));
            if (!item->hasActiveFocus()) faults << QStringLiteral("key %1 moved the focus").arg(k);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // What the control did with its keys.
        if (control == "system_name") QCOMPARE(window->op_system(), std::string(" "));
        if (control == "use_selector_slot") {
            QCOMPARE(item->property("currentIndex").toInt(), 0);
            QCOMPARE(window->intended_use(), std::string());
            QCOMPARE(calls, QStringList());
        }
        if (control.startsWith("Apri")) QCOMPARE(calls, QStringList{"open_checker"});

        set_y(flick, 0);
        key(Qt::Key_PageDown);
        QVERIFY(y_of(flick) > 0);
    }

    // The report read with the keys: the caret shows while the report has the focus, each key
    // moves it where a reader expects, Shift selects, and the report's view keeps the caret
    // line in sight without moving the page around it.
    void report_is_read_with_a_caret()
    {
        open_in(QSize(1366, 768), PageState{"report", 1, saved_check});
        QQuickItem* area = find_named(page(1), "report_area");
        QQuickItem* view = find_named(page(1), "report_view");
        QVERIFY(area && view);
        QQuickItem* flick = flickable_of(view);
        QQuickItem* page_flick = flickable_of(page(1));
        area->forceActiveFocus(Qt::TabFocusReason);
        settle();
        QVERIFY(area->property("cursorVisible").toBool());
        // The caret is drawn where the text item puts it.
        auto drawn_caret = [&]() -> QQuickItem* {
            const QRectF r = area->property("cursorRectangle").toRectF();
            for (QQuickItem* child : area->childItems())
                if (child->isVisible() && child->width() > 0 && child->height() >= r.height() - 0.5 &&
                    std::abs(child->x() - r.x()) < 2 && std::abs(child->y() - r.y()) < 0.5)
                    return child;
            return nullptr;
        };
        QVERIFY(drawn_caret());
        const int length = area->property("length").toInt();
        QVERIFY(length > 0);
        QVERIFY2(foot_of(flick) > 0, "the report fits its view: nothing to scroll");
        const double page_y = y_of(page_flick);

        auto position = [&] { return area->property("cursorPosition").toInt(); };
        auto caret = [&] { return area->property("cursorRectangle").toRectF(); };
        // The caret's line whole inside the view.
        auto caret_in_view = [&] {
            const QRectF r = caret();
            const double top = area->mapToItem(flick->property("contentItem").value<QQuickItem*>(), r.topLeft()).y();
            return top >= y_of(flick) - 0.5 && top + r.height() <= y_of(flick) + flick->height() + 0.5;
        };
        const double line = caret().height();
        QVERIFY(line > 0);

        struct Step {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::function<bool(int before_pos, QRectF before, int after_pos, QRectF after)> holds;
        };
        const double view_h = flick->height();
        const std::vector<Step> steps = {
            {"End", Qt::Key_End, Qt::NoModifier,
             [&](int bp, QRectF b, int ap, QRectF a) { return ap > bp && a.y() == b.y() && a.x() > b.x(); }},
            {"Home", Qt::Key_Home, Qt::NoModifier,
             [&](int bp, QRectF b, int ap, QRectF a) { return ap < bp && a.y() == b.y() && a.x() < b.x(); }},
            {"Down", Qt::Key_Down, Qt::NoModifier,
             [&](int, QRectF b, int, QRectF a) { return std::abs(a.y() - b.y() - line) < 1; }},
            {"Page Down", Qt::Key_PageDown, Qt::NoModifier,
             [&](int, QRectF b, int, QRectF a) { return a.y() - b.y() > view_h / 2 && a.y() - b.y() < view_h; }},
            {"Page Down again", Qt::Key_PageDown, Qt::NoModifier,
             [&](int, QRectF b, int, QRectF a) { return a.y() - b.y() > view_h / 2 && a.y() - b.y() < view_h; }},
            {"Page Up", Qt::Key_PageUp, Qt::NoModifier,
             [&](int, QRectF b, int, QRectF a) { return b.y() - a.y() > view_h / 2 && b.y() - a.y() < view_h; }},
            {"Up", Qt::Key_Up, Qt::NoModifier,
             [&](int, QRectF b, int, QRectF a) { return std::abs(b.y() - a.y() - line) < 1; }},
            {"Ctrl+End", Qt::Key_End, Qt::ControlModifier,
             [&](int, QRectF, int ap, QRectF) { return ap == length && y_of(flick) == foot_of(flick); }},
            {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier,
             [&](int, QRectF, int ap, QRectF) { return ap == 0 && y_of(flick) == 0; }},
            {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier,
             [&](int, QRectF, int ap, QRectF) {
                 return ap > 0 && area->property("selectionStart").toInt() == 0 &&
                        area->property("selectionEnd").toInt() == ap;
             }},
            {"Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier,
             [&](int bp, QRectF, int ap, QRectF) {
                 return ap > bp && area->property("selectionStart").toInt() == 0 &&
                        area->property("selectionEnd").toInt() == ap;
             }},
        };
        QStringList faults;
        for (const Step& s : steps) {
            const int before_pos = position();
            const QRectF before = caret();
            key(s.key, s.modifiers);
            if (!s.holds(before_pos, before, position(), caret()))
                faults << QStringLiteral("%1: caret %2 at y %3 -> %4 at y %5, view at %6")
                              .arg(QString::fromLatin1(s.name))
                              .arg(before_pos)
                              .arg(before.y())
                              .arg(position())
                              .arg(caret().y())
                              .arg(y_of(flick));
            if (!caret_in_view()) faults << QStringLiteral("%1: caret out of view").arg(QString::fromLatin1(s.name));
            if (!drawn_caret()) faults << QStringLiteral("%1: no caret drawn").arg(QString::fromLatin1(s.name));
            if (!area->hasActiveFocus()) faults << QStringLiteral("%1: focus lost").arg(QString::fromLatin1(s.name));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(y_of(page_flick), page_y);
        QCOMPARE(window->report_text(), area->property("text").toString().toStdString());
    }

    void lists_are_read_with_the_keys_data()
    {
        QTest::addColumn<int>("page_number");
        QTest::addColumn<QString>("box");
        QTest::newRow("Registro, operations") << 4 << "events_box";
        QTest::newRow("Registro, guided checks") << 4 << "assessments_box";
        QTest::newRow("rejected files") << 3 << "rejected_box";
    }

    // A list longer than its box: Tab reaches it as one stop, on its first line; the arrows,
    // Page Up and Page Down, Home and End move the focus from line to line, the box and the
    // page showing the line in its frame, clear of the lines beside it; Tab and Shift+Tab
    // leave it and come back to the line left.
    void lists_are_read_with_the_keys()
    {
        QFETCH(int, page_number);
        QFETCH(QString, box);
        open_in(QSize(900, 650), PageState{"lists", page_number, long_lists});
        QQuickItem* p = page(page_number);
        QQuickItem* lines = lines_of(page_number, box);
        QVERIFY(lines);
        QQuickItem* inner = enclosing_flickable(lines);
        QVERIFY2(foot_of(inner) > 0, "the list fits its box: nothing to scroll");
        QQuickItem* page_flick = flickable_of(p);
        const auto line = [&](int i) { return line_at(lines, i); };
        int count = 0;
        while (line(count)) ++count;
        QVERIFY(count >= 14);

        // Whole inside the box's view and the page's.
        const auto seen = [&](QQuickItem* item) {
            const QRectF r = scene_rect(item);
            for (QQuickItem* view : {inner, page_flick}) {
                const QRectF v = scene_rect(view);
                if (r.top() < v.top() - 0.5 || r.bottom() > v.bottom() + 0.5) return false;
            }
            return true;
        };
        const auto focused_line = [&] {
            for (int i = 0; i < count; ++i)
                if (line(i)->hasActiveFocus()) return i;
            return -1;
        };

        QQuickItem* before = lines->nextItemInFocusChain(false);
        before->forceActiveFocus(Qt::TabFocusReason);
        settle();
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused_line(), 0);
        QVERIFY(seen(line(0)));

        struct Step {
            const char* name;
            Qt::Key key;
            std::function<bool(int before, int after)> holds;
        };
        const std::vector<Step> steps = {
            {"Down", Qt::Key_Down, [](int b, int a) { return a == b + 1; }},
            {"Down", Qt::Key_Down, [](int b, int a) { return a == b + 1; }},
            {"Up", Qt::Key_Up, [](int b, int a) { return a == b - 1; }},
            {"Page Down", Qt::Key_PageDown, [](int b, int a) { return a > b + 1; }},
            {"End", Qt::Key_End, [&](int, int a) { return a == count - 1 && y_of(inner) == foot_of(inner); }},
            {"Down at the end", Qt::Key_Down, [&](int b, int a) { return a == b; }},
            {"Page Up", Qt::Key_PageUp, [](int b, int a) { return a < b - 1; }},
            {"Home", Qt::Key_Home, [&](int, int a) { return a == 0 && y_of(inner) == 0; }},
            {"Up at the start", Qt::Key_Up, [](int b, int a) { return a == b; }},
            {"Down", Qt::Key_Down, [](int b, int a) { return a == b + 1; }},
        };
        QStringList faults;
        for (const Step& st : steps) {
            const int b = focused_line();
            key(st.key);
            const int a = focused_line();
            if (!st.holds(b, a)) faults << QStringLiteral("%1: line %2 -> %3").arg(QString::fromLatin1(st.name)).arg(b).arg(a);
            if (a >= 0 && !seen(line(a))) faults << QStringLiteral("%1: line %2 out of view").arg(QString::fromLatin1(st.name)).arg(a);
            // The focus frame shows and covers no part of the lines beside it.
            QQuickItem* frame = a >= 0 ? find_named(line(a), QStringLiteral("focus_frame")) : nullptr;
            if (!frame || !frame->isVisible()) faults << QStringLiteral("%1: no focus frame").arg(QString::fromLatin1(st.name));
            for (int n : {a - 1, a + 1}) {
                if (!frame || n < 0 || n >= count) continue;
                const QRectF overlap = scene_rect(frame).intersected(scene_rect(line(n)));
                if (overlap.height() > 0.5)
                    faults << QStringLiteral("%1: frame of line %2 covers %3 px of line %4")
                                  .arg(QString::fromLatin1(st.name)).arg(a).arg(overlap.height()).arg(n);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // One stop: Tab leaves, Shift+Tab comes back to the line left.
        key(Qt::Key_Tab);
        QVERIFY(!lines->isAncestorOf(win()->activeFocusItem()) && win()->activeFocusItem() != lines);
        key(Qt::Key_Backtab);
        QTRY_COMPARE(focused_line(), 1);
        key(Qt::Key_Backtab);
        QQuickItem* back = win()->activeFocusItem();
        QVERIFY(back == before || before->isAncestorOf(back));
    }

    // The lines of the list in the box of this name on the page shown.
    QQuickItem* lines_of(int page_number, const QString& box) const
    {
        return find_named(find_named(page(page_number), box), QStringLiteral("lines"));
    }
    static QQuickItem* line_at(QQuickItem* lines, int i) { return find_named(lines, QStringLiteral("line_%1").arg(i)); }

    // A window of `width` by `height` on the page `page_number`, its lists long (long_lists,
    // into `session`): the lines of the list in the box `box`.
    QQuickItem* long_list_shown(int width, int height, int page_number, const QString& box, velmora::Session& session)
    {
        window = open_window(width, height);
        session.data_dir = *temp / "data";
        long_lists(*window, session);
        window->set_current_page(page_number);
        settle();
        return lines_of(page_number, box);
    }

    // New records in every list, newest first, as a poll of the inbox brings them and the
    // view refresh writes them.
    void arrive(velmora::Session& session, int arriving)
    {
        for (int i = 0; i < arriving; ++i) {
            velmora::EventRecord event = session.state.events.back();
            event.occurredAt += static_cast<decltype(event.occurredAt)>(1 + i);
            event.input.system = "Nuovo sistema " + std::to_string(i);
            session.state.events.push_back(event);
            velmora::Assessment assessment = session.state.assessments.back();
            assessment.createdAt += static_cast<decltype(assessment.createdAt)>(1 + i);
            assessment.projectName = "Nuovo uso " + std::to_string(i);
            session.state.assessments.push_back(assessment);
        }
        session.rejected_summary = velmora::format_rejected_files(refused_files(14 + arriving));
        velmora::refresh_view(*window, session);
        settle();
        QTest::qWait(50);
    }

    void records_arrive_data()
    {
        QTest::addColumn<int>("page_number");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("arriving");
        QTest::addColumn<int>("focused_after");
        QTest::addColumn<bool>("same_record");
        QTest::newRow("Registro, operations at the cap") << 4 << "events_box" << 3 << 2 << 5 << true;
        QTest::newRow("Registro, guided checks") << 4 << "assessments_box" << 3 << 1 << 4 << true;
        QTest::newRow("rejected files at the cap") << 3 << "rejected_box" << 3 << 2 << 5 << true;
        QTest::newRow("Registro, the record focused drops off the foot") << 4 << "events_box" << 99 << 1 << 99 << false;
        QTest::newRow("Registro, never entered: Tab comes to the newest") << 4 << "events_box" << -1 << 2 << 0 << false;
    }

    // Records arrive (newest first, the oldest shown dropping off at the cap) while a line of
    // the list has the focus: the focus stays on the same record, on the same item, so nothing
    // is said, and the line keeps its place in the box. A record dropped off leaves the focus
    // on the nearest line. Tab enters a list never entered on its newest line.
    void records_arrive()
    {
        QFETCH(int, page_number);
        QFETCH(QString, box);
        QFETCH(int, focused);
        QFETCH(int, arriving);
        QFETCH(int, focused_after);
        QFETCH(bool, same_record);
        velmora::Session session;
        QQuickItem* lines = long_list_shown(1366, 768, page_number, box, session);
        QVERIFY(lines);
        QQuickItem* inner = enclosing_flickable(lines);
        QPointer<QQuickItem> before = line_at(lines, std::max(focused, 0));
        const QString record = before->property("text").toString();
        double place = 0;
        if (focused >= 0) {
            lines->forceActiveFocus(Qt::TabFocusReason);
            settle();
            QTRY_VERIFY(line_at(lines, 0)->hasActiveFocus());
            for (int i = 0; i < focused; ++i) key(Qt::Key_Down);
            before = line_at(lines, focused);
            QVERIFY(before && before->hasActiveFocus());
            place = scene_rect(before).top() - scene_rect(inner).top();
        }

        arrive(session, arriving);
        if (focused < 0) {
            lines->forceActiveFocus(Qt::TabFocusReason);
            settle();
        }

        QQuickItem* after = line_at(lines, focused_after);
        QVERIFY(after);
        QTRY_VERIFY(after->hasActiveFocus());
        if (same_record) {
            QCOMPARE(after, before.data());
            QCOMPARE(after->property("text").toString(), record);
            QCOMPARE(scene_rect(after).top() - scene_rect(inner).top(), place);
        } else {
            QVERIFY(after->property("text").toString() != record);
        }
        QCOMPARE(line_at(lines, 0)->property("text").toString(),
                 QString::fromStdString(box == "events_box" ? window->events_text() : box == "rejected_box"
                                                                  ? window->rejected_files_text()
                                                                  : window->assessments_text())
                     .section(QLatin1Char('\n'), 0, 0));
    }

    void records_arrive_while_a_reader_looks_data()
    {
        QTest::addColumn<int>("page_number");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("arriving");
        for (int arriving : {2, 3, 5})
            QTest::newRow(qPrintable(QStringLiteral("Registro, operations scrolled, %1 arrive").arg(arriving)))
                << 4 << "events_box" << "scrolled" << arriving;
        QTest::newRow("Registro, guided checks scrolled") << 4 << "assessments_box" << "scrolled" << 3;
        QTest::newRow("rejected files scrolled") << 3 << "rejected_box" << "scrolled" << 2;
        QTest::newRow("Registro, operations scrolled, a line clicked and left with Tab")
            << 4 << "events_box" << "clicked" << 3;
        QTest::newRow("Registro, operations at the top") << 4 << "events_box" << "top" << 3;
        QTest::newRow("rejected files at the top") << 3 << "rejected_box" << "top" << 2;
    }

    // Records arrive while the list, without the focus, is read by sight: a list scrolled
    // keeps the line at the top of its view where it was, on the same record; a list at its
    // top shows the newest records there.
    void records_arrive_while_a_reader_looks()
    {
        QFETCH(int, page_number);
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(int, arriving);
        velmora::Session session;
        QQuickItem* lines = long_list_shown(900, 650, page_number, box, session);
        QVERIFY(lines);
        QQuickItem* inner = enclosing_flickable(lines);
        QVERIFY2(foot_of(inner) > 0, "the list fits its box: nothing to scroll");
        const auto first_seen = [&]() -> QQuickItem* {
            const double top = scene_rect(inner).top();
            for (int i = 0; QQuickItem* line = line_at(lines, i); ++i)
                if (scene_rect(line).bottom() > top) return line;
            return nullptr;
        };
        // Not on a line's edge: the part of a line cut by the box's edge stays as it was.
        if (before != "top") set_y(inner, std::floor(foot_of(inner) / 2) + 5);
        if (before == "clicked") {
            QQuickItem* line = line_at(lines, first_seen()->property("index").toInt() + 1);
            QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, scene_rect(line).center().toPoint());
            settle();
            QTRY_VERIFY(line->hasActiveFocus());
            // On from the line with the keys, the pointer left where it clicked.
            key(Qt::Key_Tab);
        }
        QVERIFY(!lines->hasActiveFocus());
        QQuickItem* seen = first_seen();
        QVERIFY(seen);
        const QString record = seen->property("text").toString();
        const int index = seen->property("index").toInt();
        const double place = scene_rect(seen).top() - scene_rect(inner).top();

        arrive(session, arriving);

        const QString newest = QString::fromStdString(box == "events_box" ? window->events_text()
                                                      : box == "rejected_box" ? window->rejected_files_text()
                                                                              : window->assessments_text())
                                   .section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(line_at(lines, 0)->property("text").toString(), newest);
        QQuickItem* now = first_seen();
        QVERIFY(now);
        if (before == "top") {
            QCOMPARE(y_of(inner), 0.0);
            QCOMPARE(now, line_at(lines, 0));
        } else {
            QCOMPARE(now->property("text").toString(), record);
            QCOMPARE(now->property("index").toInt(), index + arriving);
            QCOMPARE(scene_rect(now).top() - scene_rect(inner).top(), place);
        }
    }

    void click_puts_the_focus_on_a_line_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("page_number");
        QTest::addColumn<QString>("box");
        for (QSize size : {QSize(900, 650), QSize(1366, 768), QSize(1920, 1080)}) {
            const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
            QTest::newRow(qPrintable(at + "Registro, operations")) << size << 4 << "events_box";
            QTest::newRow(qPrintable(at + "Registro, guided checks")) << size << 4 << "assessments_box";
            QTest::newRow(qPrintable(at + "rejected files")) << size << 3 << "rejected_box";
        }
    }

    // A click on a line gives it the focus where it is, the page unmoved, and the keys go on
    // from that line.
    void click_puts_the_focus_on_a_line()
    {
        QFETCH(QSize, size);
        QFETCH(int, page_number);
        QFETCH(QString, box);
        open_in(size, PageState{"lists", page_number, long_lists});
        QQuickItem* lines = lines_of(page_number, box);
        QVERIFY(lines);
        QQuickItem* inner = enclosing_flickable(lines);
        QQuickItem* page_flick = flickable_of(page(page_number));
        // The page shows the box's top.
        const double box_top = inner->mapToItem(page_flick->property("contentItem").value<QQuickItem*>(), QPointF()).y();
        set_y(page_flick, std::min(foot_of(page_flick), std::max(0.0, box_top - 20)));
        // The third line, whole in the box and in the page.
        QQuickItem* target = line_at(lines, 2);
        const QRectF r = scene_rect(target);
        QVERIFY(scene_rect(inner).contains(r) && scene_rect(page_flick).contains(r));
        const double page_y = y_of(page_flick);

        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
        settle();
        QTRY_VERIFY(target->hasActiveFocus());
        QCOMPARE(y_of(page_flick), page_y);
        key(Qt::Key_Down);
        QTRY_VERIFY(line_at(lines, 3)->hasActiveFocus());
        key(Qt::Key_Home);
        QTRY_VERIFY(line_at(lines, 0)->hasActiveFocus());
    }

    // Opened from the keys while the pointer rests where the list appears, the list keeps the
    // highlight on the entry shown, and the keys go on from there; a pointer that moves over
    // the list takes the highlight to the entry under it.
    void drop_down_list_opens_on_the_entry_shown()
    {
        open_in(QSize(1366, 768), PageState{"intro", 1, [](QtWindow& w, velmora::Session&) {
                                                w.set_intended_use("Istruzione o formazione");
                                            }});
        QQuickItem* selector = find_named(page(1), "use_selector_slot")->property("item").value<QQuickItem*>();
        QVERIFY(selector);
        QCOMPARE(selector->property("currentIndex").toInt(), 5);
        // The pointer rests over the drop-down, where the top of its list opens.
        QTest::mouseMove(win(), centre_of(selector));
        settle();
        selector->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        auto* popup = selector->property("popup").value<QObject*>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::qWait(50);
        settle();
        QCOMPARE(selector->property("highlightedIndex").toInt(), 5);
        key(Qt::Key_Down);
        QCOMPARE(selector->property("highlightedIndex").toInt(), 6);

        // The pointer moves onto another entry.
        QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
        QQuickItem* entry = find_button(list, QStringLiteral("Riconoscimento o analisi biometrica"));
        QVERIFY(entry && entry->isVisible());
        // A pointer moving over the list sends a few moves.
        for (int dy : {-6, -3, 0}) {
            QTest::mouseMove(win(), centre_of(entry) + QPoint(0, dy));
            settle();
        }
        QTRY_COMPARE(selector->property("highlightedIndex").toInt(), 3);
        key(Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(window->intended_use(), std::string("Riconoscimento o analisi biometrica"));
    }

};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
