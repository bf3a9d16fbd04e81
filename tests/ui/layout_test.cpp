// The real window at the sizes people meet, on every page and in the main states of the two
// checks, brought there by the real handlers: nothing a user needs lies out of reach, no two
// texts or controls overlap, no text is cut without an ellipsis, and every button takes a
// click over its whole visible area.

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compliance/exports/evidence_folder.h"
#include "compliance/exports/exports.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/operations/operation_check.h"
#include "app/wiring.h"
#include "support/sample_registers.h"
#include "window_states.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

// How far a drawn edge may stray before it counts: layouts place items on fractions of a pixel.
constexpr double slack = 1.0;

const std::vector<PageState>& states()
{
    static const std::vector<PageState> table = {
        {"home", 0, [](QtWindow& w, velmora::Session& s) {
             saved_check(w, s);
             velmora::reset_guided_check(&w, s);
         }},
        {"guided intro", 1},
        {"guided contradiction", 1, contradicted_check},
        {"guided question 33", 1, [](QtWindow& w, velmora::Session& s) { started_at(w, s, 32, false); }},
        {"guided question 40", 1, [](QtWindow& w, velmora::Session& s) { started_at(w, s, 39, true); }},
        {"guided report", 1, [](QtWindow& w, velmora::Session& s) {
             saved_check(w, s);
             velmora::create_evidence_folder(&w, s);
         }},
        {"guided report unsaved", 1, [](QtWindow& w, velmora::Session& s) {
             // A file where the data folder should be: the note says why the check is not saved.
             velmora::testing::write_file(s.data_dir, "x");
             saved_check(w, s);
         }},
        {"operation", 2},
        {"operation result", 2, [](QtWindow& w, velmora::Session& s) {
             w.set_op_system("Assistente clienti per le richieste di rimborso");
             w.set_op_affects_person(true);
             w.set_op_ai_interaction(true);
             w.set_op_public_ai_content(true);
             velmora::check_operation(&w, s);
         }},
        {"automatic", 3, [](QtWindow& w, velmora::Session& s) {
             std::vector<std::string> lines;
             for (int i = 0; i < 10; ++i)
                 lines.push_back("operazione-" + std::to_string(i) +
                                 ".json — expected value at line 1 column 1; il file non contiene un'operazione valida");
             s.rejected_summary = velmora::format_rejected_files(lines);
             w.set_inbox_folder((s.data_dir / "inbox").string());
             velmora::refresh_view(w, s);
         }},
        {"register", 4, [](QtWindow& w, velmora::Session& s) {
             s.state = velmora::testing::full_register(120);
             velmora::refresh_view(w, s);
             velmora::export_register(&w, s);
         }},
        {"regulations", 5},
        {"guide", 6},
        {"feedback", 7},
        {"business", 8},
    };
    return table;
}

bool is_control(const QQuickItem* item)
{
    if (item->inherits("QQuickScrollBar") || item->inherits("QQuickScrollView") || item->inherits("QQuickPopupItem"))
        return false;
    return item->inherits("QQuickControl") || item->inherits("QQuickAbstractButton") ||
           item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

bool inside_control(const QQuickItem* item)
{
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (is_control(up)) return true;
    return false;
}

bool shown(const QQuickItem* item)
{
    for (const QQuickItem* up = item; up; up = up->parentItem())
        if (!up->isVisible() || up->opacity() <= 0.0) return false;
    return true;
}

QString describe(const QQuickItem* item)
{
    QString text = item->property("text").toString().left(50);
    return QStringLiteral("%1 '%2' (%3) at %4,%5 %6x%7")
        .arg(QString::fromLatin1(item->metaObject()->className()), text, item->objectName())
        .arg(scene_rect(item).x())
        .arg(scene_rect(item).y())
        .arg(item->width())
        .arg(item->height());
}

// The scroll bar of a flickable's scroll view in one orientation that a user can see, or
// null. A bar whose handle is transparent counts as absent, though it may take clicks.
QQuickItem* scroll_bar(const QQuickItem* flickable, Qt::Orientation orientation)
{
    const QQuickItem* view = flickable->parentItem();
    if (!view) return nullptr;
    for (QQuickItem* child : view->childItems()) {
        if (!child->inherits("QQuickScrollBar") || child->property("orientation").toInt() != int(orientation))
            continue;
        auto* handle = child->property("contentItem").value<QQuickItem*>();
        if (shown(child) && handle && shown(handle) && handle->opacity() >= 0.5) return child;
    }
    return nullptr;
}

// The viewport of a flickable in window coordinates, less the bars drawn over it.
QRectF viewport(const QQuickItem* flickable)
{
    QRectF r = scene_rect(flickable);
    if (QQuickItem* bar = scroll_bar(flickable, Qt::Vertical)) r.setRight(r.right() - bar->width());
    if (QQuickItem* bar = scroll_bar(flickable, Qt::Horizontal)) r.setBottom(r.bottom() - bar->height());
    return r;
}

std::vector<QQuickItem*> flickables_around(const QQuickItem* item)
{
    std::vector<QQuickItem*> out;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable")) out.push_back(up);
    return out;
}

// The part of an item that can be seen now: inside the window and every view around it.
QRectF seen(const QQuickItem* item, const QRectF& rect)
{
    QRectF r = rect.intersected(QRectF(QPointF(0, 0), item->window()->size()));
    for (QQuickItem* flickable : flickables_around(item)) r = r.intersected(viewport(flickable));
    return r;
}

// The area a text draws on: its box, and its content where that runs past the box.
QRectF drawn_rect(const QQuickItem* item)
{
    QRectF r(0, 0, item->width(), item->height());
    if (item->inherits("QQuickText") && !item->clip()) {
        r.setWidth(std::max(r.width(), item->property("contentWidth").toDouble()));
        r.setHeight(std::max(r.height(), item->property("contentHeight").toDouble()));
    }
    return item->mapRectToScene(r);
}

// Scrolls every view around the item the least that shows all of it.
void bring_into_view(QQuickItem* item)
{
    for (QQuickItem* flickable : flickables_around(item)) {
        const QRectF want = scene_rect(item);
        const QRectF port = viewport(flickable);
        QPointF shift(0, 0);
        if (want.right() > port.right()) shift.rx() = want.right() - port.right();
        if (want.left() - shift.x() < port.left()) shift.rx() = want.left() - port.left();
        if (want.bottom() > port.bottom()) shift.ry() = want.bottom() - port.bottom();
        if (want.top() - shift.y() < port.top()) shift.ry() = want.top() - port.top();
        const double max_x = std::max(0.0, flickable->property("contentWidth").toDouble() - flickable->width());
        const double max_y = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
        flickable->setProperty("contentX",
                               std::clamp(flickable->property("contentX").toDouble() + shift.x(), 0.0, max_x));
        flickable->setProperty("contentY",
                               std::clamp(flickable->property("contentY").toDouble() + shift.y(), 0.0, max_y));
    }
}

// A frame of at least 2 px in the accent colour shows where the keyboard focus is: on the
// focused control, drawn by it or laid over it, or on the box it scrolls in.
bool focus_shown(const QQuickItem* focused)
{
    int depth = 0;
    for (const QQuickItem* up = focused; up && depth < 4; up = up->parentItem(), ++depth) {
        std::vector<const QQuickItem*> frames;
        if (auto* background = up->property("background").value<QQuickItem*>()) frames.push_back(background);
        for (const QQuickItem* child : up->childItems())
            if (child->objectName() == QLatin1String("focus_frame")) frames.push_back(child);
        for (const QQuickItem* frame : frames) {
            const auto* border = frame->property("border").value<QObject*>();
            if (shown(frame) && border && border->property("width").toDouble() >= 2 &&
                border->property("color").value<QColor>() == QColor("#6EA8FF"))
                return true;
        }
    }
    return false;
}

}  // namespace

class LayoutTest : public QObject, WindowStates {
    Q_OBJECT

    // The window at this size with the real handlers installed, its Session empty.
    std::shared_ptr<velmora::Session> open_with_handlers(QSize size)
    {
        window = open_window(size.width(), size.height());
        auto session = std::make_shared<velmora::Session>();
        session->data_dir = *temp / "data";
        velmora::refresh_view(*window, *session);
        velmora::app::install_handlers(window, session);
        return session;
    }

    // The texts and controls a user meets: controls, and the texts that are no part of one.
    std::vector<QQuickItem*> visible_leaves()
    {
        std::vector<QQuickItem*> out;
        visit_items(win()->contentItem(), [&](QQuickItem* item) {
            if (!shown(item) || item->width() <= 0 || item->height() <= 0) return;
            if (is_control(item)) {
                if (!inside_control(item)) out.push_back(item);
            } else if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() &&
                       !inside_control(item)) {
                out.push_back(item);
            }
        });
        return out;
    }

private slots:
    void initTestCase() { Warnings::install(); }

    void init() { make_folders("Utente con un nome piuttosto lungo"); }
    void cleanup() { remove_folders(); }

    void window_at_every_size_data()
    {
        add_size_and_state_rows({{900, 650}, {1120, 760}, {1280, 720}, {1366, 768}, {1920, 1080}}, states());
    }

    void window_at_every_size()
    {
        QFETCH(QSize, size);
        QFETCH(int, state);
        open_in(size, states()[std::size_t(state)]);
        QCOMPARE(win()->size(), size);

        const QString shots = qEnvironmentVariable("VELMORA_LAYOUT_SHOTS");
        if (!shots.isEmpty())
            win()->grabWindow().save(QDir(shots).filePath(
                QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + QStringLiteral(".png")));

        const std::vector<QQuickItem*> leaves = visible_leaves();
        QStringList faults;

        for (QQuickItem* item : leaves) {
            const QRectF rect = scene_rect(item);
            // Reachable: what lies beyond a view is within its content and the view's bar
            // shows; from further out, only the view itself needs reaching.
            QRectF part = rect;
            for (QQuickItem* flickable : flickables_around(item)) {
                const QRectF port = scene_rect(flickable);
                auto* content_item = flickable->property("contentItem").value<QQuickItem*>();
                const QRectF content = content_item->mapRectFromScene(part);
                const bool beyond_x = part.left() < port.left() - slack || part.right() > port.right() + slack;
                const bool beyond_y = part.top() < port.top() - slack || part.bottom() > port.bottom() + slack;
                if (beyond_x && (!scroll_bar(flickable, Qt::Horizontal) ||
                                 content.right() > flickable->property("contentWidth").toDouble() + slack))
                    faults << "out of reach sideways: " + describe(item);
                if (beyond_y && (!scroll_bar(flickable, Qt::Vertical) ||
                                 content.bottom() > flickable->property("contentHeight").toDouble() + slack))
                    faults << "out of reach downwards: " + describe(item);
                part = port;
            }
            if (flickables_around(item).empty() &&
                !QRectF(QPointF(0, 0), win()->size()).adjusted(-slack, -slack, slack, slack).contains(rect))
                faults << "outside the window: " + describe(item);
            // Cut by a box that clips it.
            for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
                if (up->inherits("QQuickFlickable")) break;
                if (up->clip() && !scene_rect(up).adjusted(-slack, -slack, slack, slack).contains(rect))
                    faults << "cut by its box: " + describe(item);
            }
            // Drawn inside the card it stands on.
            for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
                if (up->inherits("QQuickFlickable")) break;
                const auto* border = up->property("border").value<QObject*>();
                if (up->inherits("QQuickRectangle") && border && border->property("width").toDouble() > 0 &&
                    !scene_rect(up).adjusted(-slack, -slack, slack, slack).contains(drawn_rect(item)))
                    faults << "runs past its card: " + describe(item);
            }
            // A text fits its box, or ends in an ellipsis and shows whole under the pointer.
            if (item->inherits("QQuickText") && item->property("truncated").toBool()) {
                bool tip = false;
                for (const QQuickItem* child : item->childItems())
                    tip = tip || QString::fromLatin1(child->metaObject()->className()).startsWith("TextTip");
                if (!tip) faults << "cut with no way to read it whole: " + describe(item);
            }
            if (item->inherits("QQuickText") && !item->property("truncated").toBool()) {
                const double content_w = item->property("contentWidth").toDouble();
                const double content_h = item->property("contentHeight").toDouble();
                if (content_w > item->width() + slack || content_h > item->height() + slack)
                    faults << QStringLiteral("text larger than its box (%1x%2): ").arg(content_w).arg(content_h) +
                                  describe(item);
            }
        }

        // The two bars of a view leave each other the corner.
        visit_items(win()->contentItem(), [&](QQuickItem* item) {
            if (!item->inherits("QQuickFlickable") || !shown(item)) return;
            QQuickItem* down = scroll_bar(item, Qt::Vertical);
            QQuickItem* across = scroll_bar(item, Qt::Horizontal);
            const QRectF both = down && across ? scene_rect(down).intersected(scene_rect(across)) : QRectF();
            if (both.width() > 0 && both.height() > 0)
                faults << QStringLiteral("scroll bars overlap in %1x%2 px: ").arg(both.width()).arg(both.height()) +
                              describe(item);
        });

        for (std::size_t i = 0; i < leaves.size(); ++i) {
            for (std::size_t j = i + 1; j < leaves.size(); ++j) {
                if (leaves[i]->isAncestorOf(leaves[j]) || leaves[j]->isAncestorOf(leaves[i])) continue;
                const QRectF a = seen(leaves[i], drawn_rect(leaves[i]));
                const QRectF b = seen(leaves[j], drawn_rect(leaves[j]));
                const QRectF both = a.intersected(b);
                if (both.width() > slack && both.height() > slack)
                    faults << "overlap: " + describe(leaves[i]) + " / " + describe(leaves[j]);
            }
        }

        // Clicks 3 px above the bottom edge reach the button. The panel's "OK" closes it: last.
        std::vector<QQuickItem*> buttons;
        for (QQuickItem* item : leaves)
            if (item->inherits("QQuickAbstractButton") && item->isEnabled()) buttons.push_back(item);
        std::stable_partition(buttons.begin(), buttons.end(),
                              [](QQuickItem* b) { return b->objectName() != QLatin1String("ok_button"); });
        for (QQuickItem* button : buttons) {
            QPointer<QQuickItem> alive(button);
            bring_into_view(button);
            settle();
            if (!alive) continue;
            const QRectF rect = scene_rect(button);
            const QRectF part = seen(button, rect);
            const QPointF at(part.center().x(), rect.bottom() - 3);
            if (part.isEmpty() || !part.contains(at)) {
                faults << "cannot be brought into view: " + describe(button);
                continue;
            }
            const bool was_checked = button->property("checked").toBool();
            QSignalSpy clicked(button, SIGNAL(clicked()));
            QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
            if (clicked.count() != 1) faults << "click 3 px above the bottom edge missed: " + describe(button);
            if (alive && button->property("checkable").toBool() && button->property("checked").toBool() != was_checked)
                QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
            settle();
        }

        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Question 40 scrolled to its foot: "Indietro" takes the closing notice away below the
    // buttons, and they stay under the pointer, so a second click goes back once more.
    void buttons_stay_under_the_pointer_while_the_page_gets_shorter()
    {
        const auto session = open_with_handlers(QSize(900, 650));
        started_at(*window, *session, 39, true);
        window->set_current_page(1);
        settle();

        QQuickItem* page = page_in_slot(win()->contentItem(), 1);
        QQuickItem* flickable = page->property("contentItem").value<QQuickItem*>();
        const double height_before = flickable->property("contentHeight").toDouble();
        flickable->setProperty("contentY", height_before - flickable->height());
        settle();

        QQuickItem* back = find_button(win()->contentItem(), QStringLiteral("Indietro"));
        const QPoint at = centre_of(back);
        QTest::mouseMove(win(), at);
        settle();
        const QRectF before = scene_rect(back);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QCOMPARE(window->question_number(), 39);
        // The page did get shorter: the notice is gone.
        QVERIFY(!find_named(win()->contentItem(), QStringLiteral("end_notice_slot"))->isVisible());
        const QRectF after = scene_rect(back);
        QVERIFY2(std::abs(after.top() - before.top()) < slack,
                 qPrintable(QStringLiteral("moved from %1 to %2").arg(before.top()).arg(after.top())));

        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QCOMPARE(window->question_number(), 38);

        // Scrolling back up gives the room below the content back.
        flickable->setProperty("contentY", 0.0);
        settle();
        QVERIFY(flickable->property("contentHeight").toDouble() < height_before);
        VELMORA_EXPECT_NO_WARNINGS();
    }

    void switching_the_automatic_check_moves_nothing_data()
    {
        QTest::addColumn<QSize>("size");
        for (QSize size : {QSize(900, 650), QSize(1366, 768), QSize(1920, 1080)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }

    // The switch of the automatic check, by keys: switched on, left for the refused files
    // and come back to, switched off. It stays where it is, whole in the page's view, and
    // nothing below its explanation moves.
    void switching_the_automatic_check_moves_nothing()
    {
        QFETCH(QSize, size);
        const auto session = open_with_handlers(size);
        session->rejected_summary = velmora::format_rejected_files({});
        velmora::refresh_view(*window, *session);
        window->set_current_page(3);
        settle();
        QQuickItem* page = page_in_slot(win()->contentItem(), 3);
        QQuickItem* flickable = page->property("contentItem").value<QQuickItem*>();
        QQuickItem* toggle = find_named(page, QStringLiteral("toggle"));
        QQuickItem* linking = find_named(page, QStringLiteral("linking_card"));
        const auto key = [&](Qt::Key k) {
            QTest::keyClick(win(), k);
            settle();
            QTest::qWait(20);
            settle();
        };
        const auto in_view = [&](QQuickItem* item) {
            const QRectF r = scene_rect(item);
            const QRectF v = scene_rect(flickable);
            return r.top() >= v.top() - slack && r.bottom() <= v.top() + flickable->height() + slack;
        };
        // Where the card below the explanation stands in the page's content.
        const auto linking_y = [&] {
            return linking->mapToItem(flickable->property("contentItem").value<QQuickItem*>(), QPointF()).y();
        };
        toggle->forceActiveFocus(Qt::TabFocusReason);
        settle();
        const QRectF toggle_before = scene_rect(toggle);
        const double linking_in_content = linking_y();

        key(Qt::Key_Space);
        QVERIFY(window->monitoring_active());
        QCOMPARE(scene_rect(toggle).top(), toggle_before.top());
        QCOMPARE(linking_y(), linking_in_content);

        for (int i = 0; i < 4; ++i) key(Qt::Key_Tab);
        QVERIFY(find_named(page, QStringLiteral("rejected_files"))->isAncestorOf(win()->activeFocusItem()));
        for (int i = 0; i < 4; ++i) key(Qt::Key_Backtab);
        QVERIFY(toggle->hasActiveFocus());
        QVERIFY(in_view(toggle));
        const double toggle_shown = scene_rect(toggle).top();

        key(Qt::Key_Space);
        QVERIFY(!window->monitoring_active());
        QVERIFY(toggle->hasActiveFocus());
        QVERIFY2(in_view(toggle), qPrintable(QStringLiteral("switch at %1, view from %2")
                                                 .arg(scene_rect(toggle).top()).arg(scene_rect(flickable).top())));
        QCOMPARE(scene_rect(toggle).top(), toggle_shown);
        QCOMPARE(linking_y(), linking_in_content);
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Each page opened by keys in the smallest window shows from its left edge: a focused field
    // wider than the view is left where its start is in view, not pushed to the edge with the
    // page's title cut on the left.
    void a_page_opened_by_keys_shows_its_left_edge_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char* entry : {"Home", "Controllo guidato", "Controlla operazione", "Controllo automatico",
                                  "Registro", "Normativa", "Guida", "Feedback", "Versione Aziende"})
            QTest::newRow(entry) << QString::fromUtf8(entry);
    }
    void a_page_opened_by_keys_shows_its_left_edge()
    {
        QFETCH(QString, entry);
        const auto session = open_with_handlers(QSize(900, 650));
        QQuickItem* button = find_button(win()->contentItem(), entry);
        QVERIFY(button);
        button->forceActiveFocus(Qt::TabFocusReason);
        settle();
        QTest::keyClick(win(), Qt::Key_Space);
        settle();
        QQuickItem* page = page_in_slot(win()->contentItem(), window->current_page());
        QVERIFY(page);
        QQuickItem* flickable = page->property("contentItem").value<QQuickItem*>();
        QCOMPARE(flickable->property("contentX").toDouble(), 0.0);
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // A pointer resting over the page while the user works with the keys holds nothing: a
    // finish refused by keys, which shows the message above the questions, leaves the page
    // where it was. A click after the keys holds what lies under the pointer again, and the
    // page follows it.
    void a_resting_pointer_holds_nothing_data()
    {
        QTest::addColumn<bool>("by_click");
        QTest::newRow("by keys") << false;
        QTest::newRow("by a click after keys") << true;
    }
    void a_resting_pointer_holds_nothing()
    {
        QFETCH(bool, by_click);
        const auto session = open_with_handlers(QSize(1920, 1080));
        started_at(*window, *session, velmora::question_count - 1, true);
        session->current_answers["is_ai"] = false;
        window->set_current_page(1);
        settle();
        QQuickItem* page = page_in_slot(win()->contentItem(), 1);
        QQuickItem* flickable = page->property("contentItem").value<QQuickItem*>();
        QQuickItem* finish = find_button(win()->contentItem(), QStringLiteral("Termina, calcola e salva il report"));
        QVERIFY(finish);
        const QPoint rest = by_click ? centre_of(finish) : QPoint(win()->width() / 2, win()->height() / 2);
        QTest::mouseMove(win(), rest - QPoint(3, 3));
        QTest::mouseMove(win(), rest);
        settle();
        finish->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(win(), Qt::Key_Tab);
        QTest::keyClick(win(), Qt::Key_Backtab);
        settle();
        QVERIFY(finish->hasActiveFocus());
        const double before = flickable->property("contentY").toDouble();

        if (by_click)
            QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, rest);
        else
            QTest::keyClick(win(), Qt::Key_Space);
        settle();
        QTest::qWait(50);
        settle();
        QVERIFY(!window->intro_message().empty());
        if (by_click)
            QVERIFY(flickable->property("contentY").toDouble() > before);
        else
            QCOMPARE(flickable->property("contentY").toDouble(), before);
    }

    // The window with the real handlers on a saved check's report.
    void open_report(QSize size)
    {
        const auto session = open_with_handlers(size);
        saved_check(*window, *session);
        window->set_current_page(1);
        settle();
    }

    // "Crea fascicolo delle prove" adds the folder's path below it; the report box above
    // gives up the room, the button moves up away from the still pointer and loses its
    // hover colour.
    void a_button_moved_away_from_the_pointer_is_no_longer_hovered()
    {
        open_report(QSize(1920, 1080));
        auto* make = qobject_cast<QQuickItem*>(find_button(win()->contentItem(), QStringLiteral("Crea fascicolo delle prove")));
        const QPoint at = scene_rect(make).toRect().bottomLeft() + QPoint(20, -4);
        QTest::mouseMove(win(), at);
        settle();
        QVERIFY(make->property("hovered").toBool());
        const QRectF before = scene_rect(make);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QVERIFY(!window->evidence_folder().empty());
        QVERIFY2(!scene_rect(make).contains(at), "the button did not move away");
        QVERIFY(scene_rect(make).top() < before.top());
        QTRY_VERIFY(!make->property("hovered").toBool());
        const auto* body = make->property("background").value<QObject*>();
        QCOMPARE(colour(body), QColor("#FFCC00"));
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // The report box: at rest it shows whole lines, and a line is cut at the inner edge of
    // its padding, never drawn in it.
    void report_box_shows_whole_lines_inside_its_padding_data()
    {
        QTest::addColumn<QSize>("size");
        for (QSize size : QList<QSize>{{900, 650}, {1120, 760}, {1280, 720}, {1366, 768}, {1920, 1080}})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void report_box_shows_whole_lines_inside_its_padding()
    {
        QFETCH(QSize, size);
        open_in(size, states()[5]);
        QQuickItem* box = find_named(win()->contentItem(), QStringLiteral("report_view"));
        QQuickItem* area = find_named(win()->contentItem(), QStringLiteral("report_area"));
        QQuickItem* view = box->property("contentItem").value<QQuickItem*>();
        QVERIFY(view->clip());
        const QRectF shown = scene_rect(view);
        const QRectF outer = scene_rect(box);
        // Nothing of the text is drawn in the top 5 or bottom 7 px of the box.
        QVERIFY(shown.top() >= outer.top() + 5 - slack);
        QVERIFY(shown.bottom() <= outer.bottom() - 7 + slack);
        // The line at the foot of what is shown ends there, not below.
        const QPointF foot = area->mapFromScene(QPointF(shown.left() + 20, shown.bottom() - 1));
        int position = 0;
        QMetaObject::invokeMethod(area, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, foot.x()),
                                  Q_ARG(qreal, foot.y()));
        QRectF line;
        QMetaObject::invokeMethod(area, "positionToRectangle", Q_RETURN_ARG(QRectF, line), Q_ARG(int, position));
        const double line_bottom = area->mapToScene(line.bottomLeft()).y();
        QVERIFY2(line_bottom <= shown.bottom() + slack,
                 qPrintable(QStringLiteral("a line ends at %1, the box shows to %2").arg(line_bottom).arg(shown.bottom())));
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // The wheel over the report scrolls the report; at its end it goes on to the page, and
    // back up at its start.
    void the_wheel_goes_on_to_the_page_at_the_ends_of_the_report()
    {
        open_in(QSize(900, 650), states()[5]);
        QQuickItem* page = page_in_slot(win()->contentItem(), 1);
        QQuickItem* outer = page->property("contentItem").value<QQuickItem*>();
        QQuickItem* inner = find_named(win()->contentItem(), QStringLiteral("report_view"))->property("contentItem").value<QQuickItem*>();
        ulong time = 1000;
        const auto turn = [&](int delta) {
            const QPointF at = centre_of(inner);
            QWheelEvent wheel(at, win()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            wheel.setTimestamp(time += 1000);
            QGuiApplication::sendEvent(win(), &wheel);
        };
        const double inner_end = inner->property("contentHeight").toDouble() - inner->height();
        QVERIFY(inner_end > 0);

        turn(-120);
        QTRY_VERIFY(inner->property("contentY").toDouble() > 0);
        QTest::qWait(300);
        QCOMPARE(outer->property("contentY").toDouble(), 0.0);

        inner->setProperty("contentY", inner_end);
        settle();
        turn(-120);
        QTRY_VERIFY(outer->property("contentY").toDouble() > 0);
        QCOMPARE(inner->property("contentY").toDouble(), inner_end);

        inner->setProperty("contentY", 0.0);
        settle();
        const double scrolled = outer->property("contentY").toDouble();
        turn(120);
        QTRY_VERIFY(outer->property("contentY").toDouble() < scrolled);
        QCOMPARE(inner->property("contentY").toDouble(), 0.0);
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Tab walks the controls of a page taller than the window: each one it reaches is
    // scrolled into view. The wheel scrolls the page.
    void focus_and_wheel_reach_the_foot_of_a_page_data() { add_state_rows(states()); }
    void focus_and_wheel_reach_the_foot_of_a_page()
    {
        QFETCH(int, state);
        const PageState& s = states()[std::size_t(state)];
        open_in(QSize(900, 650), s);

        QQuickItem* page = page_in_slot(win()->contentItem(), s.page);
        QQuickItem* flickable = page->property("contentItem").value<QQuickItem*>();
        const double range = flickable->property("contentHeight").toDouble() - flickable->height();

        // A click on the last side-column entry; Tab then enters the page.
        click(win(), find_button(win()->contentItem(), QStringLiteral("Versione Aziende")));
        settle();
        QStringList faults;
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(win(), Qt::Key_Tab);
            settle();
            QQuickItem* focused = win()->activeFocusItem();
            if (!focused) continue;
            // Each control the keys reach shows it plainly; tick rows, link buttons and the
            // action buttons are for the mouse only.
            const QString kind = QString::fromLatin1(focused->metaObject()->className());
            if (kind.startsWith("CheckRow") || kind.startsWith("LinkButton") || kind.startsWith("GradientButton"))
                faults << "takes the keyboard focus: " + describe(focused);
            else if (!focus_shown(focused))
                faults << "focus not shown: " + describe(focused);
            if (!page->isAncestorOf(focused)) continue;
            // A field inside a list box or text area is shown by that box.
            QQuickItem* shown_item = focused;
            for (QQuickItem* up = focused; up && up != page; up = up->parentItem())
                if (up->inherits("QQuickFlickable") && up != flickable) shown_item = up;
            const QRectF r = scene_rect(shown_item);
            const QRectF port = viewport(flickable);
            // Whole where it fits the view; a wider or taller one shows from its top left.
            const bool fits_across = r.width() <= port.width()
                                         ? r.left() >= port.left() - slack && r.right() <= port.right() + slack
                                         : r.left() >= port.left() - slack && r.left() < port.right();
            const bool fits_down = r.height() <= port.height()
                                       ? r.top() >= port.top() - slack && r.bottom() <= port.bottom() + slack
                                       : r.top() >= port.top() - slack && r.top() < port.bottom();
            if (!fits_down || !fits_across)
                faults << "focused out of view: " + describe(focused);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        if (range > 0) {
            flickable->setProperty("contentY", 0.0);
            settle();
            // In the page's left padding, away from boxes that scroll on their own.
            const QPointF at(scene_rect(flickable).left() + 14, scene_rect(flickable).center().y());
            QWheelEvent wheel(at, win()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(win(), &wheel);
            QTRY_VERIFY(flickable->property("contentY").toDouble() > 0);
        }
        VELMORA_EXPECT_NO_WARNINGS();
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
