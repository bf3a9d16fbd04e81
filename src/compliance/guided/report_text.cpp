/*
 * Turns a finished check into the plain-text report and formats its timestamp. build_report_text
 * walks ten numbered sections in a fixed order, adding each line to a Lines buffer that joins them
 * with line feeds at the end, while join glues string views into one line. The outcome's
 * applicability flag decides, section by section, between fixed "to verify" text and lines built
 * per required control, per catalogue question or per missing control. Dates come from
 * civil_from_days, which maps a day count to a calendar date by arithmetic alone.
 */
#include "compliance/guided/report_text.h"

#include <array>
#include <cstdio>
#include <vector>

#include "compliance/guided/deadlines.h"
#include "compliance/exports/links.h"

namespace velmora {

namespace {

// The year is signed because civil_from_days accepts negative day counts.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date, in 400-year eras counted from
// 0000-03-01. Done by hand so that every 64-bit time gives a date.
CivilDate civil_from_days(std::int64_t days)
{
    // Shifts the origin to 0000-03-01 so the leap day falls at the end of each counted year.
    // Worked for day 0: 719468 gives era 4, day of era 135080, year of era 369, day of year 306,
    // month index 10, hence 1970-01-01.
    days += 719468;
    // 146097 is the number of days in a 400-year Gregorian cycle; subtracting 146096 first makes
    // the division round down for negative counts.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months run March to February, and 153 days cover five months, so day of year 0..365 maps to
    // index 0..11.
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
    // January and February belong to the next calendar year, because the counted year starts in
    // March.
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Whatever yes() does not confirm is printed as NO.
std::string answer_text(AnswersView answers, std::string_view key)
{
    return answers.yes(key) ? "SÌ" : "NO";
}

std::string join(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

// Collects report lines; blank() stores an empty line, which becomes the empty line between
// sections in text().
class Lines {
public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    void blank() { lines_.emplace_back(); }

    // Separators go only between lines, so the text has no final line feed and an empty buffer
    // gives an empty string.
    std::string text() const
    {
        std::string out;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0) out += '\n';
            out += lines_[i];
        }
        return out;
    }

private:
    std::vector<std::string> lines_;
};

// Matched exactly against Question::section: a YES to any question of this section is listed as a
// critical indicator in section 6.
constexpr std::string_view prohibited_section = "C. Pratiche vietate";
constexpr std::string_view present = "PRESENTE SECONDO LE RISPOSTE";

}  // namespace

// Example: 86399 gives day 0 and 86399 seconds of day, printed as 01/01/1970 23:59 UTC.
std::string format_report_datetime(std::uint64_t unix_seconds)
{
    const std::uint64_t seconds_of_day = unix_seconds % 86400;
    // The day count is at most about 2^64/86400, so it fits in int64_t.
    const CivilDate date = civil_from_days(static_cast<std::int64_t>(unix_seconds / 86400));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04lld %02u:%02u UTC", date.day, date.month,
                  static_cast<long long>(date.year), static_cast<unsigned>(seconds_of_day / 3600),
                  static_cast<unsigned>(seconds_of_day % 3600 / 60));
    return buffer;
}

std::string build_report_text(const ReportInput& input, AnswersView answers, const AssessmentOutcome& outcome)
{
    // Read once; every section below branches on it.
    const bool applicable = outcome.profile.applicable;
    Lines r;

    r.add("VELMORA EU — REPORT COMPLETO DEL CONTROLLO AI ACT");
    r.blank();
    r.add("1. DATI DEL CONTROLLO");
    r.add(join({"ID controllo: ", input.assessment_id}));
    r.add(join({"Uso previsto del sistema: ", input.intended_use}));
    r.add(join({"Ruolo rispetto al sistema: ", input.role}));
    r.add("Data del controllo: " + format_report_datetime(input.created_at));
    r.add(join({"Versione Velmora EU: ", application_version}));
    r.add(join({"Normativa: ", regulation_text}));
    r.blank();

    r.add("2. RISULTATO");
    r.add(join({"RISULTATO: ", outcome.operational_yes ? "SÌ" : "NO"}));
    r.add("Tipo di situazione: " + classification_label(outcome.classification));
    r.add("Controlli richiesti già presenti: " + std::to_string(outcome.coverage_percent) + "%");
    // The deadline check runs only for an applicable outcome; when it returns nothing, the
    // fallback sentence is used instead.
    std::string notice = "Non valutabile finché l'applicabilità dell'AI Act non è confermata.";
    if (applicable) {
        notice = list_applicable_deadlines(answers, input.role, input.created_at)
                     .value_or("Nessun termine già applicabile risulta violato dalle risposte.");
    }
    r.add("Avviso scadenze: " + notice);
    r.blank();

    r.add("3. APPLICABILITÀ");
    r.add("Presenza di un sistema di intelligenza artificiale: " + answer_text(answers, "is_ai"));
    r.add("Uso o effetti nell'Unione europea: " + answer_text(answers, "eu_market"));
    r.add(join({"Ruolo indicato: ", input.role}));
    r.blank();

    r.add("4. REGOLE E CONTROLLI DA RISPETTARE");
    if (!applicable) {
        r.add("Artt. 2-3 | DA VERIFICARE | Confermare che sia un sistema di intelligenza artificiale usato "
              "nell'Unione europea o con effetti su persone nell'Unione europea");
    } else {
        // One line per required control, marked present or missing from the answer to its key.
        for (const Question* q : outcome.required_controls) {
            r.add(join({q->article, " | ", answers.yes(q->key) ? present : "CONTROLLO MANCANTE O DA VERIFICARE",
                        " | ", q->text}));
        }
        if (outcome.profile.gpai) r.add("Capo V, artt. 53-55 | DA VERIFICARE | Obblighi del fornitore di modello GPAI");
    }
    r.blank();

    r.add("5. RISPOSTE ALLE " + std::to_string(question_count) + " DOMANDE");
    // Without confirmed applicability only the first two catalogue rows are listed, while the
    // heading still names all 40.
    const std::size_t shown = applicable ? question_count : 2;
    for (std::size_t i = 0; i < shown; ++i) {
        const Question& q = question_catalogue[i];
        r.add(std::to_string(i + 1) + join({". [", q.article, "] ", q.text, " — RISPOSTA: "}) +
              answer_text(answers, q.key));
    }
    r.blank();

    r.add("6. COSA MANCA");
    if (!applicable) {
        r.add("Applicabilità dell'AI Act non confermata: raccogliere descrizione tecnica, utilizzi, utenti, "
              "fornitori e paesi coinvolti.");
    } else {
        // any records whether a missing control, a critical indicator or the GPAI line was
        // written; only when none was does the closing sentence appear.
        bool any = false;
        for (const Question* q : outcome.missing_controls) {
            r.add(join({q->article, " | Documento o prova mancante: ", q->text}));
            any = true;
        }
        for (const Question& q : question_catalogue) {
            if (q.section == prohibited_section && answers.yes(q.key)) {
                r.add(join({q.article, " | INDICATORE CRITICO: ", q.text}));
                any = true;
            }
        }
        if (outcome.profile.gpai) {
            r.add("Capo V | Documentazione e obblighi GPAI da verificare con percorso dedicato.");
            any = true;
        }
        if (!any) r.add("Non risultano elementi mancanti dalle risposte. Conservare e verificare i documenti.");
    }
    r.blank();

    r.add("7. DOCUMENTI E PROVE DA CONSERVARE");
    // Keyed on the required controls rather than on applicability, so an applicable outcome with
    // no required controls also gets this sentence.
    if (outcome.required_controls.empty()) {
        r.add("Non è possibile indicare documenti specifici finché non è chiaro se l'AI Act si applica.");
    } else {
        for (const Question* q : outcome.required_controls) {
            r.add(join({q->article, " | ",
                        answers.yes(q->key) ? "PRESENTE SECONDO LE RISPOSTE — conservare il documento o la prova"
                                            : "MANCANTE — preparare e approvare",
                        " | ", q->text}));
        }
    }
    r.blank();

    r.add("8. COSA FARE");
    const auto actions = assessment_actions(answers, outcome);
    // Actions are numbered from 1 in the order assessment_actions returns them.
    for (std::size_t i = 0; i < actions.size(); ++i) r.add(std::to_string(i + 1) + ". " + actions[i]);
    r.blank();

    r.add("9. CONCLUSIONE");
    // Applicability is tested first, then the operational result.
    if (!applicable) {
        r.add("APPLICABILITÀ DA VERIFICARE: confermare le risposte agli articoli 2 e 3 prima di valutare gli "
              "altri obblighi.");
    } else if (outcome.operational_yes) {
        r.add("RISULTATO SÌ: mantenere attivi i controlli dichiarati, conservare i documenti e ripetere il "
              "controllo dopo modifiche rilevanti.");
    } else {
        r.add("RISULTATO NO: completare e documentare le azioni indicate, modificare le risposte e ripetere "
              "il controllo.");
    }
    r.blank();

    r.add("10. DATI DEL REPORT E FONTI");
    r.add(join({"Applicazione: Velmora EU ", application_version}));
    r.add(join({"Regola di riferimento: ", regulation_text}));
    r.add(join({"Fonti verificate: ", sources_checked_on}));
    r.add(join({"Testo ufficiale: ", link_address("ai-act")}));
    r.add(join({"Calendario ufficiale della Commissione europea: ", link_address("calendar")}));
    r.add(join({"Linee guida della Commissione europea sull'articolo 50: ", link_address("transparency")}));
    r.add(join({"Compliance Checker ufficiale: ", link_address("checker")}));
    r.add(join({"Risorse ufficiali AI Act: ", link_address("resources")}));
    r.add(join({"Code of Practice e adesione volontaria: ", link_address("code-signing")}));
    r.add(join({"Digital Omnibus sull'IA — Regolamento (UE) 2026/1744: ", link_address("omnibus")}));
    r.add("Metodo: il risultato è calcolato dalle risposte con regole fisse; nessun dato viene inviato fuori "
          "dal computer.");
    r.add("Nota: il report documenta il controllo, ma non rende automaticamente il sistema conforme. Devi "
          "completare e conservare anche le azioni e le prove indicate. Non è una certificazione, un parere "
          "legale o una decisione di un'autorità.");
    r.blank();
    r.add("Quintavo");
    return r.text();
}

}  // namespace velmora
