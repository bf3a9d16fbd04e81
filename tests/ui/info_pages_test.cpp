// The home, register, regulations, guide, feedback and business-version pages in the real
// window: what each button invokes, the figures and lists bound to the window, the fixed
// rows and their places, and how the pages scroll when the page area is small.

#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "compliance/window/window_properties.h"
#include "ui_support.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

enum Page { Home = 0, Register = 4, Regulations = 5, Guide = 6, Feedback = 7, Business = 8 };

// The first item under root whose text is exactly this, or null.
QQuickItem* find_text(QQuickItem* root, const QString& text)
{
    QQuickItem* found = nullptr;
    visit_items(root, [&](QQuickItem* item) {
        if (!found && item->property("text").toString() == text) found = item;
    });
    return found;
}

// Whether the item is part of a button (its label), which draws it on its own terms.
bool inside_button(const QQuickItem* item)
{
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickAbstractButton")) return true;
    }
    return false;
}

QList<QQuickItem*> texts_of(QQuickItem* root)
{
    QList<QQuickItem*> texts;
    visit_items(root, [&](QQuickItem* item) {
        if (item->inherits("QQuickText")) texts << item;
    });
    return texts;
}

}  // namespace

class InfoPagesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;

    QQuickWindow* win() const { return quick(*window); }

    void settle() const
    {
        QCoreApplication::processEvents();
        QQuickTest::qWaitForPolish(win());
    }

    QQuickItem* page(int number) const { return page_in_slot(win()->contentItem(), number); }

    QQuickItem* show(int number, int width = 1280, int height = 1400)
    {
        win()->resize(width, height);
        window->set_current_page(number);
        settle();
        return page(number);
    }

    static QQuickItem* flickable(QQuickItem* page) { return find_class(page, "QQuickFlickable"); }

    // Where an item stands in the scrolled content of its page.
    static QPointF in_content(QQuickItem* page, const QQuickItem* item)
    {
        QQuickItem* content = flickable(page)->property("contentItem").value<QQuickItem*>();
        return item->mapToItem(content, QPointF(0, 0));
    }

    // The page's content: its column with the 28 px padding around it.
    static QSizeF content_size(QQuickItem* page)
    {
        QQuickItem* column = find_named(page, "page_column");
        return {column->width() + 56, column->height() + 56};
    }

    // How far the page scrolls each way.
    static QSizeF scroll_range(QQuickItem* page)
    {
        QQuickItem* f = flickable(page);
        return {std::max(0.0, f->property("contentWidth").toDouble() - f->width()),
                std::max(0.0, f->property("contentHeight").toDouble() - f->height())};
    }

    QQuickItem* text_on(QQuickItem* root, const QString& text) const
    {
        QQuickItem* item = find_text(root, text);
        if (!item) qFatal("no item with the text %s", qPrintable(text));
        return item;
    }

    static void one_row_per_page()
    {
        QTest::addColumn<int>("number");
        const std::pair<const char*, Page> pages[] = {{"home", Home},       {"register", Register},
                                                      {"regulations", Regulations}, {"guide", Guide},
                                                      {"feedback", Feedback}, {"business", Business}};
        for (const auto& [name, number] : pages) QTest::newRow(name) << int(number);
    }

private slots:
    void initTestCase() { Warnings::install(); }

    void init() { window = open_window(); }

    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    void buttons_invoke_their_callbacks_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        const auto row = [](int number, const char* button, QStringList calls) {
            QTest::newRow(button) << number << QString::fromUtf8(button) << calls;
        };
        // A guided check started from home begins at its introduction.
        row(Home, "Avvia controllo guidato", {"restart_check", "navigate(1)"});
        row(Home, "Controlla un'operazione", {"navigate(2)"});
        row(Home, "Apri checker ufficiale UE", {"open_checker"});
        row(Register, "Report .txt", {"save_txt"});
        row(Register, "Registro .json", {"save_register"});
        row(Regulations, "Apri il testo ufficiale del Regolamento AI Act", {"open_ai_act"});
        row(Regulations, "Apri regole e calendario della Commissione europea", {"open_calendar"});
        row(Regulations, "Apri il Regolamento (UE) 2026/1744", {"open_omnibus"});
        row(Regulations, "Apri le linee guida sull'articolo 50", {"open_transparency"});
        row(Regulations, "Apri il Compliance Checker ufficiale", {"open_checker"});
        row(Regulations, "Apri le Risorse ufficiali AI Act", {"open_resources"});
        row(Regulations, "Apri informazioni e firma volontaria del Code of Practice", {"open_code_signing"});
        QTest::newRow("guide: official text") << int(Guide)
                                              << QStringLiteral("Apri il testo ufficiale del Regolamento AI Act")
                                              << QStringList{"open_ai_act"};
        row(Feedback, "Apri il modulo feedback privato", {"open_feedback"});
        row(Business, "Richiedi informazioni", {"open_enterprise"});
    }
    void buttons_invoke_their_callbacks()
    {
        QFETCH(int, number);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        QQuickItem* shown = show(number);
        QStringList log;
        record_every_callback(*window, log);

        QQuickItem* target = find_button(shown, button);
        QVERIFY2(target, qPrintable(button));
        click(win(), target);
        settle();
        QCOMPARE(log, calls);
        // A second click calls again; the page changes nothing by itself.
        click(win(), target);
        settle();
        QCOMPARE(log, calls + calls);
        QCOMPARE(page(number), shown);
        QCOMPARE(window->current_page(), number);
        QCOMPARE(window->status_text(), std::string());
    }

    // Each page holds exactly the buttons of its table above: nothing else can be pressed.
    void pages_hold_no_other_button_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("buttons");
        QTest::newRow("home") << int(Home) << 3;
        QTest::newRow("register") << int(Register) << 2;
        QTest::newRow("regulations") << int(Regulations) << 7;
        QTest::newRow("guide") << int(Guide) << 1;
        QTest::newRow("feedback") << int(Feedback) << 1;
        QTest::newRow("business") << int(Business) << 1;
    }
    void pages_hold_no_other_button()
    {
        QFETCH(int, number);
        QFETCH(int, buttons);
        int found = 0;
        visit_items(show(number), [&](QQuickItem* item) {
            if (item->inherits("QQuickAbstractButton")) ++found;
        });
        QCOMPARE(found, buttons);
    }

    void home_figures_follow_the_register_data()
    {
        QTest::addColumn<int>("blocked");
        QTest::addColumn<QString>("register_line");
        QTest::addColumn<QColor>("register_colour");
        QTest::addColumn<QColor>("counter_colour");
        const QColor alert("#FF7884");
        QTest::newRow("none") << 0 << "Registro: nessuna operazione bloccata" << QColor("#6EA8FF") << QColor("#F4F7FF");
        QTest::newRow("one") << 1 << "Registro: 1 operazione bloccata" << alert << alert;
        QTest::newRow("two") << 2 << "Registro: 2 operazioni bloccate" << alert << alert;
        QTest::newRow("thousands") << 1234 << "Registro: 1234 operazioni bloccate" << alert << alert;
    }
    void home_figures_follow_the_register()
    {
        QFETCH(int, blocked);
        QFETCH(QString, register_line);
        QFETCH(QColor, register_colour);
        QFETCH(QColor, counter_colour);
        QPointer<QQuickItem> home = show(Home);
        // The window's defaults: an empty register.
        for (const char* counter : {"Sistemi controllati: 0", "Controlli guidati salvati: 0",
                                    "Operazioni verificate: 0", "Operazioni da non eseguire: 0"}) {
            QCOMPARE(colour(text_on(home, counter)), QColor("#F4F7FF"));
        }
        QCOMPARE(find_named(home, "last_check_body")->property("text").toString(),
                 QStringLiteral("Nessun controllo eseguito."));

        window->set_project_count(3);
        window->set_assessment_count(12345);
        window->set_event_count(40);
        window->set_blocked_count(blocked);
        window->set_last_check_text("Potenziale alto rischio — RISULTATO NO — protezioni presenti secondo le risposte 40%");
        settle();
        QCOMPARE(page(Home), home.data());
        QVERIFY(find_text(home, "Sistemi controllati: 3"));
        QVERIFY(find_text(home, "Controlli guidati salvati: 12345"));
        QVERIFY(find_text(home, "Operazioni verificate: 40"));
        QQuickItem* counter = find_named(home, "blocked_counter");
        QCOMPARE(counter->property("text").toString(), QStringLiteral("Operazioni da non eseguire: %1").arg(blocked));
        QCOMPARE(colour(counter), counter_colour);
        QQuickItem* line = find_named(home, "register_line");
        QCOMPARE(line->property("text").toString(), register_line);
        QCOMPARE(colour(line), register_colour);
        QCOMPARE(find_named(home, "last_check_body")->property("text").toString(),
                 QStringLiteral("Potenziale alto rischio — RISULTATO NO — protezioni presenti secondo le risposte 40%"));
    }

    // The countdown line of the home and regulations pages: its text as the view refresh
    // writes it, yellow before the date and red from it, recoloured while shown.
    void deadline_line_follows_the_window_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("home") << int(Home);
        QTest::newRow("regulations") << int(Regulations);
    }
    void deadline_line_follows_the_window()
    {
        QFETCH(int, number);
        window->set_deadline_text("SCADENZA AI ACT · 02/08/2026 — 12 giorni rimanenti");
        QPointer<QQuickItem> shown = show(number);
        QQuickItem* line = find_named(shown, "deadline_line");
        QCOMPARE(line->property("text").toString(), QStringLiteral("SCADENZA AI ACT · 02/08/2026 — 12 giorni rimanenti"));
        QCOMPARE(colour(line), QColor("#FFCC00"));

        window->set_deadline_text("SCADENZA AI ACT · 02/08/2026 — oggi");
        window->set_deadline_passed(true);
        settle();
        QCOMPARE(page(number), shown.data());
        QCOMPARE(line->property("text").toString(), QStringLiteral("SCADENZA AI ACT · 02/08/2026 — oggi"));
        QCOMPARE(colour(line), QColor("#FF7884"));
        QCOMPARE(line->property("font").value<QFont>().pixelSize(), number == Home ? 13 : 15);
        QVERIFY(line->property("font").value<QFont>().bold());
    }

    void register_lists_follow_the_view_refresh()
    {
        QPointer<QQuickItem> shown = show(Register);
        QQuickItem* events = find_named(shown, "events_box");
        QQuickItem* checks = find_named(shown, "assessments_box");
        window->set_events_text("Nessuna operazione registrata.");
        window->set_assessments_text("Nessun controllo registrato.");
        settle();
        // One entry per line, in the list's font and colour, in an area 14 px from the box's
        // left edge and 12 px from its top, as wide and high as the box leaves.
        const auto lines_of = [](QQuickItem* box) {
            QStringList lines;
            for (QQuickItem* t : texts_of(box)) lines << t->property("text").toString();
            return lines;
        };
        QCOMPARE(lines_of(events), QStringList{"Nessuna operazione registrata."});
        QCOMPARE(lines_of(checks), QStringList{"Nessun controllo registrato."});
        for (QQuickItem* box : {events, checks}) {
            QQuickItem* list = texts_of(box).value(0);
            const QFont font = list->property("font").value<QFont>();
            QCOMPARE(font.family(), QStringLiteral("Consolas"));
            QCOMPARE(font.pixelSize(), 12);
            QCOMPARE(colour(list), QColor("#B7C8E2"));
            QCOMPARE(list->property("textFormat").toInt(), 0);  // Text.PlainText
            QQuickItem* area = find_named(box, "lines");
            QCOMPARE(area->mapToItem(box, QPointF(0, 0)), QPointF(14, 12));
            QCOMPARE(area->width(), box->width() - 28);
            QCOMPARE(area->height(), box->height() - 24);
        }

        // An operation arrives while the page is shown: the list follows at once.
        const QString line = QStringLiteral("1785628800 | Chatbot clienti | RISULTATO NO (Operazione bloccata)");
        window->set_events_text(line.toStdString() + "\nNessuna operazione registrata.");
        settle();
        QCOMPARE(page(Register), shown.data());
        QCOMPARE(lines_of(events), QStringList({line, "Nessuna operazione registrata."}));

        // The longest name an operation may have, without a space: it wraps inside the box
        // instead of running past its right edge, where nothing scrolls sideways.
        window->set_events_text("1785628800 | " + std::string(500, 'x') + " | RISULTATO SÌ (Operazione consentita)");
        settle();
        QQuickItem* long_line = texts_of(events).value(0);
        QVERIFY(long_line->property("contentWidth").toReal() <= long_line->width());
        QVERIFY(long_line->property("lineCount").toInt() > 1);
    }

    // However long a list, its box keeps its height; spare height is split equally.
    void register_boxes_share_the_spare_height_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("panels");
        QTest::newRow("short page area") << 650 << true;
        QTest::newRow("default") << 760 << false;
        QTest::newRow("tall") << 1400 << false;
    }
    void register_boxes_share_the_spare_height()
    {
        QFETCH(int, height);
        QFETCH(bool, panels);
        window->set_saved_notice_visible(panels);
        window->set_status_text(panels ? "Registro esportato." : "");
        QQuickItem* shown = show(Register, 1120, height);
        QQuickItem* events = find_named(shown, "events_box");
        QQuickItem* checks = find_named(shown, "assessments_box");
        const double events_height = events->height();
        const double checks_height = checks->height();
        QVERIFY(events_height >= 220);
        QVERIFY(checks_height >= 180);
        // Equal parts, to the pixel the layout rounds to.
        QVERIFY(qAbs((events_height - 220) - (checks_height - 180)) <= 1);
        // The last box ends 28 px above the content's bottom.
        QCOMPARE(in_content(shown, checks).y() + checks_height + 28, content_size(shown).height());
        // The rows above the boxes keep their own heights: the header row as tall as the
        // tallest of its title and buttons, the texts at their natural heights.
        QQuickItem* title = text_on(shown, QStringLiteral("Registro locale"));
        double header_height = title->implicitHeight();
        for (const char* label : {"Report .txt", "Registro .json"}) {
            QQuickItem* button = find_button(shown, QString::fromUtf8(label));
            header_height = std::max(header_height, button->implicitHeight());
        }
        QCOMPARE(title->height(), header_height);
        for (const char* label : {"Report .txt", "Registro .json"}) {
            QCOMPARE(find_button(shown, QString::fromUtf8(label))->height(), header_height);
        }
        double top = 28 + header_height + 12;
        for (const QString& text : {QStringLiteral("Qui trovi i Controlli guidati e le operazioni salvate sul computer. "
                                                   "Report .txt esporta l'ultimo Controllo guidato; Registro .json "
                                                   "esporta l'intero storico."),
                                    QStringLiteral("Operazioni controllate")}) {
            QQuickItem* row = text_on(shown, text);
            QCOMPARE(row->height(), row->implicitHeight());
            QCOMPARE(in_content(shown, row).y(), top);
            top += row->height() + 12;
        }
        QCOMPARE(in_content(shown, events).y(), top);

        QStringList many;
        for (int i = 0; i < 100; ++i) many << QStringLiteral("%1 | Sistema %2 | RISULTATO SÌ (Operazione consentita)").arg(1785628800 - i).arg(i);
        const QSizeF before = content_size(shown);
        window->set_events_text(many.join('\n').toStdString());
        window->set_assessments_text(many.join('\n').toStdString());
        settle();
        QCOMPARE(events->height(), events_height);
        QCOMPARE(checks->height(), checks_height);
        QCOMPARE(content_size(shown), before);
    }

    // Rows of fixed height stand where they must, whatever the page's width; a page area
    // lower than the rows need scrolls over exactly their height.
    void fixed_rows_keep_their_places_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<double>>("tops");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<double>("minimum_height");
        QTest::newRow("business")
            << int(Business)
            << QStringList{"Versione Aziende",
                           "Soluzioni professionali personalizzate, disponibili su richiesta per organizzazioni e "
                           "gruppi di lavoro.",
                           "#features_card", "Richiedi informazioni",
                           "Il modulo si apre nel browser. Velmora EU resta aperto: per tornare, selezionalo dalla "
                           "barra delle applicazioni."}
            << QList<double>{28, 72, 122, 584, 636} << QList<double>{32, 38, 450, 40, 38} << 714.0;
        QTest::newRow("feedback")
            << int(Feedback)
            << QStringList{"Feedback",
                           "Velmora EU è gratuito. Puoi inviare privatamente una recensione positiva, segnalare un "
                           "problema o proporre un miglioramento.",
                           "#feedback_card", "Invio volontario",
                           "L'app non invia automaticamente dati, risposte o informazioni personali. Il modulo si "
                           "apre nel browser e il feedback viene trasmesso soltanto quando premi Invia feedback.",
                           "Apri il modulo feedback privato",
                           "Il modulo è gestito da Quintavo e non pubblica commenti sul sito."}
            << QList<double>{28, 74, 124, 140, 174, 224, 288} << QList<double>{32, 36, 150, 24, 40, 40, 20}
            << 350.0;
        QTest::newRow("guide")
            << int(Guide)
            << QStringList{"Guida rapida",
                           "Velmora EU serve a capire quali regole dell'AI Act si applicano e cosa fare dopo il "
                           "controllo.",
                           "1. Esegui il Controllo guidato", "2. Leggi il risultato",
                           "3. Salva il report e crea il fascicolo", "4. Controlla un'operazione",
                           "5. Controllo automatico — facoltativo", "Dati e privacy", "Fonte ufficiale",
                           "Apri il testo ufficiale del Regolamento AI Act", "#closing_box",
                           "Velmora EU aiuta a controllare e documentare il sistema. Non invia automaticamente il "
                           "report e non sostituisce le decisioni del responsabile."}
            << QList<double>{28, 70, 112, 192, 272, 366, 446, 560, 640, 676, 726, 738}
            << QList<double>{32, 32, 26, 26, 26, 26, 26, 26, 26, 40, 82, 58} << 836.0;
    }
    void fixed_rows_keep_their_places()
    {
        QFETCH(int, number);
        QFETCH(QStringList, rows);
        QFETCH(QList<double>, tops);
        QFETCH(QList<double>, heights);
        QFETCH(double, minimum_height);
        const auto check_rows = [&](QQuickItem* shown) {
            const double w = content_size(shown).width();
            for (int i = 0; i < rows.size(); ++i) {
                QQuickItem* item = rows[i].startsWith('#') ? find_named(shown, rows[i].mid(1))
                                   : find_button(shown, rows[i]) ? find_button(shown, rows[i])
                                                                 : find_text(shown, rows[i]);
                QVERIFY2(item, qPrintable(rows[i]));
                const QPointF at = in_content(shown, item);
                QCOMPARE(at.y(), tops[i]);
                QCOMPARE(item->height(), heights[i]);
                // Column rows span the column; rows inside a card sit inside its padding.
                if (at.x() == 28) QCOMPARE(item->width(), w - 56);
                else QVERIFY2(at.x() > 28 && at.x() + item->width() <= w - 28 - 14, qPrintable(rows[i]));
            }
        };

        // A tall page area: nothing scrolls, spare height stays below the rows.
        QQuickItem* shown = show(number, 1280, 1400);
        QCOMPARE(scroll_range(shown), QSizeF(0, 0));
        check_rows(shown);

        // A narrow, low page area: a paragraph wrapped to more lines than its row holds
        // makes the row taller and moves the rows below down; the content is as high as the
        // rows need and scrolls over exactly that.
        window->set_saved_notice_visible(true);
        window->set_status_text("Pagina aperta nel browser.");
        shown = show(number, 900, 650);
        const double area = 650 - 14 - 78 - 34;
        double previous_bottom = 0;
        for (int i = 0; i < rows.size(); ++i) {
            QQuickItem* item = rows[i].startsWith('#') ? find_named(shown, rows[i].mid(1))
                               : find_button(shown, rows[i]) ? find_button(shown, rows[i])
                                                             : find_text(shown, rows[i]);
            QVERIFY2(item->height() >= heights[i], qPrintable(rows[i]));
            // Column rows follow one another, never above their place on a wide page; rows
            // inside a card stay inside it, which grows with them.
            const QPointF at = in_content(shown, item);
            if (at.x() > 28) continue;
            QVERIFY2(at.y() >= tops[i] && at.y() >= previous_bottom, qPrintable(rows[i]));
            previous_bottom = at.y() + item->height();
        }
        const double needed = find_named(shown, "page_column")->implicitHeight() + 56;
        QVERIFY(needed >= minimum_height);
        QCOMPARE(content_size(shown).height(), std::max(area, needed));
        QCOMPARE(scroll_range(shown).height(), std::max(0.0, needed - area));
        for (QQuickItem* text : texts_of(shown)) {
            if (text->property("wrapMode").toInt() == 0 || inside_button(text)) continue;
            QVERIFY2(text->property("contentHeight").toDouble() <= text->height() + 0.5,
                     qPrintable(text->property("text").toString()));
        }
    }

    // The seven source buttons: 38 px high at 14 + 46 n in the 330 px card.
    void regulations_sources_stack_in_their_card()
    {
        QQuickItem* shown = show(Regulations);
        QQuickItem* card = find_named(shown, "sources_card");
        QCOMPARE(card->height(), 330.0);
        int n = 0;
        for (const char* label :
             {"Apri il testo ufficiale del Regolamento AI Act", "Apri regole e calendario della Commissione europea",
              "Apri il Regolamento (UE) 2026/1744", "Apri le linee guida sull'articolo 50",
              "Apri il Compliance Checker ufficiale", "Apri le Risorse ufficiali AI Act",
              "Apri informazioni e firma volontaria del Code of Practice"}) {
            QQuickItem* button = find_button(card, QString::fromUtf8(label));
            QVERIFY2(button, label);
            QCOMPARE(button->mapToItem(card, QPointF(0, 0)), QPointF(14, 14 + 46 * n));
            QCOMPARE(button->size(), QSizeF(card->width() - 28, 38));
            ++n;
        }
        const std::pair<const char*, double> cards[] = {
            {"module_card", 130}, {"deadlines_card", 220}, {"article_50_card", 92}};
        for (const auto& [name, height] : cards) QCOMPARE(find_named(shown, name)->height(), height);
        QQuickItem* deadlines = text_on(find_named(shown, "deadlines_card"),
                                        QStringLiteral(
                                            "02/02/2025 — pratiche vietate originarie e misure per la conoscenza "
                                            "dell'intelligenza artificiale\n\n"
                                            "02/08/2025 — gestione e obblighi GPAI\n\n"
                                            "02/08/2026 — applicazione generale e articolo 50\n\n"
                                            "02/12/2026 — nuovo divieto sui contenuti intimi non consensuali e "
                                            "termine della transizione per determinate marcature\n\n"
                                            "02/12/2027 — obblighi alto rischio dell'Allegato III\n\n"
                                            "02/08/2028 — obblighi alto rischio per prodotti regolamentati"));
        QCOMPARE(deadlines->position(), QPointF(14, 12));
    }

    // The features card keeps 450 px; what its texts leave is shared equally by the
    // fourteen rows, each text at the top of its row.
    void business_features_share_their_card_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1920;
        QTest::newRow("narrow") << 900;
    }
    void business_features_share_their_card()
    {
        QFETCH(int, width);
        QQuickItem* card = find_named(show(Business, width, 1080), "features_card");
        QCOMPARE(card->height(), 450.0);
        const QList<QQuickItem*> rows = texts_of(card);
        QCOMPARE(rows.size(), 14);
        QCOMPARE(rows[0]->property("text").toString(), QStringLiteral("Collegamenti ai software aziendali"));
        QCOMPARE(rows[13]->property("text").toString(),
                 QStringLiteral("Preparazione iniziale e aggiornamento delle regole utilizzate."));
        double top = 18;
        QList<double> parts;
        for (int i = 0; i < rows.size(); ++i) {
            QQuickItem* row = rows[i];
            QCOMPARE(row->mapToItem(card, QPointF(0, 0)), QPointF(18, top));
            QCOMPARE(row->width(), card->width() - 36);
            QCOMPARE(row->property("verticalAlignment").toInt(), int(Qt::AlignTop));
            parts << row->height() - std::ceil(row->implicitHeight());
            const bool title = i % 2 == 0;
            QCOMPARE(colour(row), title ? QColor("#6EA8FF") : QColor("#AEBED8"));
            QCOMPARE(row->property("font").value<QFont>().pixelSize(), title ? 16 : 13);
            QCOMPARE(row->property("wrapMode").toInt(), title ? 0 : 1);  // NoWrap, WordWrap
            top += row->height() + 8;
        }
        // The rows fill the card's inner height exactly, each with an equal part of what
        // the texts leave (whole pixels: the parts differ by one at most).
        QCOMPARE(top - 8, 450.0 - 18);
        const auto [least, most] = std::minmax_element(parts.begin(), parts.end());
        QVERIFY(*least > 0);
        QVERIFY(*most - *least <= 1);
    }

    // The last-check card is at least 120 px and grows with a long summary; the other
    // cards keep their heights.
    void home_cards_keep_their_heights_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("grows");
        QTest::newRow("default") << "Nessun controllo eseguito." << false;
        QTest::newRow("long") << QString("Potenziale alto rischio — RISULTATO NO — ").repeated(40) << true;
    }
    void home_cards_keep_their_heights()
    {
        QFETCH(QString, summary);
        QFETCH(bool, grows);
        window->set_last_check_text(summary.toStdString());
        QQuickItem* home = show(Home, 1920, 1400);
        QCOMPARE(find_named(home, "action_card")->height(), 185.0);
        QCOMPARE(find_named(home, "steps_card")->height(), 210.0);
        QCOMPARE(find_named(home, "counters_card")->height(), 130.0);
        QQuickItem* last = find_named(home, "last_check_card");
        QQuickItem* body = find_named(home, "last_check_body");
        if (grows) {
            QVERIFY(last->height() > 120);
            // The body ends 16 px above the card's bottom.
            QCOMPARE(body->mapToItem(last, QPointF(0, body->height())).y() + 16, last->height());
        } else {
            QCOMPARE(last->height(), 120.0);
        }
        // Spare height stays below the last card.
        QVERIFY(in_content(home, last).y() + last->height() + 28 < flickable(home)->height());
        QCOMPARE(scroll_range(home), QSizeF(0, 0));
    }

    // A page area narrower than a line that never wraps: the content keeps the line's
    // width and the page scrolls sideways; wrapped texts take the column's width.
    void narrow_pages_scroll_sideways_data()
    {
        one_row_per_page();
    }
    void narrow_pages_scroll_sideways()
    {
        QFETCH(int, number);
        QQuickItem* shown = show(number, 1920, 1080);
        QCOMPARE(content_size(shown).width(), 1920.0 - 210);
        // Shown on a page area narrower than the home page's longest step.
        shown = show(number, 900, 760);
        const double w = content_size(shown).width();
        QVERIFY(w >= 900 - 210);
        for (QQuickItem* text : texts_of(shown)) {
            if (text->property("wrapMode").toInt() != 0 || !text->isVisible()) continue;
            // Button labels are cut by their button; the deadlines may run past their card.
            if (inside_button(text) || text->objectName() == "deadlines") continue;
            const QPointF at = in_content(shown, text);
            QVERIFY2(at.x() + text->property("implicitWidth").toDouble() <= w - 28 + 0.5,
                     qPrintable(text->property("text").toString()));
        }
        QCOMPARE(scroll_range(shown).width(), w - (900 - 210));
        if (number == Home) QVERIFY(w > 900 - 210);
    }

    // Every text of these pages is drawn as plain text: the lists, the summary and the
    // countdown come from files and must never be read as markup.
    void texts_are_plain_data()
    {
        one_row_per_page();
    }
    void texts_are_plain()
    {
        QFETCH(int, number);
        const std::string markup = "<b>Sistema</b> <img src=\"http://example.invalid/x.png\">";
        window->set_events_text(markup);
        window->set_assessments_text(markup);
        window->set_last_check_text(markup);
        window->set_deadline_text(markup);
        QQuickItem* shown = show(number);
        for (QQuickItem* text : texts_of(shown)) {
            if (inside_button(text) && !text->parentItem()->inherits("QQuickAbstractButton")) continue;
            QVERIFY2(text->property("textFormat").toInt() == 0, qPrintable(text->property("text").toString()));
        }
    }
};

QTEST_MAIN(InfoPagesTest)
#include "info_pages_test.moc"
