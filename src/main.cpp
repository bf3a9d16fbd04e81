#include <iostream>

#include "app/refusal_window.h"
#include "app/run.h"

int main(int argc, char** argv)
{
    using namespace velmora::app;
    const auto failure = run(argc, argv);
    const int code = exit_code_for(failure, std::cerr);
    // Whoever started this copy from a desktop reads no standard error.
    if (failure && shown_in_a_window(*failure)) {
        show_refusal(argc, argv, failure_line(*failure));
    }
    return code;
}
