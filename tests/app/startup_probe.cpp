// The application as it starts for a user, ended by pressing "Esci" as soon as its first
// frame is drawn: start-up tests and the start-up benchmark run this whole process.

#include <cstdlib>
#include <iostream>

#include "run_driver.h"

int main(int argc, char** argv)
{
    auto options = velmora::testing::on_first_frame([](velmora::app::QtWindow& window) {
        if (!velmora::testing::press_exit(window)) {
            std::cerr << "startup_probe: pulsante Esci non trovato\n";
            std::cerr.flush();
            std::_Exit(3);
        }
    });
    return velmora::app::exit_code_for(velmora::app::run(argc, argv, options), std::cerr);
}
