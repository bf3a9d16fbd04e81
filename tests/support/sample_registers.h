#pragma once

// Registers built in code for start-up tests and benchmarks, so that no large file is kept.

#include <cstddef>
#include <string>

#include "compliance/register/records.h"
#include "compliance/register/register_file.h"

namespace velmora::testing {

// The default register with the one project `name`.
inline AppState register_with_project(const std::string& name)
{
    AppState state = default_state();
    state.projects.push_back({name, 1785628800});
    return state;
}

// `count` operations of one system, every second one "BLOCCARE", and one project.
inline AppState register_with_events(std::size_t count)
{
    AppState state = default_state();
    state.projects.push_back({"Chatbot", 1765000000});
    for (std::size_t i = 0; i < count; ++i) {
        EventRecord event;
        event.occurredAt = 1765000000 + i;
        event.input.system = "Sistema " + std::to_string(i);
        event.verdict = i % 2 ? "BLOCCARE" : "CONSENTITO";
        event.operationalYes = i % 2 == 0;
        state.events.push_back(event);
    }
    return state;
}

// The largest register a user keeps: 5000 operations with their reasons and reports, and
// `checks` saved guided checks with full answers and a report of some 6 KB each.
inline AppState full_register(int checks = 0)
{
    AppState state = default_state();
    const std::string report(6000, 'r');
    for (int i = 0; i < checks; ++i) {
        const std::string use = "Uso " + std::to_string(i);
        state.projects.push_back({use, 1765000000u + static_cast<unsigned>(i)});
        Assessment assessment;
        assessment.assessmentId = "VEU-" + std::to_string(i);
        assessment.projectName = use;
        assessment.role = "Fornitore";
        assessment.createdAt = 1765000000u + static_cast<unsigned>(i);
        assessment.classification = "RISCHIO MINIMO O LIMITATO";
        assessment.evidenceCoverage = 50;
        for (int q = 0; q < 40; ++q) assessment.answers["domanda_" + std::to_string(q)] = q % 2 == 0;
        assessment.report = report;
        state.assessments.push_back(std::move(assessment));
    }
    for (std::size_t i = 0; i < max_events; ++i) {
        EventRecord event;
        event.occurredAt = 1765000000 + i;
        event.sourceFile = "evento-" + std::to_string(i) + ".json";
        event.input.system = "Assistente clienti";
        event.input.affectsPerson = true;
        event.input.humanOversight = i % 3 != 0;
        event.verdict = i % 3 != 0 ? "CONSENTITO" : "ATTENZIONE";
        event.operationalYes = i % 3 != 0;
        event.severity = i % 3 != 0 ? "low" : "high";
        if (i % 3 == 0) event.reasons.push_back("Decisione su una persona senza controllo umano.");
        event.report = "Verdetto: " + event.verdict + "\nSistema: Assistente clienti\nMotivi: " +
                       (event.reasons.empty() ? std::string("nessuno") : event.reasons.front());
        state.events.push_back(std::move(event));
    }
    return state;
}

}  // namespace velmora::testing
