/*
 * Writes the monitoring and linking exports for the session's window: the newest event's report as
 * a text file, or the Italian linking instructions with the inbox path plus the event schema file.
 * Each failure, or a session without events, ends in a status message instead of a saved notice.
 */
#include "compliance/operations/monitoring_export.h"

#include "compliance/operations/event_schema.h"
#include "compliance/exports/exports.h"
#include "compliance/register/register_file.h"
#include "platform/os_error.h"

namespace velmora {

std::string linking_instructions(const std::filesystem::path& inbox_folder)
{
    // The path set in the text is the inbox where the monitored software is told to save one JSON
    // file per operation.
    return "VELMORA EU — COLLEGAMENTO AUTOMATICO\n"
           "\n"
           "Cartella inbox: " +
           platform::display_path(inbox_folder) +
           "\n"
           "\n"
           "1. Configurare il software affinché salvi un file JSON in questa cartella per ogni operazione.\n"
           "2. Usare il formato definito nel file velmora-eu-event-schema.json.\n"
           "3. Avviare prima una prova con un solo file.\n"
           "4. Attivare il controllo automatico in Velmora EU.\n"
           "\n"
           "Esempio:\n"
           "{\n"
           "  \"system\": \"assistente-clienti\",\n"
           "  \"affectsPerson\": true,\n"
           "  \"humanOversight\": true,\n"
           "  \"aiInteraction\": true,\n"
           "  \"disclosure\": true,\n"
           "  \"publicAiContent\": false,\n"
           "  \"labelled\": false\n"
           "}";
}

void export_monitoring_report(Window* window, const Session& session)
{
    if (window == nullptr) return;
    const auto& events = session.state.events;
    // With no events nothing is written; the status asks to check an operation first.
    if (events.empty()) {
        window->set_status_text(unsaved_news(session, "Prima controlla un'operazione."));
        return;
    }
    // Only the last event's report is exported, under a fixed file name.
    const auto written = write_export_file("velmora-eu-report-monitoraggio.txt", events.back().report);
    if (!written) {
        window->set_status_text(unsaved_news(session, "Errore durante il salvataggio: " + written.error()));
        return;
    }
    show_saved_notice(*window, session, platform::display_path(written.value()));
}

void export_linking_kit(Window* window, const Session& session)
{
    if (window == nullptr) return;
    // The instructions are written before the schema, so a schema failure is reported after the
    // instructions were already saved, and no notice is shown.
    const auto instructions = write_export_file("velmora-eu-istruzioni-collegamento.txt",
                                                linking_instructions(session.data_dir / "inbox"));
    if (!instructions) {
        window->set_status_text(unsaved_news(session, "Errore durante il salvataggio: " + instructions.error()));
        return;
    }
    const auto schema = write_export_file(event_schema_file_name, event_schema_text);
    if (!schema) {
        window->set_status_text(unsaved_news(session, "Errore durante il salvataggio: " + schema.error()));
        return;
    }
    // The notice names only the instructions file; the status line then reports both exports.
    show_saved_notice(*window, session, platform::display_path(instructions.value()));
    window->set_status_text(unsaved_news(session, "Collegamento preparato: istruzioni e formato esportati."));
}

}  // namespace velmora
