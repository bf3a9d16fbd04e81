#pragma once

// The register: everything the application keeps, field by field.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Question key to answer (true = SÌ). Any iteration order is valid on disk.
using Answers = std::map<std::string, bool>;

// Three states: true, false and absent (null on disk); absent is not false.
using OptionalFlag = std::optional<bool>;

struct Settings {
    bool monitoring = false;
    std::string activeModule;

    bool operator==(const Settings&) const = default;
};

struct Project {
    std::string name;
    std::uint64_t createdAt = 0;

    bool operator==(const Project&) const = default;
};

struct Assessment {
    std::string assessmentId;
    std::string subjectName;
    std::string projectName;
    std::string role;
    std::string compiler;
    std::string responsible;
    std::string participants;
    std::string approver;
    std::uint64_t createdAt = 0;
    std::string appVersion;
    std::string regulationVersion;
    std::string classification;
    bool operationalYes = false;
    std::uint8_t evidenceCoverage = 0;
    Answers answers;
    std::string report;

    bool operator==(const Assessment&) const = default;
};

struct EventInput {
    std::string system;
    OptionalFlag affectsPerson;
    OptionalFlag humanOversight;
    OptionalFlag aiInteraction;
    OptionalFlag disclosure;
    OptionalFlag publicAiContent;
    OptionalFlag labelled;

    bool operator==(const EventInput&) const = default;
};

struct EventRecord {
    std::uint64_t occurredAt = 0;
    std::string sourceFile;
    EventInput input;
    std::string verdict;
    bool operationalYes = false;
    std::string severity;
    std::vector<std::string> reasons;
    std::string report;

    bool operator==(const EventRecord&) const = default;
};

struct AppState {
    std::uint8_t version = 3;
    Settings settings{false, "ai-act"};
    std::vector<Project> projects;
    std::vector<Assessment> assessments;
    std::vector<EventRecord> events;

    bool operator==(const AppState&) const = default;
};


// version 3, monitoring off, module "ai-act", no records.
AppState default_state();

// Intended uses are the same project when they differ only in the case of ASCII letters; no
// other character is folded.
bool same_project_name(std::string_view a, std::string_view b);

}  // namespace velmora
