// The application as it starts for a user, with one operation checked as soon as its first
// frame is drawn; then it says "pronto" on its output and runs until something ends it.

#include <QMetaObject>

#include <cstdio>
#include <iostream>

#include "run_driver.h"

int main(int argc, char** argv)
{
    auto options = velmora::testing::on_first_frame([](velmora::app::QtWindow& window) {
        window.set_op_system("Assistente clienti");
        window.set_op_ai_interaction(true);
        QMetaObject::invokeMethod(window.root(), "get_operation_result");
        std::printf("pronto\n%s\n", window.status_text().c_str());
        std::fflush(stdout);
    });
    return velmora::app::exit_code_for(velmora::app::run(argc, argv, options), std::cerr);
}
