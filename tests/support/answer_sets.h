#pragma once

// Answer sets for guided-check tests, built from the keys answered YES.

#include <initializer_list>
#include <string>
#include <string_view>

#include "compliance/guided/question_catalogue.h"
#include "compliance/register/records.h"

namespace velmora::testing {

// All 40 questions answered: the listed keys YES, every other key NO.
inline Answers answers_with(std::initializer_list<std::string_view> yes_keys)
{
    Answers answers;
    for (const Question& q : question_catalogue) answers[std::string(q.key)] = false;
    for (std::string_view key : yes_keys) answers.at(std::string(key)) = true;  // throws on a typo
    return answers;
}

// Every question answered YES.
inline Answers all_yes()
{
    Answers answers;
    for (const Question& q : question_catalogue) answers[std::string(q.key)] = true;
    return answers;
}

}  // namespace velmora::testing
