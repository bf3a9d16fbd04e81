#pragma once

// The outside web pages, one address per link key. The report's sources section and
// the link buttons both read this table, so they always name the same pages.

#include <array>
#include <string_view>

namespace velmora {

struct LinkAddress {
    std::string_view key;
    std::string_view address;
};

inline constexpr std::array<LinkAddress, 9> link_addresses{{
    {"ai-act", "https://eur-lex.europa.eu/legal-content/IT/TXT/HTML/?uri=OJ:L_202401689"},
    {"calendar", "https://digital-strategy.ec.europa.eu/en/policies/regulatory-framework-ai"},
    {"omnibus", "https://eur-lex.europa.eu/eli/reg/2026/1744/oj"},
    {"transparency", "https://digital-strategy.ec.europa.eu/en/policies/guidelines-transparency-ai-generated-content"},
    {"checker", "https://ai-act-service-desk.ec.europa.eu/it/controllo-di-conformita-della-legge-ue-sullia"},
    {"resources", "https://ai-act-service-desk.ec.europa.eu/en/resources"},
    {"code-signing", "https://digital-strategy.ec.europa.eu/en/faqs/signing-code-practice-transparency-ai-generated-content"},
    {"feedback", "https://www.quintavo.eu/velmora-eu-feedback.html"},
    {"enterprise", "https://www.quintavo.eu/velmora-eu-aziende.html"},
}};

// The address of a link key, or an empty view for an unknown key.
constexpr std::string_view link_address(std::string_view key)
{
    for (const auto& link : link_addresses) {
        if (link.key == key) return link.address;
    }
    return {};
}

}  // namespace velmora
