/*
 * Builds an evidence folder for the most recent assessment and opens it in the file manager. The
 * folder is named from the assessment identifier and sits under the export root; it holds the
 * report, a checklist of proofs and an empty documents subfolder. The checklist comes from section
 * 7 of the report text, with each non-empty line given a state by keyword. Article 50 items,
 * chosen from the assessment's role and answers, follow them. create_evidence_folder records the
 * folder in the Session so that open_evidence_folder can reopen it later. Both report through
 * unsaved_news on the status line.
 */
#include "compliance/exports/evidence_folder.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "compliance/guided/deadlines.h"
#include "compliance/exports/exports.h"
#include "compliance/register/register_file.h"
#include "compliance/text_trim.h"
#include "compliance/unicode_text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/programs.h"

namespace velmora {

namespace {

// The checklist text and a status message spell this name out as literals, so renaming it means
// changing them too.
constexpr std::string_view documents_folder_name = "Documenti da inserire";
constexpr std::string_view article_50_guidelines =
    "https://digital-strategy.ec.europa.eu/en/library/"
    "guidelines-transparency-obligations-providers-and-deployers-ai-systems";

// Longer names are shortened and made unique again with a hash of the whole identifier.
constexpr std::size_t max_folder_name = 100;
// Worked example: a 120-character identifier becomes its first 80 characters, a hyphen and 16 hex
// digits, 97 characters in all, which stays under the 100 limit.
constexpr std::size_t kept_when_shortened = 80;

// Uppercases ASCII letters only, then matches CON, PRN, AUX and NUL, plus COM or LPT followed by
// one digit, exactly. So "con" and "Lpt1" match, while "CON.txt" and "COM10" do not.
bool is_reserved_device_name(const std::string& name)
{
    std::string upper;
    for (const char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

// 64-bit FNV-1a over the raw bytes, printed as 16 zero-padded lowercase hex digits. The 17-byte
// buffer leaves room for the terminator.
std::string hash_text(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// Takes the text between the section-7 title line and the section-8 title, trimmed. When either
// title is missing, a fixed sentence stands in for the section; it contains neither keyword, so
// report_items turns it into a single DA VERIFICARE item.
std::string section_seven(std::string_view report)
{
    constexpr std::string_view title = "7. DOCUMENTI E PROVE DA CONSERVARE\n";
    constexpr std::string_view next_title = "\n\n8. COSA FARE\n";
    const auto start = report.find(title);
    if (start == std::string_view::npos) return "Nessuna prova elencata nel report.";
    const std::string_view rest = report.substr(start + title.size());
    const auto end = rest.find(next_title);
    if (end == std::string_view::npos) return "Nessuna prova elencata nel report.";
    return std::string(trim_white_space(rest.substr(0, end)));
}

// "[ ] " is an unticked box for the user to mark. Then come the state, an em dash and the text.
std::string item(std::string_view state, std::string_view text)
{
    return "[ ] " + std::string(state) + " \u2014 " + std::string(text);
}

// Splits on '\n'. For the last line, find returns npos, so substr takes the rest and the loop ends
// after it. Lines that are blank once trimmed are dropped.
std::vector<std::string> report_items(std::string_view section)
{
    std::vector<std::string> items;
    while (true) {
        const auto end = section.find('\n');
        const std::string_view line = trim_white_space(section.substr(0, end));
        if (!line.empty()) {
            // MANCANTE is tested first, so a line holding both keywords is marked MANCANTE. A line
            // with neither keyword is marked DA VERIFICARE.
            const std::string_view state = line.find("MANCANTE") != std::string_view::npos ? "MANCANTE"
                : line.find("PRESENTE SECONDO LE RISPOSTE") != std::string_view::npos      ? "DA CONSERVARE"
                                                                                             : "DA VERIFICARE";
            items.push_back(item(state, line));
        }
        if (end == std::string_view::npos) break;
        section.remove_prefix(end + 1);
    }
    return items;
}

// Only the exact roles "Fornitore" and "Utilizzatore" give items; any other role gives none. The
// proof state is DA CONSERVARE when control_disclosure is answered yes, and MANCANTE otherwise.
std::vector<std::string> article_50_items(const Assessment& assessment)
{
    const AnswersView answers(assessment.answers);
    const std::string_view proof = answers.yes("control_disclosure") ? "DA CONSERVARE" : "MANCANTE";
    std::vector<std::string> items;
    if (assessment.role == "Fornitore") {
        if (answers.yes("chatbot")) {
            items.push_back(item(proof, "Prova dell'avviso chiaro al primo contatto con il sistema di intelligenza "
                                        "artificiale."));
            items.push_back(item(proof, "Nei contesti a rischio, prova dei richiami periodici o legati al contesto."));
            items.push_back(item("DA VERIFICARE", "Se opera un agente, prova che dichiari la propria natura "
                                                  "artificiale e per conto di chi agisce."));
        }
        if (answers.yes("generated_content")) {
            items.push_back(item(proof, "Prova della marcatura leggibile dalle macchine dei contenuti generati o "
                                        "modificati."));
        }
    } else if (assessment.role == "Utilizzatore") {
        if (answers.yes("emotion_biometric_notice")) {
            items.push_back(item(proof, "Prova dell'informazione alle persone esposte a riconoscimento delle "
                                        "emozioni o categorizzazione biometrica."));
        }
        if (answers.yes("deepfake")) {
            items.push_back(item(proof, "Prova dell'etichetta visibile o udibile del deepfake al primo contatto "
                                        "con il contenuto."));
        }
        if (answers.yes("public_interest_text")) {
            // When the exemption applies, both items are DA CONSERVARE whatever the
            // control_disclosure answer is.
            if (public_interest_exemption_applies(answers)) {
                items.push_back(item("DA CONSERVARE", "Prova della revisione umana sostanziale o del controllo "
                                                      "editoriale effettivo sul testo di interesse pubblico."));
                items.push_back(item("DA CONSERVARE", "Prova della responsabilità editoriale finale della "
                                                      "pubblicazione."));
            } else {
                items.push_back(item(proof, "Prova dell'etichetta del testo di interesse pubblico."));
            }
        }
    }
    return items;
}

}  // namespace

std::string evidence_folder_name(const Assessment& assessment)
{
    const std::string_view id = assessment.assessmentId;
    std::string name;
    std::size_t characters = 0;
    std::size_t pos = 0;
    // Each code point adds exactly one byte to the name: ASCII letters, digits and hyphens stay as
    // they are, and any other code point, multibyte ones included, becomes a single underscore. So
    // "è-1" gives "_-1", and characters always equals name.size().
    while (pos < id.size()) {
        const char32_t c = next_code_point(id, pos);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        name += keep ? static_cast<char>(c) : '_';
        ++characters;
    }
    // An identifier that gives no usable folder name still gets a folder of its own.
    if (name.empty()) return "controllo-" + std::to_string(assessment.createdAt);
    // A reserved name has only four characters, so this test never meets a name that also needs
    // shortening.
    if (is_reserved_device_name(name)) return name + "_";
    // The hash covers the original identifier, not the sanitised name. Two long identifiers that
    // sanitise to the same 80-character prefix therefore get different suffixes unless their
    // hashes collide.
    if (characters > max_folder_name) return name.substr(0, kept_when_shortened) + "-" + hash_text(id);
    return name;
}

std::filesystem::path evidence_folder_for(const Assessment& assessment)
{
    return export_root_folder() / export_folder_name / "Fascicoli" / evidence_folder_name(assessment);
}

// Report items come first. When there are article 50 items, an empty item gives a blank line, then
// a heading, then those items. The list is joined with '\n' and has no trailing newline of its
// own.
std::string evidence_checklist(const Assessment& assessment)
{
    std::vector<std::string> items = report_items(section_seven(assessment.report));
    const std::vector<std::string> specific = article_50_items(assessment);
    if (!specific.empty()) {
        items.emplace_back();
        items.emplace_back("PROVE SPECIFICHE \u2014 ARTICOLO 50");
        items.insert(items.end(), specific.begin(), specific.end());
    }
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) list += '\n';
        list += items[i];
    }
    return "VELMORA EU \u2014 CHECKLIST DELLE PROVE\n\nID controllo: " + assessment.assessmentId +
           "\nUso previsto: " + assessment.projectName + "\n\n" + list +
           "\n\nInserisci i documenti effettivi nella cartella 'Documenti da inserire'.\nFonte articolo 50: " +
           std::string(article_50_guidelines) + "\n";
}

// The result is the error of starting the platform's file manager on the folder, or nothing when
// it started.
MaybeError open_in_explorer(const std::filesystem::path& folder)
{
    const auto command = platform::file_manager_command(folder);
    return platform::start_detached(command.program, command.arguments);
}

void create_evidence_folder(Window* window, Session& session)
{
    if (window == nullptr) return;
    if (session.state.assessments.empty()) {
        window->set_status_text(unsaved_news(session, "Prima completa e salva un controllo."));
        return;
    }
    // Only the last assessment in the register gets a folder; earlier ones are never used here.
    const Assessment& assessment = session.state.assessments.back();
    const std::string checklist = evidence_checklist(assessment);
    const auto folder = evidence_folder_for(assessment);
    const auto documents = folder / documents_folder_name;

    // The steps run in order and stop at the first error: the documents subfolder, then
    // report.txt, then the checklist. A failure leaves whatever was already written in place.
    MaybeError error = make_folder(documents);
    if (!error && !(error = write_atomic(folder / "report.txt", assessment.report))) {
        error = write_atomic(folder / "checklist-prove.txt", checklist);
    }
    if (error) {
        window->set_status_text(unsaved_news(session, "Errore durante la creazione del fascicolo: " + *error));
        return;
    }

    // The path is recorded only after every write has succeeded. On failure the Session keeps any
    // earlier folder.
    session.evidence_folder_path = folder;
    window->set_evidence_folder(platform::display_path(folder));
    // Failing to open the file manager still counts as created: the path stays recorded and only
    // the message changes.
    if (auto not_opened = open_in_explorer(folder)) {
        window->set_status_text(
            unsaved_news(session, "Fascicolo creato, ma non è stato possibile aprirlo: " + *not_opened));
    } else {
        window->set_status_text(unsaved_news(
            session, "Fascicolo creato e aperto. Inserisci le prove nella cartella Documenti da inserire."));
    }
}

void open_evidence_folder(Window* window, const Session& session)
{
    if (window == nullptr) return;
    if (!session.evidence_folder_path) {
        window->set_status_text(unsaved_news(session, "Prima crea il fascicolo delle prove."));
        return;
    }
    const auto& folder = *session.evidence_folder_path;
    const platform::FileStatus status = platform::file_status(folder);
    // Only a folder reported missing without an error gets this message. A status error falls
    // through to the open attempt, whose own error is shown instead.
    if (!status.error && status.kind == platform::FileKind::missing) {
        window->set_status_text(unsaved_news(session, "Impossibile aprire il fascicolo: la cartella " +
                                                          platform::display_path(folder) + " non esiste più."));
        return;
    }
    if (auto error = open_in_explorer(folder)) {
        window->set_status_text(unsaved_news(session, "Impossibile aprire il fascicolo: " + *error));
    } else {
        window->set_status_text(unsaved_news(session, "Fascicolo aperto."));
    }
}

}  // namespace velmora
